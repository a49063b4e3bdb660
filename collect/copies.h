#pragma once
// Pictures the page shows only converted. With --convert each is decoded
// here, so that one that cannot be is reported, and gets a converted copy
// beside it that takes its place in the catalogue.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "collect/scan.h"

namespace collect {

enum class CopyMode {
  kCheck,  // nothing decoded; the pictures stay out of the catalogue with a hint
  kName,   // decode and choose the copies' names, write nothing (--dry-run)
  kWrite,  // write the copies
};

// NAME~C.PCX at the first attempt, then NAME~C2.PCX and on: a valid DOS
// name that says it is a converted copy.
std::string CopyName(const std::string& name, int attempt);

// At most `room` pictures are converted, in name order; the rest stay over
// the catalogue's limit.
void ConvertPictures(ScanResult& scan, const std::filesystem::path& folder, CopyMode mode, size_t room);

// What the picture page is given for a picture of a collection made in
// memory: the file converted, or a black screen when it cannot be read or
// decoded (listing does not decode, so this is where that shows).
// Only a regular file directly in `path`'s folder is read.
std::string PictureForPage(const std::filesystem::path& path);
// The same for a picture's bytes held in memory (a member of an archive).
std::string PictureForPageFrom(std::string_view bytes);

// What the page is given for a page of a collection made in memory: its bytes,
// through TextPageForViewer for a text file, after kIceColorsOn where asked
// for; nothing when it cannot be read.
std::string MadePageBytes(const std::filesystem::path& path, const MadePage& how);
std::string MadePageFrom(std::string_view bytes, const MadePage& how);

// The largest picture file read: a collection's pictures are far smaller,
// and the decoder needs the whole file.
constexpr uint64_t kLargestPicture = 64ull << 20;

// A web site of a collection (velmora-collect --made-into, velmora-web): the
// largest file copied, judged by its size before it is read, the same as for
// pictures; and the most all of them may hold, so that no folder fills the
// disk or the browser's memory.
constexpr uint64_t kLargestSiteFile = kLargestPicture;
constexpr uint64_t kLargestSite = 512ull << 20;

}  // namespace collect
