#pragma once
// The collection that `velmora FOLDER` shows, written out for a web site:
// each file under its DOS name, with the catalogue and playlist made where
// the folder lacks them, pictures converted and text pages made as the
// viewer makes them when they are opened.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/archive.h"

namespace host {

struct CopiedCollection {
  std::vector<std::string> files;     // DOS names written, in name order
  // Those of them that stand in for a program entry: empty, so that the page
  // can say that programs do not run there; the program itself is never copied.
  std::vector<std::string> programs;
  std::vector<std::string> left_out;  // "NAME: why", one a file
  size_t past_catalogue = 0;          // files the made catalogue had no room for
  uint64_t bytes = 0;                 // written in all
  std::string title;                  // an archive's FILE_ID.DIZ line (UTF-8), or ""
};

// Writes into `into`, an existing folder that is no link, below a descriptor
// of it: each file is made new (a file of the same name is replaced, never
// written through), and a link there stops the run. FOLDER is read as the
// viewer reads it (below it only, regular files only). Copied are the lists
// and what they name that the viewer opens (pages, pictures, modules, text):
// never a program (an author's program entry gets an empty stand-in), never
// a file a browser would run or show as a document
// (BrowserDocument), no file larger than kLargestSiteFile and no more than
// kLargestSite in all; each file left out is said in `left_out`. False with
// `error` set when FOLDER cannot be listed, `into` is FOLDER or lies inside
// it (or holds it), or a file cannot be written (what this run wrote is
// removed again).
struct SiteCaps {
  uint64_t file;   // the largest file copied
  uint64_t total;  // all of them together
};
bool CopyCollection(const std::string& folder, const std::string& into, CopiedCollection& copied,
                    std::string& error);
bool CopyCollection(const std::string& folder, const std::string& into, const SiteCaps& caps,
                    CopiedCollection& copied, std::string& error);

// The same for an archive read into memory: what `velmora PACK` shows of it.
bool CopyArchive(collect::Archive archive, const std::string& into, const SiteCaps& caps, CopiedCollection& copied,
                 std::string& error);

// The extension (".HTM") by which a browser would run the file or show it as
// a document of the site (HTML, SVG, XML, scripts, style sheets, ...), or ""
// for a name that is safe to serve.
std::string BrowserDocument(const std::string& name);

// The same as one JSON object: {"files", "programs", "left_out", "past_catalogue", "bytes"}, and
// "title" where there is one.
std::string CopiedJson(const CopiedCollection& copied);

}  // namespace host
