#include "host/core/collection_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "collect/collect_lib.h"
#include "collect/copies.h"
#include "collect/folder_fd.h"
#include "host/core/collection.h"
#include "pc/cp437.h"
#include "pc/dos_file.h"

namespace host {
namespace {

// Extensions a web server serves as a document a browser renders or runs
// (or runs itself, as a server-side script): judged by the name alone, on
// the host's name and on the DOS name the site serves.
const std::set<std::string> kBrowserDocuments = {
    "HTM", "HTML", "SHTML", "SHTM", "XHTML", "XHT", "XML",  "XSL", "XSLT", "SVG", "SVGZ", "JS",  "MJS",
    "CJS", "CSS",  "WASM",  "MHT",  "MHTML", "HTA", "PDF",  "SWF", "PHP",  "PHTML", "PHAR", "CGI", "PL",
    "ASP", "ASPX", "JSP"};

constexpr const char* kListNames[] = {"VLMVIEW.DAT", "VLMMODS.DAT"};
constexpr const char* kProgramStandIn = "a program; a browser cannot run it, and the site holds an empty file in its place";

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// "skipped "NAME": why", as the tools say it, without the program's name.
std::string LeftOut(const collect::Skipped& skipped) {
  std::string line = collect::SkippedReport({skipped}, "");
  return line.substr(2, line.size() - 3);
}

std::string Size(uint64_t bytes) {
  return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// Why a file of `size` bytes is not copied when `written` are in the site
// already, or "".
std::string OverCap(uint64_t size, uint64_t written, const SiteCaps& caps) {
  if (size > caps.file) return "larger than " + Size(caps.file) + ", the most a site copies of one file";
  if (size > caps.total - std::min(written, caps.total))
    return "past the " + Size(caps.total) + " a site holds in all";
  return "";
}

// A file as the viewer opens it: a made one (picture, page, list) first. Its
// size is known before a byte is read: a larger one is refused unread.
std::string ReadAsViewer(const std::string& dos_name, uint64_t written, const SiteCaps& caps, std::string& bytes) {
  pc::dos::File file;
  uint64_t size = 0;
  if (file.Open(dos_name, pc::dos::OpenMode::kReadOnly) != 0 || file.Size(size) != 0) return "cannot be read";
  if (std::string why = OverCap(size, written, caps); !why.empty()) return why;
  bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (file.Read(bytes.data(), bytes.size(), got) != 0 || got != bytes.size()) return "cannot be read";
  return OverCap(bytes.size(), written, caps);
}

// Whether the folder `inner` is the folder `outer` or lies below it: walks
// up from `inner` by "..", comparing device and inode.
bool Within(int inner, int outer) {
  struct stat top {}, here {};
  if (::fstat(outer, &top) != 0 || ::fstat(inner, &here) != 0) return false;
  Fd at(::dup(inner));
  for (int depth = 0; at.fd >= 0 && depth < 4096; ++depth) {
    if (here.st_dev == top.st_dev && here.st_ino == top.st_ino) return true;
    Fd up(::openat(at.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat parent {};
    if (up.fd < 0 || ::fstat(up.fd, &parent) != 0) return false;
    if (parent.st_dev == here.st_dev && parent.st_ino == here.st_ino) return false;  // the root
    std::swap(at.fd, up.fd);
    here = parent;
  }
  return false;
}

// The site's folder, held open: every file is made below it, new, by one
// name with no link followed.
class SiteFolder {
 public:
  explicit SiteFolder(int fd) : fd_(fd) {}

  // A file of the same name is replaced, never written through: not even a
  // hard link to somebody's file takes the new bytes.
  bool Write(const std::string& name, const std::string& bytes, std::string& error) {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) {
        error = "cannot write " + name + ": " + (S_ISLNK(st.st_mode) ? "a link" : "something else") +
                " is there of that name, and nothing is written through it";
        return false;
      }
      if (::unlinkat(fd_, name.c_str(), 0) != 0) return Failed(name, errno, error);
    }
    int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Failed(name, errno, error);
    written_.push_back(name);
    int failure = collect::WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure == 0 || Failed(name, failure, error);
  }
  // After a failure: the files this run made go again.
  void RemoveWritten() {
    for (const std::string& name : written_) ::unlinkat(fd_, name.c_str(), 0);
  }

 private:
  static bool Failed(const std::string& name, int failure, std::string& error) {
    error = "cannot write " + name + ": " + std::strerror(failure);
    return false;
  }
  int fd_;
  std::vector<std::string> written_;
};

// What the catalogue and the playlist name, as the viewer reads them: the
// first 12 characters of each entry and of each of the playlist's lines.
struct Named {
  std::set<std::string> shown;     // pages, pictures, modules
  std::set<std::string> programs;  // entries of type E
};

// Only a list the site can hold is read: no larger one stalls the copy.
bool WithinCap(const char* list, const SiteCaps& caps) {
  pc::dos::File file;
  uint64_t size = 0;
  return file.Open(list, pc::dos::OpenMode::kReadOnly) == 0 && file.Size(size) == 0 && size <= caps.file;
}

void ReadCatalogueNames(Named& named, const SiteCaps& caps) {
  pc::dos::TextFile file;
  if (!WithinCap(collect::kCatalogueFile, caps) || file.Open(collect::kCatalogueFile, pc::dos::LineEnds::kDosOrLf) != 0) return;
  size_t entries = 0;
  while (entries < collect::kCatalogueCapacity && !file.Eof() && file.Error() == 0) {
    while (entries < collect::kCatalogueCapacity && !file.Eoln() && file.Error() == 0) {
      std::string name = file.ReadString(47).substr(0, collect::kNameColumns);
      char type = static_cast<char>(std::toupper(file.ReadChar()));
      ++entries;
      if (type == 'E') named.programs.insert(name);
      if (type == 'A' || type == 'P') named.shown.insert(name);
    }
    file.ReadLn();
  }
  file.Close();
}

void ReadPlaylistNames(Named& named, const SiteCaps& caps) {
  pc::dos::TextFile file;
  if (!WithinCap(collect::kPlaylistFile, caps) || file.Open(collect::kPlaylistFile, pc::dos::LineEnds::kDosOrLf) != 0) return;
  for (size_t line = 0; line < collect::kPlaylistLines && !file.Eof() && file.Error() == 0; ++line) {
    named.shown.insert(file.ReadString(collect::kNameColumns));
    file.ReadLn();
  }
  file.Close();
}

// The host names of the files in the folder itself that `names` lead to;
// an archive's, which are held in memory, by their DOS names alone.
std::set<std::string> HostFiles(const std::set<std::string>& names, const std::map<std::string, std::string>* held) {
  std::set<std::string> found;
  if (held) {
    std::set<std::string> dos_names;
    for (const std::string& name : names) dos_names.insert(pc::dos::UpperAscii(name.substr(0, name.find(' '))));
    for (const auto& [host_name, dos_name] : *held) {
      if (dos_names.count(dos_name)) found.insert(host_name);
    }
    return found;
  }
  const std::string& folder = pc::dos::CurrentFolder();
  for (const std::string& name : names) {
    std::string path;
    if (pc::dos::ResolveName(name, path) != 0 || path.size() <= folder.size() + 1) continue;
    std::string relative = path.substr(folder.size() + 1);
    if (relative.find('/') == std::string::npos) found.insert(relative);
  }
  return found;
}

// The made catalogue without the entries of files left out of the site, so
// that its list opens nothing the site lacks. Records are a line each.
std::string CatalogueWithout(const std::string& catalogue, const std::set<std::string>& dos_names) {
  std::string kept;
  for (size_t at = 0; at < catalogue.size();) {
    size_t end = catalogue.find('\n', at);
    end = end == std::string::npos ? catalogue.size() : end + 1;
    std::string line = catalogue.substr(at, end - at);
    std::string name = line.substr(0, std::min(line.find_first_of(" \r\n"), collect::kNameColumns));
    if (!dos_names.count(name)) kept += line;
    at = end;
  }
  return kept;
}

struct Copier {
  const collect::FolderFd* source;  // none for an archive's files, held in memory
  SiteFolder& site;
  const SiteCaps& caps;
  CopiedCollection& copied;
  std::set<std::string> left_dos;  // DOS names of the files left out

  void Leave(const std::string& host_name, const std::string& dos_name, const std::string& why) {
    copied.left_out.push_back(LeftOut({host_name, collect::SkipReason::kUnreadable, why}));
    left_dos.insert(dos_name);
  }

  // One host file under its DOS name; false only when writing fails. Its
  // size decides before it is read.
  bool Copy(const std::string& host_name, const std::string& dos_name, std::string& error) {
    std::string why;
    if (source) {
      struct stat st {};
      int fd = source->OpenRegular(host_name, st);
      if (fd >= 0) ::close(fd);
      why = fd < 0 ? collect::OpenProblem(-fd, st) : OverCap(static_cast<uint64_t>(st.st_size), copied.bytes, caps);
    }
    std::string bytes;
    if (why.empty()) why = ReadAsViewer(dos_name, copied.bytes, caps, bytes);
    if (!why.empty()) {
      Leave(host_name, dos_name, why);
      return true;
    }
    return Put(dos_name, bytes, error);
  }
  bool Put(const std::string& dos_name, const std::string& bytes, std::string& error) {
    copied.files.push_back(dos_name);
    copied.bytes += bytes.size();
    return site.Write(dos_name, bytes, error);
  }
};

// Why a file the lists may name is not in the site, or "".
std::string NotForTheSite(const std::string& host_name, const std::string& dos_name, const std::set<std::string>& shown,
                          const std::set<std::string>& programs) {
  std::string document = BrowserDocument(host_name);
  if (document.empty()) document = BrowserDocument(dos_name);
  if (!document.empty()) return "a browser would run it or show it as a document (" + document + "); never copied";
  if (programs.count(host_name)) return kProgramStandIn;
  if (!shown.count(host_name)) return "named by neither the catalogue nor the playlist";
  return "";
}

// A collection open as pc::dos's current directory, folder or archive.
struct Opened {
  const collect::FolderFd* folder;  // none for an archive's
  std::map<std::string, std::string> dos_names;
  collect::MadeCollection made;
};

bool CopyOpened(Opened& opened, SiteFolder& site, const SiteCaps& caps, CopiedCollection& copied,
                std::string& error) {
  const std::map<std::string, std::string>& dos_names = opened.dos_names;
  const collect::MadeCollection& made = opened.made;
  std::set<std::string> left;
  for (collect::Skipped s : made.skipped) {
    copied.past_catalogue += s.reason == collect::SkipReason::kOverCatalogue;
    if (s.reason == collect::SkipReason::kProgram) s.detail = "a program; a browser cannot run it";
    if (s.name[0] != '.') copied.left_out.push_back(LeftOut(s));
    left.insert(s.name);
  }
  Named named;
  ReadCatalogueNames(named, caps);
  ReadPlaylistNames(named, caps);
  const std::map<std::string, std::string>* held = opened.folder ? nullptr : &dos_names;
  const std::set<std::string> shown = HostFiles(named.shown, held), programs = HostFiles(named.programs, held);
  Copier copier{opened.folder, site, caps, copied, {}};
  // The lists first, so that the total's room is theirs; written last, when
  // the made catalogue knows what the site lacks.
  std::map<std::string, std::string> lists;
  for (const char* list : kListNames) {
    std::string bytes;
    std::string why = ReadAsViewer(list, copied.bytes, caps, bytes);
    if (why.empty()) {
      copied.bytes += bytes.size();
      lists[list] = std::move(bytes);
    } else if (why != "cannot be read") {
      copier.Leave(list, list, why);
    }
  }
  for (const auto& [host_name, dos_name] : dos_names) {
    bool list = dos_name == kListNames[0] || dos_name == kListNames[1];
    if (host_name[0] == '.' || list || left.count(host_name)) continue;
    std::string why = NotForTheSite(host_name, dos_name, shown, programs);
    if (why == kProgramStandIn) {
      copier.Leave(host_name, dos_name, why);
      copied.programs.push_back(dos_name);
      if (!copier.Put(dos_name, "", error)) return false;
    } else if (!why.empty()) {
      copier.Leave(host_name, dos_name, why);
    } else if (!copier.Copy(host_name, dos_name, error)) {
      return false;
    }
  }
  for (auto& [name, bytes] : lists) {
    copied.bytes -= bytes.size();
    if (made.entries > 0 && name == kListNames[0]) bytes = CatalogueWithout(bytes, copier.left_dos);
    if (!copier.Put(name, bytes, error)) return false;
  }
  std::sort(copied.files.begin(), copied.files.end());
  return true;
}

bool CopyInto(const std::string& folder, SiteFolder& site, const SiteCaps& caps, CopiedCollection& copied,
              std::string& error) {
  collect::FolderFd source(folder);
  std::vector<std::string> names;
  if (!source.List(names, error)) return false;
  Opened opened{&source, pc::dos::MakeDosNames(names), {}};
  std::string report;
  // Never with programs: a browser runs none.
  if (!OpenFolder(folder, error, report, false, &opened.made)) return false;
  return CopyOpened(opened, site, caps, copied, error);
}

void AppendJsonString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool utf8 = pc::DecodeUtf8(text).find(U'\uFFFD') == std::u32string::npos;
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    bool c1 = utf8 && b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0;
    if (c1) b = static_cast<uint8_t>(text[++i]);
    if (b == '"' || b == '\\') {
      out += std::string("\\") + static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F || c1) {
      out += std::string("\\u00") + kHex[b >> 4] + kHex[b & 15];
    } else if (b >= 0x80 && !utf8) {
      out += std::string("\\\\x") + kHex[b >> 4] + kHex[b & 15];  // the text "\xNN": JSON holds only UTF-8
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    AppendJsonString(out, item);
  }
  return out + "]";
}

std::string TitleJson(const std::string& title) {
  if (title.empty()) return "";
  std::string out = ",\"title\":";
  AppendJsonString(out, title);
  return out;
}

}  // namespace

std::string BrowserDocument(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string extension = pc::dos::UpperAscii(name.substr(dot + 1));
  return kBrowserDocuments.count(extension) ? "." + extension : "";
}

bool CopyCollection(const std::string& folder, const std::string& into, CopiedCollection& copied,
                    std::string& error) {
  return CopyCollection(folder, into, {collect::kLargestSiteFile, collect::kLargestSite}, copied, error);
}

bool CopyCollection(const std::string& folder, const std::string& into, const SiteCaps& caps,
                    CopiedCollection& copied, std::string& error) {
  Fd site_fd(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Fd folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (site_fd.fd < 0) {
    error = std::string("cannot write into the site's folder: ") +
            (errno == ELOOP || errno == ENOTDIR ? "it is a link or no folder" : std::strerror(errno));
    return false;
  }
  if (folder_fd.fd >= 0 && (Within(site_fd.fd, folder_fd.fd) || Within(folder_fd.fd, site_fd.fd))) {
    error = "the site's folder must lie outside the collection, and not hold it";
    return false;
  }
  SiteFolder site(site_fd.fd);
  bool ok = CopyInto(folder, site, caps, copied, error);
  if (!ok) site.RemoveWritten();
  return ok;
}

bool CopyArchive(collect::Archive archive, const std::string& into, const SiteCaps& caps, CopiedCollection& copied,
                 std::string& error) {
  Fd site_fd(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (site_fd.fd < 0) {
    error = std::string("cannot write into the site's folder: ") +
            (errno == ELOOP || errno == ENOTDIR ? "it is a link or no folder" : std::strerror(errno));
    return false;
  }
  SiteFolder site(site_fd.fd);
  std::string report;
  Opened opened{nullptr, {}, {}};
  opened.dos_names = OpenArchive(std::move(archive), report, &opened.made);
  copied.title = CollectionTitle();
  bool ok = CopyOpened(opened, site, caps, copied, error);
  if (!ok) site.RemoveWritten();
  return ok;
}

std::string CopiedJson(const CopiedCollection& copied) {
  return "{\"files\":" + JsonList(copied.files) + ",\"programs\":" + JsonList(copied.programs) +
         ",\"left_out\":" + JsonList(copied.left_out) +
         ",\"past_catalogue\":" + std::to_string(copied.past_catalogue) + ",\"bytes\":" + std::to_string(copied.bytes) +
         TitleJson(copied.title) + "}";
}

}  // namespace host
