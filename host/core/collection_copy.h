#pragma once
// The collection that `velmora FOLDER` shows, written out for a web site:
// each file under its DOS name, with the catalogue and playlist made where
// the folder lacks them, pictures converted and text pages made as the
// viewer makes them when they are opened.
#include <cstddef>
#include <string>
#include <vector>

namespace host {

struct CopiedCollection {
  std::vector<std::string> files;     // DOS names written, in name order
  std::vector<std::string> programs;  // those of them with an execute bit
  std::vector<std::string> left_out;  // "NAME: why", one a file
  size_t past_catalogue = 0;          // files the made catalogue had no room for
};

// Writes into `into`, an existing folder, nothing outside it. FOLDER is read
// as the viewer reads it (below it only, regular files only). Programs are
// copied with `programs` or where the folder has a catalogue of its own;
// what a made catalogue leaves out is not copied. False with `error` set
// when FOLDER cannot be listed or a file cannot be written.
bool CopyCollection(const std::string& folder, const std::string& into, bool programs, CopiedCollection& copied,
                    std::string& error);

// The same as one JSON object: {"files", "programs", "left_out", "past_catalogue"}.
std::string CopiedJson(const CopiedCollection& copied);

}  // namespace host
