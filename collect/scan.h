#pragma once
// Looking at each file of a folder: what it is for the viewer, or why not.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_names.h"

namespace collect {

enum class Kind { kPicture, kAnsiPage, kProgram, kModule };

// Why files are left out, in the order the summary lists them.
enum class SkipReason {
  kName,
  kNotConverted,
  kUndecodable,
  kUnusableModule,
  kUnreadable,
  kNotAFile,
  kOutside,
  kProgram,
  kHidden,
  kUnsupported,
  kOverCatalogue,
  kOverPlaylist,
  kArchive,  // an archive's own rules: links, names, caps, encryption
  kCount
};

struct Found {
  std::string name;  // as on disk
  Kind kind = Kind::kProgram;
  std::string description;                  // code page 437, not yet fitted
  std::string song_title;                   // modules
  std::optional<std::string> name_problem;  // the viewer could not open it by this name
  std::optional<std::string> convert;       // a picture the page shows only converted: what it is now
  bool text_page = false;                   // a text file (not ANSI art): shown through TextPageForViewer
  bool ice_colors = false;                  // its SAUCE asks for bright backgrounds instead of blink
  std::string note = {};                    // what --verbose says of it (an art font not known here)
};

// What a page made in memory is given in front of its bytes for bright backgrounds.
constexpr std::string_view kIceColorsOn = "\x1b[?33h";

// A page of a collection made in memory, made when it is opened (MadePageBytes).
struct MadePage {
  std::string host_name;
  bool text = false;        // through TextPageForViewer
  bool ice_colors = false;  // kIceColorsOn in front
};

struct Skipped {
  std::string name;
  SkipReason reason = SkipReason::kUnsupported;
  std::string detail;
};

struct ScanResult {
  std::vector<Found> found;  // in a stable order: by name, case ignored
  std::vector<Skipped> skipped;
  std::vector<std::string> all_names;  // everything in the folder, for choosing new names
  std::string error;                   // the folder could not be listed
};

// Called after each file with the count done and the total.
using Progress = std::function<void(size_t done, size_t total)>;

ScanResult ScanFolder(const std::filesystem::path& folder, const Progress& progress);

// A file held in memory (a member of an archive), looked at as a folder's
// file is, except that a program is left out: it has no file to run.
struct HeldFile {
  std::string name;
  std::string_view bytes;
  bool executable = false;
};
ScanResult ScanHeldFiles(const std::vector<HeldFile>& files);

using pc::dos::NameBefore;
using pc::dos::UpperAscii;

}  // namespace collect
