/*
 * Decodes pictures the viewer cannot show and places converted PCX copies beside them. It also
 * yields the bytes that collections held in memory give to the picture and text pages.
 * ConvertPictures walks scan.found and sends each file marked for conversion through ConvertOne.
 * ConvertOne reads the file through a FolderFd, converts it, and lets PlaceCopy choose a copy
 * name. scan.all_names is the shared list of taken names, and it grows with each chosen copy name,
 * so two copies in one run never get the same name. PictureForPage and MadePageBytes read a file
 * only through its own folder's FolderFd.
 */
#include "collect/copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "collect/collect_lib.h"
#include "collect/folder_fd.h"
#include "collect/text_pages.h"
#include "collect/picture_convert.h"
#include "formats/pcx_writer.h"

namespace collect {
namespace {

namespace fs = std::filesystem;

// The candidate is compared with each taken name in upper case, so the match ignores case only
// when the candidate is upper case, as CopyName's names are.
bool Taken(const std::string& candidate, const std::vector<std::string>& taken) {
  return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return UpperAscii(t) == candidate; });
}

// Never replaces a file: the name must be free when the file is made.
// Returns 0 or the errno of the failure.
int WriteNew(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // O_EXCL makes the open fail with EEXIST when the name exists, and PlaceCopy relies on that to
  // move to the next attempt.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int failure = WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The close's errno counts only when the write itself succeeded.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // A copy written in part is removed.
  if (failure != 0) ::unlink(path.c_str());
  return failure;
}

struct Placed {
  std::string name;
  bool existed = false;  // an earlier run's copy, the same bytes
  std::string error;
};

// The first free copy name, or a copy an earlier run wrote already.
Placed PlaceCopy(const FolderFd& folder_fd, const fs::path& folder, const std::string& original, const std::vector<uint8_t>& pcx,
                 std::vector<std::string>& taken, CopyMode mode) {
  // The loop ends only by a return; each attempt yields the next numbered name.
  for (int attempt = 1;; ++attempt) {
    std::string name = CopyName(original, attempt);
    // For a taken name, an existing file with exactly these bytes is reused; a different file or a
    // read error moves on to the next number.
    if (Taken(name, taken)) {
      std::string error;
      std::string there = folder_fd.ReadWhole(name, kLargestPicture, error);
      if (error.empty() && there == std::string(pcx.begin(), pcx.end())) return {name, true, ""};
      continue;
    }
    // The name is reserved before writing, so a dry run also gives later copies distinct names.
    taken.push_back(name);
    if (mode != CopyMode::kWrite) return {name, false, ""};
    int failure = WriteNew(folder / name, pcx);
    // EEXIST means a file took the name after listing, so the next name is tried; success and any
    // other error both return.
    if (failure != EEXIST) return {name, false, failure == 0 ? "" : std::strerror(failure)};
  }
}

// For example, kind "X" from a 640x480 source gives "X 640x480, converted".
std::string Described(const std::string& kind, const Converted& converted) {
  return kind + " " + std::to_string(converted.source_width) + "x" + std::to_string(converted.source_height) +
         ", converted";
}

// False when the picture leaves the catalogue.
bool ConvertOne(Found& found, ScanResult& scan, const FolderFd& folder_fd, const fs::path& folder, CopyMode mode) {
  // In check mode nothing is decoded; the picture is reported with a hint and leaves the
  // catalogue.
  if (mode == CopyMode::kCheck) {
    scan.skipped.push_back({found.name, SkipReason::kNotConverted,
                            *found.convert + "; --convert writes a 320x200 256-colour copy the viewer shows"});
    return false;
  }
  std::string error;
  // The read is capped at kLargestPicture.
  std::string bytes = folder_fd.ReadWhole(found.name, kLargestPicture, error);
  if (!error.empty()) {
    scan.skipped.push_back({found.name, SkipReason::kUnreadable, "cannot be read: " + error});
    return false;
  }
  Converted converted = ConvertPicture(bytes);
  bytes = std::string();  // held once: the decoder's copy is gone, ours goes before the next
  if (converted.pcx.empty()) {
    scan.skipped.push_back({found.name, SkipReason::kUndecodable, "not a picture that can be decoded (" +
                                                                      converted.error + ")"});
    return false;
  }
  // scan.all_names serves as the list of taken names.
  Placed placed = PlaceCopy(folder_fd, folder, found.name, converted.pcx, scan.all_names, mode);
  if (!placed.error.empty()) {
    scan.skipped.push_back({found.name, SkipReason::kNotConverted, "its copy cannot be written: " + placed.error});
    return false;
  }
  if (placed.existed) return false;  // listed already under the copy's name
  // The kind is the old description's first word, or the whole description when it has no blank.
  std::string kind = found.description.substr(0, found.description.find(' '));
  // The entry now describes the copy; the original's host name no longer appears in the catalogue.
  found = Found{placed.name, Kind::kPicture, Described(kind, converted), "", std::nullopt, std::nullopt};
  return true;
}

}  // namespace

// A short name SUNSET.GIF gives the stem SUNSET and, at the first attempt, SUNSET~C.PCX. Attempt
// 12 has the suffix ~C12, which leaves 4 stem characters: SUNS~C12.PCX.
std::string CopyName(const std::string& name, int attempt) {
  std::string stem = ShortName(name, {});
  stem = stem.substr(0, stem.find_first_of(".~"));
  // A stem left empty by a leading '.' or '~' becomes PICTURE.
  if (stem.empty()) stem = "PICTURE";
  std::string suffix = attempt == 1 ? "~C" : "~C" + std::to_string(attempt);
  // The min keeps 8 minus the suffix length from going below zero.
  return stem.substr(0, 8 - std::min<size_t>(suffix.size(), 8)) + suffix + ".PCX";
}

// A file of a collection made in memory, read only below its own folder.
std::string ReadInItsFolder(const fs::path& path, std::string& error) {
  // A bare file name is read from the current folder.
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return FolderFd(folder).ReadWhole(path.filename().string(), kLargestPicture, error);
}

std::string PictureForPage(const fs::path& path) {
  std::string error;
  std::string bytes = ReadInItsFolder(path, error);
  // A read error gives empty bytes, which PictureForPageFrom turns into a black screen.
  return PictureForPageFrom(error.empty() ? bytes : "");
}

std::string PictureForPageFrom(std::string_view bytes) {
  Converted converted = bytes.empty() ? Converted{} : ConvertPicture(bytes);
  if (converted.pcx.empty()) {
    formats::pcx::Picture black;
    // The black screen is a picture of the default size with every pixel at palette index 0.
    black.pixels.assign(static_cast<size_t>(black.width) * black.height, 0);
    converted.pcx = formats::pcx::EncodePcx(black);
  }
  return std::string(converted.pcx.begin(), converted.pcx.end());
}

std::string MadePageBytes(const fs::path& path, const MadePage& how) {
  std::string error;
  std::string bytes = ReadInItsFolder(path, error);
  // A read error gives an empty string, not the bytes read so far.
  if (!error.empty()) return "";
  return MadePageFrom(bytes, how);
}

std::string MadePageFrom(std::string_view bytes, const MadePage& how) {
  std::string page = how.text ? TextPageForViewer(bytes) : std::string(bytes);
  // kIceColorsOn goes in front of the page, after any text conversion.
  return how.ice_colors ? std::string(kIceColorsOn) + page : page;
}

// `room` counts down with each kept conversion. Once it reaches 0, every later picture is skipped
// as over the catalogue, except in check mode, where nothing is converted and room plays no part.
void ConvertPictures(ScanResult& scan, const fs::path& folder, CopyMode mode, size_t room) {
  FolderFd folder_fd(folder);
  std::vector<Found> kept;
  for (Found& found : scan.found) {
    if (!found.convert) {
      // Files not marked for conversion are kept as they are.
      kept.push_back(std::move(found));
    } else if (room == 0 && mode != CopyMode::kCheck) {
      scan.skipped.push_back({found.name, SkipReason::kOverCatalogue, "the catalogue holds 200 entries"});
    } else if (ConvertOne(found, scan, folder_fd, folder, mode)) {
      kept.push_back(std::move(found));
      --room;
    }
  }
  // The list is sorted again because converted copies come in under new names.
  std::sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) { return NameBefore(a.name, b.name); });
  scan.found = std::move(kept);
}

}  // namespace collect
