#pragma once
// Collections made from a folder's files: the catalogue (vlmview.dat) and the
// playlist (VLMMODS.DAT) the viewer reads, for `velmora FOLDER`, the web page
// and the velmora-collect command (tools/collect_command).
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/catalogue.h"
#include "pc/dos_names.h"
#include "collect/scan.h"

namespace collect {

constexpr const char* kCatalogueFile = formats::catalogue::kCatalogueFile;
constexpr const char* kPlaylistFile = formats::catalogue::kPlaylistFile;
constexpr size_t kNameColumns = formats::catalogue::kNameColumns;
constexpr size_t kDescriptionColumns = formats::catalogue::kDescriptionColumns;
constexpr size_t kCatalogueCapacity = formats::catalogue::kCapacity;
constexpr size_t kPlaylistLines = formats::catalogue::kPlaylistLines;
constexpr char kReplacement = '?';  // stands for a character the catalogue cannot hold

// A collection of `folder` made for the viewer to hold in memory: the
// catalogue and the playlist as the tool would write them, but every file
// named by its DOS name (host name -> DOS name, pc/dos_names.h), so that
// long names show under their aliases instead of being left out.
struct MadeCollection {
  std::string catalogue;  // the bytes of vlmview.dat
  std::string playlist;   // the bytes of VLMMODS.DAT
  size_t entries = 0;
  size_t modules = 0;
  std::vector<Skipped> skipped;  // with the reasons, in name order
  std::set<std::string> programs;  // the programs it lists, by host name
  std::string error;             // the folder could not be listed
  // Pictures the page shows only converted: DOS name -> host name. Each is
  // converted when it is opened (PictureForPage), not while listing.
  std::map<std::string, std::string> converted;
  // Which digit plays which module: a line each ("key 1: NAME \"title\"").
  std::vector<std::string> module_keys;
  std::vector<std::string> notes;  // "NAME: note" for listed entries that have one
  // Pages made when opened (MadePageBytes): text files, and ANSI pages whose
  // SAUCE asks for bright backgrounds. DOS name -> how.
  std::map<std::string, MadePage> pages;
};
// Executable files are listed only with `programs`: a folder from elsewhere
// does not get its programs run by a press of Enter.
MadeCollection MakeCollection(const std::filesystem::path& folder, const std::map<std::string, std::string>& dos_names,
                              bool programs = false);
// The same from files already looked at (ScanHeldFiles: an archive's).
MadeCollection MakeCollection(ScanResult scan, const std::map<std::string, std::string>& dos_names, bool programs);

// What was left out and why, one line each, each starting with `program`.
std::string SkippedReport(const std::vector<Skipped>& skipped, std::string_view program);

// What goes where: the files found, in the catalogue and the playlist.
struct Plan {
  std::vector<Found> entries;  // the catalogue, in order
  std::vector<Found> modules;  // the playlist, in order
  std::vector<Skipped> skipped;
};
// A folder from elsewhere does not get its programs run by a press of Enter.
void LeaveOutPrograms(ScanResult& scan);
// Each file found under its DOS name (host name -> DOS name), in their order.
void UseDosNames(ScanResult& scan, const std::map<std::string, std::string>& dos_names);
// `renaming`: names the viewer cannot open are not said to need --rename.
Plan MakePlan(ScanResult& scan, bool renaming);
std::vector<std::string> CatalogueLines(const Plan& plan);
std::vector<std::string> PlaylistLines(const Plan& plan);
// The lines as the files hold them, each ended by CR LF.
std::string FileBytes(const std::vector<std::string>& lines);
// How many pictures may still be converted before the catalogue is full:
// copies past its last entry would be written and never listed.
size_t CatalogueRoom(const ScanResult& scan);
// The digit that plays playlist line `i` (from 0): 1-9, then 0.
char PlaylistKey(size_t i);
// A name as the terminal may show it, in quotes (pc::EscapeControls): no name
// can drive the terminal.
std::string Shown(std::string_view name);

// ---- Pieces, each usable on its own ----

// Why the viewer could not open a file of this name, or nothing when it can:
// at most 12 characters, printable ASCII, no blank (a DOS name ends at its
// first blank), no '\' or ':' (they mean a directory or a drive to DOS).
std::optional<std::string> NameProblem(std::string_view name);

// An 8.3 name for `name` in upper case that none of `taken` holds (compared
// without regard to case): the same rule that gives the viewer's aliases.
using pc::dos::ShortName;

// Text for the catalogue: code page 437 bytes, no control characters. UTF-8
// input is decoded; anything else is taken as code page 437 already.
// Characters the catalogue cannot hold become kReplacement.
std::string CatalogueText(std::string_view bytes);

// One 48-character record: the name padded to 12, the description padded or
// cut to 35 (both code page 437 already; after a name of 12, a blank first),
// the type letter.
std::string CatalogueRecord(std::string_view name, std::string_view description, char type);

// Title, author and group of a SAUCE record at the end of `tail` (the file's
// last bytes), joined with " / "; nothing when there is no record.
std::optional<std::string> SauceDescription(std::string_view tail);
// Whether that record asks for a character file (ASCII, ANSi, ANSiMation) to
// be shown with 16 background colours instead of blink (its non-blink flag).
bool SauceNonBlink(std::string_view tail);


// Nothing when the header and the file size describe a picture the viewer
// shows (320x200, 256 colours, run-length coded, palette tail present);
// otherwise what kind of PCX it is instead.
std::optional<std::string> PcxProblem(std::string_view header, uint64_t file_size, int palette_marker);

// The four-channel signatures at bytes 1080..1083.
bool IsFourChannelSignature(std::string_view signature);
// A signature that says the module has other than four channels.
bool IsOtherChannelSignature(std::string_view signature);

// The song title: bytes up to the first NUL of the first 20, non-ASCII as '?'.
std::string SongTitle(std::string_view header);

// Why the player would refuse a module of this header and size, if it would:
// its kind (other than four channels, XM, S3M, IT: player/module_kind), or a
// file that does not hold what its order table and sample lengths announce
// (the loader allows the last read to come 4 bytes short).
std::optional<std::string> ModuleProblem(std::string_view header, uint64_t file_size);

}  // namespace collect
