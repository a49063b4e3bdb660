#include "host/core/collection_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "collect/collect_lib.h"
#include "collect/folder_fd.h"
#include "host/core/collection.h"
#include "pc/dos_file.h"

namespace host {
namespace {

// "skipped "NAME": why", as the tools say it, without the program's name.
std::string LeftOut(const collect::Skipped& skipped) {
  std::string line = collect::SkippedReport({skipped}, "");
  return line.substr(2, line.size() - 3);
}

// A file as the viewer opens it: a made one (picture, page, list) first.
bool ReadAsViewer(const std::string& dos_name, std::string& bytes) {
  pc::dos::File file;
  uint32_t size = 0;
  if (file.Open(dos_name, pc::dos::OpenMode::kReadOnly) != 0 || file.Size(size) != 0) return false;
  bytes.resize(size);
  size_t got = 0;
  return file.Read(bytes.data(), bytes.size(), got) == 0 && got == bytes.size();
}

bool WriteFile(const std::string& path, const std::string& bytes, bool program, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, program ? 0755 : 0644);
  int failure = fd < 0 ? errno : collect::WriteAll(fd, bytes.data(), bytes.size());
  if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) error = "cannot write " + path + ": " + std::strerror(failure);
  return failure == 0;
}

struct Copier {
  const collect::FolderFd& source;
  const std::string& into;
  // The made catalogue's programs (host names), or none where the author's
  // catalogue decides: then a file with an execute bit is one.
  const std::set<std::string>* made_programs;
  CopiedCollection& copied;

  // One host file under its DOS name; false only when writing fails.
  bool Copy(const std::string& host_name, const std::string& dos_name, std::string& error) {
    struct stat st {};
    int fd = source.OpenRegular(host_name, st);
    if (fd >= 0) ::close(fd);
    bool program = fd >= 0 && (made_programs ? made_programs->count(host_name) > 0 : (st.st_mode & 0111) != 0);
    std::string why = fd < 0 ? collect::OpenProblem(-fd, st) : "";
    std::string bytes;
    if (why.empty() && !ReadAsViewer(dos_name, bytes)) why = "cannot be read";
    if (!why.empty()) {
      copied.left_out.push_back(LeftOut({host_name, collect::SkipReason::kUnreadable, why}));
      return true;
    }
    copied.files.push_back(dos_name);
    if (program) copied.programs.push_back(dos_name);
    return WriteFile(into + "/" + dos_name, bytes, program, error);
  }
};

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\u00" + std::string{"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + JsonString(item);
  return out + "]";
}

}  // namespace

bool CopyCollection(const std::string& folder, const std::string& into, bool programs, CopiedCollection& copied,
                    std::string& error) {
  collect::FolderFd source(folder);
  std::vector<std::string> names;
  if (!source.List(names, error)) return false;
  std::map<std::string, std::string> dos_names = pc::dos::MakeDosNames(names);
  std::set<std::string> dos_taken;
  for (const auto& [host_name, dos_name] : dos_names) dos_taken.insert(dos_name);
  // A catalogue the collection's author wrote names its programs: they belong to it.
  const bool own_catalogue = dos_taken.count(pc::dos::UpperAscii(collect::kCatalogueFile)) > 0;
  std::string report;
  collect::MadeCollection made;
  if (!OpenFolder(folder, error, report, programs || own_catalogue, &made)) return false;
  std::set<std::string> left;
  for (const collect::Skipped& s : made.skipped) {
    copied.past_catalogue += s.reason == collect::SkipReason::kOverCatalogue;
    if (s.name[0] != '.') copied.left_out.push_back(LeftOut(s));
    left.insert(s.name);
  }
  Copier copier{source, into, own_catalogue ? nullptr : &made.programs, copied};
  for (const auto& [host_name, dos_name] : dos_names) {
    if (host_name[0] == '.' || left.count(host_name)) continue;
    if (!copier.Copy(host_name, dos_name, error)) return false;
  }
  for (const char* made : {collect::kCatalogueFile, collect::kPlaylistFile}) {
    std::string name = pc::dos::UpperAscii(made), bytes;
    if (dos_taken.count(name) || !ReadAsViewer(name, bytes)) continue;
    copied.files.push_back(name);
    if (!WriteFile(into + "/" + name, bytes, false, error)) return false;
  }
  std::sort(copied.files.begin(), copied.files.end());
  return true;
}

std::string CopiedJson(const CopiedCollection& copied) {
  return "{\"files\":" + JsonList(copied.files) + ",\"programs\":" + JsonList(copied.programs) +
         ",\"left_out\":" + JsonList(copied.left_out) +
         ",\"past_catalogue\":" + std::to_string(copied.past_catalogue) + "}";
}

}  // namespace host
