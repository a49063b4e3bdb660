/*
 * Makes a folder or an archive the machine's DOS files, and adds whichever of the catalogue and
 * playlist it lacks. OpenFolder maps the folder's names to DOS names and builds only the missing
 * lists in memory with MakeCollection. OpenArchive works from memory alone: it hands each archive
 * file to the DOS layer as a function that produces the file's bytes when it is first opened. Both
 * return a report for the user. OpenArchive sets the collection title that CollectionTitle reads
 * back, and OpenFolder clears it.
 */
#include "host/core/collection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "pc/cp437.h"
#include "pc/dos_file.h"
#include "pc/escape_controls.h"
#include "pc/dos_names.h"
#include "collect/collect_lib.h"
#include "collect/copies.h"
#include "collect/pack.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string collection_title;  // set before the run, then only read

// True when the DOS layer resolves the name in the folder in use (ResolveName returns 0).
bool Present(const char* dos_name) {
  std::string path;
  return pc::dos::ResolveName(dos_name, path) == 0;
}

bool ListNames(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
  // The error_code overloads keep a listing failure from throwing. The loop stops at the first
  // error, which becomes the message.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) error = "cannot list " + folder + ": " + ec.message();
  return !ec;
}

std::string MadeReport(const collect::MadeCollection& made, bool catalogue, bool playlist) {
  std::string report = collect::SkippedReport(made.skipped, "velmora");
  if (!made.error.empty()) report += "velmora: " + made.error + "\n";
  if (catalogue) report += "velmora: catalogue made in memory, entries: " + std::to_string(made.entries) + "\n";
  if (playlist) report += "velmora: playlist made in memory, modules: " + std::to_string(made.modules) + "\n";
  // Module keys and notes are reported only when a playlist was made.
  if (playlist) {
    for (const std::string& line : made.module_keys) report += "velmora: " + line + "\n";
    for (const std::string& line : made.notes) report += "velmora: " + line + "\n";
  }
  return report;
}

}  // namespace

bool OpenFolder(const std::string& folder, std::string& error, std::string& report, bool programs,
                collect::MadeCollection* made_out) {
  struct stat st;
  // stat tells a missing path (reported with the errno message) apart from a path that is not a
  // folder.
  if (::stat(folder.c_str(), &st) != 0) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = folder + ": not a folder";
    return false;
  }
  std::vector<std::string> names;
  if (!ListNames(folder, names, error)) return false;
  const auto dos_names = pc::dos::MakeDosNames(names);
  pc::dos::UseFolder(folder, dos_names);
  collection_title.clear();
  // Present resolves through the DOS names, so it has to follow UseFolder.
  bool need_catalogue = !Present(collect::kCatalogueFile);
  bool need_playlist = !Present(collect::kPlaylistFile);
  // A folder with both lists of its own is used as it is, and the report is left unchanged.
  if (!need_catalogue && !need_playlist) return true;
  collect::MadeCollection made = collect::MakeCollection(pc::dos::CurrentFolder(), dos_names, programs);
  if (need_catalogue) {
    pc::dos::PutMemoryFile(collect::kCatalogueFile, std::move(made.catalogue));
    for (const auto& [dos_name, host_name] : made.converted) {
      fs::path path = fs::path(pc::dos::CurrentFolder()) / host_name;
      // The path is captured by value, so the maker outlives this call and builds the picture from
      // the host file when the file is opened.
      pc::dos::PutMadeFile(dos_name, [path] { return collect::PictureForPage(path); });
    }
    for (const auto& [dos_name, how] : made.pages) {
      fs::path path = fs::path(pc::dos::CurrentFolder()) / how.host_name;
      pc::dos::PutMadeFile(dos_name, [path, page = how] { return collect::MadePageBytes(path, page); });
    }
  }
  if (need_playlist) pc::dos::PutMemoryFile(collect::kPlaylistFile, std::move(made.playlist));
  report = MadeReport(made, need_catalogue, need_playlist);
  // made is moved only after MadeReport has read it, and only when a catalogue was made.
  if (made_out && need_catalogue) *made_out = std::move(made);
  return true;
}

std::map<std::string, std::string> OpenArchive(collect::Archive archive, std::string& report,
                                               collect::MadeCollection* made_out) {
  // Each file is made from the archive's bytes when it is first opened.
  auto held = std::make_shared<const collect::Archive>(std::move(archive));
  collect::Pack pack = collect::PackOf(*held);
  const auto dos_names = collect::PackDosNames(pack);
  // dos_names maps archive names to DOS names, and a list counts as present when a DOS name equals
  // its upper-cased name.
  auto has = [&dos_names](const char* list) {
    return std::any_of(dos_names.begin(), dos_names.end(),
                       [list](const auto& name) { return name.second == pc::dos::UpperAscii(list); });
  };
  bool need_catalogue = !has(collect::kCatalogueFile), need_playlist = !has(collect::kPlaylistFile);
  // Programs are never looked for in an archive, unlike a folder, where the caller decides.
  collect::MadeCollection made = collect::MakeCollection(collect::ScanPack(pack), dos_names, false);
  pc::dos::UseMemoryOnly();
  for (const collect::HeldFile& file : pack.files) {
    const std::string& dos_name = dos_names.at(file.name);
    auto page = made.pages.find(dos_name);
    // By default a file opens as its raw bytes. Conversions and made pages replace that only when
    // the catalogue is made here.
    std::function<std::string()> make = [held, bytes = file.bytes] { return std::string(bytes); };
    if (need_catalogue && made.converted.count(dos_name)) {
      make = [held, bytes = file.bytes] { return collect::PictureForPageFrom(bytes); };
    } else if (need_catalogue && page != made.pages.end()) {
      make = [held, bytes = file.bytes, how = page->second] { return collect::MadePageFrom(bytes, how); };
    }
    pc::dos::PutMadeFile(dos_name, std::move(make));
  }
  if (need_catalogue) pc::dos::PutMemoryFile(collect::kCatalogueFile, std::move(made.catalogue));
  if (need_playlist) pc::dos::PutMemoryFile(collect::kPlaylistFile, std::move(made.playlist));
  // An archive with both lists of its own is shown by them, as a folder is.
  report = need_catalogue || need_playlist ? MadeReport(made, need_catalogue, need_playlist)
                                           : collect::SkippedReport(pack.skipped, "velmora");
  // The title is kept as UTF-8 converted from code page 437, and control characters are escaped
  // only in the report.
  collection_title = pack.title ? pc::Cp437AsUtf8(*pack.title) : "";
  if (pack.title) report = "velmora: title: " + pc::EscapeControls(collection_title) + "\n" + report;
  if (made_out && need_catalogue) *made_out = std::move(made);
  return dos_names;
}

const std::string& CollectionTitle() { return collection_title; }

std::string MissingCollectionHint(const std::string& demo_folder) {
  bool catalogue = Present(collect::kCatalogueFile);
  bool playlist = Present(collect::kPlaylistFile);
  if (catalogue && playlist) return "";
  // For example, with only the playlist present, the hint names the missing vlmview.dat.
  std::string missing = !catalogue && !playlist ? std::string("no catalogue (vlmview.dat) and no playlist (VLMMODS.DAT)")
                        : !catalogue             ? "no catalogue (vlmview.dat)"
                                                 : "no playlist (VLMMODS.DAT)";
  std::string hint = "velmora: " + missing + " in this folder; start `velmora FOLDER` to show a folder's files";
  std::error_code ec;
  // The demo folder is offered only when it exists as a folder, and ec keeps is_directory from
  // throwing.
  if (!demo_folder.empty() && fs::is_directory(demo_folder, ec)) hint += ", or `velmora " + demo_folder + "` for the demo";
  return hint + "\n";
}

}  // namespace host
