/*
 * Lists a folder and sorts each entry into a catalogue entry (Found) or a skip with its reason
 * (Skipped). ScanFolder takes the sorted names; Examine leaves out the tool's own files, hidden
 * names and anything that is not a regular file, and ExamineRegular chooses an examiner by
 * extension. ExamineOther looks for a module signature in files with an unknown extension, then
 * falls back on the execute bit. Reader wraps a file descriptor, and its error is sticky: after a
 * failure, later reads return nothing. Because of that, each examiner reads everything it needs
 * first and checks the error once.
 */
#include "tools/collect/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <variant>

#include "tools/collect/collect_lib.h"

namespace collect {
namespace {

namespace fs = std::filesystem;

// The module header runs through the four-byte signature at offset 1080.
constexpr size_t kModuleHeaderSize = 1084;
constexpr size_t kPaletteTailSize = 769;
constexpr size_t kSauceSize = 128;
constexpr size_t kFirstLineLimit = 4096;

using Outcome = std::variant<std::monostate, Found, Skipped>;  // monostate: the tool's own files

std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  // No dot gives an empty extension; "a.b.ans" gives "ANS".
  return dot == std::string::npos ? "" : UpperAscii(name.substr(dot + 1));
}

// A file opened for reading; `error` says why when it could not be.
class Reader {
 public:
  Reader(const fs::path& path, const struct stat& st) : size_(static_cast<uint64_t>(st.st_size)) {
    // The viewer refuses a file without any read bit, even to root.
    if ((st.st_mode & 0444) == 0) {
      error_ = "no read permission";
      return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const std::string& error() const { return error_; }
  uint64_t size() const { return size_; }

  // Up to `count` bytes from `offset`; fewer at the end of the file.
  std::string ReadAt(uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    // The loop stops on an error or a zero-byte read at end of file; an EINTR interruption is
    // retried.
    while (error_.empty() && got < count) {
      ssize_t n = ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // The buffer shrinks to the bytes actually read.
    bytes.resize(got);
    return bytes;
  }
  std::string Tail(size_t count) {
    // A file shorter than count is read from its start.
    uint64_t start = size_ > count ? size_ - count : 0;
    return ReadAt(start, count);
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string error_;
};

Skipped Unreadable(const std::string& name, const Reader& reader) {
  return {name, SkipReason::kUnreadable, "cannot be read: " + reader.error()};
}

Outcome ExaminePicture(const std::string& name, const fs::path& path, const struct stat& st) {
  Reader reader(path, st);
  std::string header = reader.ReadAt(0, 128);
  int marker = -1;
  // Files shorter than the tail are not read there, so marker stays -1.
  if (reader.size() >= kPaletteTailSize) {
    std::string byte = reader.ReadAt(reader.size() - kPaletteTailSize, 1);
    if (!byte.empty()) marker = static_cast<uint8_t>(byte[0]);
  }
  // This single check covers the open and both reads.
  if (!reader.error().empty()) return Unreadable(name, reader);
  if (auto problem = PcxProblem(header, reader.size(), marker)) {
    return Skipped{name, SkipReason::kOtherPcx, *problem + "; the viewer shows only 320x200 256-colour pictures"};
  }
  return Found{name, Kind::kPicture, "320x200 picture", "", std::nullopt};
}

// The first line with something on it, for text files without a SAUCE record.
std::string FirstLine(const std::string& head) {
  size_t end = head.find('\x1a');
  // Only text before the first 0x1A counts; with none, npos keeps the whole head.
  std::string_view text = std::string_view(head).substr(0, end);
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find_first_of("\r\n", start);
    std::string_view line = text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      line = line.substr(first);
      // Leading and trailing blanks are trimmed: "  \r\n  Hi  \n" gives "Hi".
      return std::string(line.substr(0, line.find_last_not_of(" \t") + 1));
    }
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return "";
}

Outcome ExaminePage(const std::string& name, const fs::path& path, const struct stat& st, bool ansi) {
  Reader reader(path, st);
  std::optional<std::string> description = SauceDescription(reader.Tail(kSauceSize));
  // A SAUCE description comes first; only non-ANSI pages fall back to their first non-blank line.
  if (!description && !ansi) {
    std::string line = CatalogueText(FirstLine(reader.ReadAt(0, kFirstLineLimit)));
    if (!line.empty()) description = line;
  }
  if (!reader.error().empty()) return Unreadable(name, reader);
  // Without a description the entry reads "ANSI page" or "Text page".
  return Found{name, Kind::kAnsiPage, description.value_or(ansi ? "ANSI page" : "Text page"), "", std::nullopt};
}

Outcome ExamineModule(const std::string& name, Reader& reader) {
  std::string header = reader.ReadAt(0, kModuleHeaderSize);
  if (!reader.error().empty()) return Unreadable(name, reader);
  if (auto problem = ModuleProblem(header, reader.size())) {
    return Skipped{name, SkipReason::kUnusableModule, *problem + "; the player would refuse it"};
  }
  return Found{name, Kind::kModule, "", SongTitle(header), std::nullopt};
}

// No extension the tool knows: a module by its signature, or a program.
Outcome ExamineOther(const std::string& name, const fs::path& path, const struct stat& st) {
  Reader reader(path, st);
  // A file shorter than the module header cannot carry the signature and goes straight to the
  // program check.
  if (reader.error().empty() && reader.size() >= kModuleHeaderSize) {
    std::string header = reader.ReadAt(0, kModuleHeaderSize);
    if (header.size() == kModuleHeaderSize && IsFourChannelSignature(header.substr(1080, 4))) {
      return ExamineModule(name, reader);
    }
  }
  // The execute bit is tested before the read error, so an executable that cannot be read is still
  // listed as a program.
  if (st.st_mode & 0111) return Found{name, Kind::kProgram, "Program", "", std::nullopt};
  if (!reader.error().empty()) return Unreadable(name, reader);
  return Skipped{name, SkipReason::kUnsupported, "not a picture, page, program or module"};
}

Outcome ExamineRegular(const std::string& name, const fs::path& path, const struct stat& st) {
  std::string ext = Extension(name);
  if (ext == "PCX") return ExaminePicture(name, path, st);
  if (ext == "ANS") return ExaminePage(name, path, st, true);
  if (ext == "TXT" || ext == "ASC" || ext == "NFO" || ext == "DIZ") return ExaminePage(name, path, st, false);
  if (ext == "MOD") {
    Reader reader(path, st);
    return ExamineModule(name, reader);
  }
  return ExamineOther(name, path, st);
}

Outcome Examine(const fs::path& folder, const std::string& name) {
  std::string upper = UpperAscii(name);
  // The catalogue and playlist files give monostate, so they are neither found nor skipped.
  if (upper == UpperAscii(kCatalogueFile) || upper == UpperAscii(kPlaylistFile)) return std::monostate{};
  // Names from a directory listing are never empty, so name[0] exists.
  if (name[0] == '.') return Skipped{name, SkipReason::kHidden, "hidden"};
  fs::path path = folder / name;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Skipped{name, SkipReason::kUnreadable, std::string("cannot be read: ") + std::strerror(errno)};
  }
  if (S_ISDIR(st.st_mode)) return Skipped{name, SkipReason::kNotAFile, "a folder"};
  if (!S_ISREG(st.st_mode)) return Skipped{name, SkipReason::kNotAFile, "not a regular file"};
  Outcome outcome = ExamineRegular(name, path, st);
  // Only found entries get a name problem noted.
  if (auto* found = std::get_if<Found>(&outcome)) found->name_problem = NameProblem(name);
  return outcome;
}

std::vector<std::string> FolderNames(const fs::path& folder, std::string& error) {
  std::vector<std::string> names;
  std::error_code ec;
  // Listing stops at the first error; the names gathered so far are kept and the error is
  // reported.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) error = ec.message();
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

}  // namespace

ScanResult ScanFolder(const fs::path& folder, const Progress& progress) {
  ScanResult result;
  result.all_names = FolderNames(folder, result.error);
  size_t done = 0;
  for (const std::string& name : result.all_names) {
    Outcome outcome = Examine(folder, name);
    if (auto* found = std::get_if<Found>(&outcome)) result.found.push_back(std::move(*found));
    if (auto* skipped = std::get_if<Skipped>(&outcome)) result.skipped.push_back(std::move(*skipped));
    // Progress is reported after each name, as done out of the total count.
    if (progress) progress(++done, result.all_names.size());
  }
  return result;
}

}  // namespace collect
