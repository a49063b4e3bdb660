/*
 * Decodes each scanned picture marked for conversion and, depending on the mode, names or writes a
 * converted PCX copy beside it that takes the original's place in the catalogue. ConvertPictures
 * walks scan.found; ConvertOne reads and decodes one picture and hands the result to PlaceCopy.
 * PlaceCopy checks candidate names against scan.all_names, which it grows with each name it picks,
 * and WriteNew creates the file only if the name is still free. Entries that cannot be converted
 * move to scan.skipped, and the remaining list is sorted again because copies carry new names.
 */
#include "tools/collect/copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/collect/collect_lib.h"
#include "tools/collect/picture_convert.h"
#include "tools/lib/pcx_writer.h"

namespace collect {
namespace {

namespace fs = std::filesystem;

// Far above any picture a collection holds; the decoder needs it whole.
constexpr uintmax_t kLargestPicture = 256ull * 1024 * 1024;

bool Taken(const std::string& candidate, const std::vector<std::string>& taken) {
  // Each taken name is upper-cased before comparing, while the candidate is compared as given.
  return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return UpperAscii(t) == candidate; });
}

std::string ReadWhole(const fs::path& path, std::string& error) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    error = ec.message();
    return "";
  }
  // The size is checked before reading, so an oversized file is never loaded.
  if (size > kLargestPicture) {
    error = "larger than 256 MB";
    return "";
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Reading to the end sets eof as well as fail; fail without eof means the read itself broke off.
  if (!in.eof() && in.fail()) error = "cannot be read";
  return bytes;
}

// Never replaces a file: the name must be free when the file is made.
// Returns 0 or the errno of the failure.
int WriteNew(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // O_EXCL makes the open fail with EEXIST when the name already exists, so an existing file is
  // never overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  size_t written = 0;
  int failure = 0;
  while (written < bytes.size() && failure == 0) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as ENOSPC so the loop cannot spin forever.
    if (n <= 0) failure = n < 0 ? errno : ENOSPC;
    if (n > 0) written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // A failed write leaves no partial file behind.
  if (failure != 0) ::unlink(path.c_str());
  return failure;
}

struct Placed {
  std::string name;
  bool existed = false;  // an earlier run's copy, the same bytes
  std::string error;
};

// The first free copy name, or a copy an earlier run wrote already.
Placed PlaceCopy(const fs::path& folder, const std::string& original, const std::vector<uint8_t>& pcx,
                 std::vector<std::string>& taken, CopyMode mode) {
  for (int attempt = 1;; ++attempt) {
    std::string name = CopyName(original, attempt);
    // A taken name is reused only if the file there already holds exactly these bytes; otherwise
    // the next attempt's name is tried.
    if (Taken(name, taken)) {
      std::string error;
      std::string there = ReadWhole(folder / name, error);
      if (error.empty() && there == std::string(pcx.begin(), pcx.end())) return {name, true, ""};
      continue;
    }
    taken.push_back(name);
    // In kName mode the name is reserved in taken but no file is written; kCheck never gets here
    // because ConvertOne returns first.
    if (mode != CopyMode::kWrite) return {name, false, ""};
    int failure = WriteNew(folder / name, pcx);
    // EEXIST means the name appeared after the folder was listed; the name stays in taken and the
    // loop moves on to the next attempt.
    if (failure != EEXIST) return {name, false, failure == 0 ? "" : std::strerror(failure)};
  }
}

std::string Described(const std::string& kind, const Converted& converted) {
  return kind + " " + std::to_string(converted.source_width) + "x" + std::to_string(converted.source_height) +
         ", converted";
}

// False when the picture leaves the catalogue.
bool ConvertOne(Found& found, ScanResult& scan, const fs::path& folder, CopyMode mode) {
  std::string error;
  std::string bytes = ReadWhole(folder / found.name, error);
  if (!error.empty()) {
    scan.skipped.push_back({found.name, SkipReason::kUnreadable, "cannot be read: " + error});
    return false;
  }
  Converted converted = ConvertPicture(bytes);
  if (converted.pcx.empty()) {
    scan.skipped.push_back({found.name, SkipReason::kUndecodable, "not a picture that can be decoded (" +
                                                                      converted.error + ")"});
    return false;
  }
  if (mode == CopyMode::kCheck) {
    scan.skipped.push_back({found.name, SkipReason::kNotConverted,
                            *found.convert + "; --convert writes a 320x200 256-colour copy the viewer shows"});
    return false;
  }
  Placed placed = PlaceCopy(folder, found.name, converted.pcx, scan.all_names, mode);
  if (!placed.error.empty()) {
    scan.skipped.push_back({found.name, SkipReason::kNotConverted, "its copy cannot be written: " + placed.error});
    return false;
  }
  // The existing copy's name was in the folder listing, so the copy is already catalogued and the
  // original is dropped.
  if (placed.existed) return false;  // listed already under the copy's name
  // The first word of the old description names the kind of picture in the new one.
  std::string kind = found.description.substr(0, found.description.find(' '));
  found = Found{placed.name, Kind::kPicture, Described(kind, converted), "", std::nullopt, std::nullopt};
  return true;
}

}  // namespace

std::string CopyName(const std::string& name, int attempt) {
  std::string stem = ShortName(name, {});
  // The stem stops at the first '.' or '~'.
  stem = stem.substr(0, stem.find_first_of(".~"));
  if (stem.empty()) stem = "PICTURE";
  std::string suffix = attempt == 1 ? "~C" : "~C" + std::to_string(attempt);
  // The stem is cut so stem and suffix fit in 8 characters: stem SUNSET at attempt 2 takes suffix
  // ~C2 and becomes SUNSE~C2.PCX.
  return stem.substr(0, 8 - std::min<size_t>(suffix.size(), 8)) + suffix + ".PCX";
}

std::string PictureForPage(const fs::path& path) {
  std::string error;
  std::string bytes = ReadWhole(path, error);
  Converted converted = error.empty() ? ConvertPicture(bytes) : Converted{};
  if (converted.pcx.empty()) {
    tools::Picture black;
    // Every pixel of a default-sized picture is set to colour 0.
    black.pixels.assign(static_cast<size_t>(black.width) * black.height, 0);
    converted.pcx = tools::EncodePcx(black);
  }
  return std::string(converted.pcx.begin(), converted.pcx.end());
}

void ConvertPictures(ScanResult& scan, const fs::path& folder, CopyMode mode) {
  std::vector<Found> kept;
  for (Found& found : scan.found) {
    // Entries not marked for conversion are kept unchanged; converted ones are kept under their
    // copy's name.
    if (!found.convert || ConvertOne(found, scan, folder, mode)) kept.push_back(std::move(found));
  }
  std::sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) { return NameBefore(a.name, b.name); });
  scan.found = std::move(kept);
}

}  // namespace collect
