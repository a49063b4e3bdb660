#pragma once
// Pictures the page shows only converted. Each is decoded once here, so that
// one that cannot be is reported; with --convert it gets a converted copy
// beside it, and the copy takes its place in the catalogue.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/collect/scan.h"

namespace collect {

enum class CopyMode {
  kCheck,  // decode only; the pictures stay out of the catalogue with a hint
  kName,   // decode and choose the copies' names, write nothing (--dry-run)
  kWrite,  // write the copies
};

// NAME~C.PCX at the first attempt, then NAME~C2.PCX and on: a valid DOS
// name that says it is a converted copy.
std::string CopyName(const std::string& name, int attempt);

void ConvertPictures(ScanResult& scan, const std::filesystem::path& folder, CopyMode mode);

// What the picture page is given for a picture of a collection made in
// memory: the file converted, or a black screen when it cannot be read or
// decoded (listing does not decode, so this is where that shows).
std::string PictureForPage(const std::filesystem::path& path);

}  // namespace collect
