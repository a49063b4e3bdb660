#include "host/core/collection.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/dos_file.h"
#include "pc/dos_names.h"
#include "collect/collect_lib.h"
#include "collect/copies.h"

namespace host {
namespace {

namespace fs = std::filesystem;

bool Present(const char* dos_name) {
  std::string path;
  return pc::dos::ResolveName(dos_name, path) == 0;
}

bool ListNames(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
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
  bool need_catalogue = !Present(collect::kCatalogueFile);
  bool need_playlist = !Present(collect::kPlaylistFile);
  if (!need_catalogue && !need_playlist) return true;
  collect::MadeCollection made = collect::MakeCollection(pc::dos::CurrentFolder(), dos_names, programs);
  if (need_catalogue) {
    pc::dos::PutMemoryFile(collect::kCatalogueFile, std::move(made.catalogue));
    for (const auto& [dos_name, host_name] : made.converted) {
      fs::path path = fs::path(pc::dos::CurrentFolder()) / host_name;
      pc::dos::PutMadeFile(dos_name, [path] { return collect::PictureForPage(path); });
    }
    for (const auto& [dos_name, how] : made.pages) {
      fs::path path = fs::path(pc::dos::CurrentFolder()) / how.host_name;
      pc::dos::PutMadeFile(dos_name, [path, page = how] { return collect::MadePageBytes(path, page); });
    }
  }
  if (need_playlist) pc::dos::PutMemoryFile(collect::kPlaylistFile, std::move(made.playlist));
  report = MadeReport(made, need_catalogue, need_playlist);
  if (made_out && need_catalogue) *made_out = std::move(made);
  return true;
}

std::string MissingCollectionHint(const std::string& demo_folder) {
  bool catalogue = Present(collect::kCatalogueFile);
  bool playlist = Present(collect::kPlaylistFile);
  if (catalogue && playlist) return "";
  std::string missing = !catalogue && !playlist ? std::string("no catalogue (vlmview.dat) and no playlist (VLMMODS.DAT)")
                        : !catalogue             ? "no catalogue (vlmview.dat)"
                                                 : "no playlist (VLMMODS.DAT)";
  std::string hint = "velmora: " + missing + " in this folder; start `velmora FOLDER` to show a folder's files";
  std::error_code ec;
  if (!demo_folder.empty() && fs::is_directory(demo_folder, ec)) hint += ", or `velmora " + demo_folder + "` for the demo";
  return hint + "\n";
}

}  // namespace host
