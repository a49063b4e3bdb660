/*
 * Resolves DOS file names below one current host folder and reads files from it or from memory. A
 * single function-local Directory holds the folder descriptor, the DOS-name aliases and the memory
 * and made files. A name is resolved part by part, each part tried exactly, then at the top level
 * as an alias, then by a case-insensitive scan. File opens a memory file before a host one.
 * TextFile reads through File with a large buffer and applies the DOS line-end and Ctrl-Z rules on
 * top of Peek and Advance.
 */
#include "pc/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <strings.h>

#include "pc/beneath.h"
#include "pc/dos_names.h"

namespace pc::dos {
namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr int kDiskReadError = 100;
constexpr int kAccessDenied = 5;

// Copying is deleted because the object owns the folder descriptor, which CloseFolder releases and
// resets to AT_FDCWD.
struct Directory {
  std::string folder;                          // "": the process's own
  int fd = AT_FDCWD;                           // every file is opened below it
  std::map<std::string, std::string> aliases;  // upper-case DOS name -> host name
  std::map<std::string, std::shared_ptr<const std::string>> memory_files;  // by upper-case DOS name
  std::map<std::string, std::function<std::string()>> made_files;           // not yet opened
  bool memory_only = false;                                                 // UseMemoryOnly

  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() { CloseFolder(); }
  void CloseFolder() {
    if (fd >= 0) ::close(fd);
    fd = AT_FDCWD;
  }
};

FileError last_file_error;
std::function<void(std::string_view)> open_waiter;  // SetOpenWaiter

Directory& Current() {
  static Directory directory;
  return directory;
}

std::string Joined(const std::string& dir, const std::string& part) { return dir.empty() ? part : dir + "/" + part; }

// A DOS name ends at its first blank.
std::string_view DosPart(std::string_view dos_name) { return dos_name.substr(0, dos_name.find(' ')); }

// Present below the current directory, links that lead out of it not counted.
bool Exists(const std::string& relative) {
  int fd = beneath::Open(Current().fd, relative, beneath::kLookOnly);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The entry of `dir` (relative to the current directory) whose name matches
// `part` regardless of case; in the current directory itself, an alias
// counts too.
bool FindInDirectory(const std::string& dir, const std::string& part, bool top, std::string& found) {
  // Lookup order is the exact name, then at the top level an alias, then a readdir scan. Every
  // candidate must also pass Exists, and when several entries differ only in case, the first one
  // readdir yields wins.
  std::string exact = Joined(dir, part);
  if (Exists(exact)) {
    found = exact;
    return true;
  }
  if (top) {
    auto alias = Current().aliases.find(UpperAscii(part));
    if (alias != Current().aliases.end() && Exists(Joined(dir, alias->second))) {
      found = Joined(dir, alias->second);
      return true;
    }
  }
  int dir_fd = beneath::Open(Current().fd, dir, O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0) return false;
  DIR* d = ::fdopendir(dir_fd);
  if (!d) {
    ::close(dir_fd);
    return false;
  }
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, part.c_str()) == 0 && Exists(Joined(dir, e->d_name))) {
      found = Joined(dir, e->d_name);
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

// The path of a DOS name relative to the current directory.
int ResolveRelative(std::string_view dos_name, std::string& relative) {
  std::string_view name = DosPart(dos_name);
  // An empty name, or a memory-only directory, finds nothing on the host: file not found (2).
  if (name.empty() || Current().memory_only) return 2;
  // Only the current directory's tree is a drive here: no drive letters.
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) return 3;
  std::string dir;
  bool top = true;
  int depth = 0;  // folders below the current one: ".." never leads above it
  size_t start = 0;
  for (;;) {
    size_t sep = name.find_first_of("\\/", start);
    bool last = sep == std::string_view::npos;
    std::string part(name.substr(start, last ? std::string_view::npos : sep - start));
    // An empty part (a leading or doubled separator) and "." stay where they are.
    if (part == "..") depth -= 1;
    if (!part.empty() && part != "." && part != "..") depth += 1;
    // SUB\..\..\X reaches depth 1, then 0, then -1, and returns 3 before the third part is looked
    // up.
    if (depth < 0) return 3;
    if (!part.empty()) {
      std::string found;
      if (!FindInDirectory(dir, part, top, found)) {
        relative = Joined(dir, part);
        // A missing last part is file not found (2) and a missing folder is path not found (3).
        // relative still gets the joined path: DATA\NEW.TXT, with the folder stored as data, gives
        // data/NEW.TXT and 2.
        return last ? 2 : 3;
      }
      dir = found;
      top = false;
    }
    if (last) break;
    start = sep + 1;
  }
  if (top) return 2;
  relative = dir;
  return 0;
}

// Host errno values become DOS errors: 2 not found, 3 path not found, 4 too many open files, and 5
// access denied for everything else.
int ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case EXDEV:  // a link out of the folder: as if it were not there
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

void UseFolder(const std::string& folder, const std::map<std::string, std::string>& dos_names) {
  Directory& current = Current();
  current.folder = folder.empty() ? "" : std::filesystem::absolute(folder).lexically_normal().string();
  current.CloseFolder();
  // The folder the user named, links and all; nothing below it leads out.
  if (!folder.empty()) current.fd = ::open(current.folder.c_str(), beneath::kLookOnly | O_DIRECTORY | O_CLOEXEC);
  current.aliases.clear();
  current.memory_only = false;
  // The map is turned around, DOS name to host name; if two host names share a DOS name, the later
  // one in the map's order wins. Memory and made files are kept.
  for (const auto& [host_name, dos_name] : dos_names) current.aliases[dos_name] = host_name;
}

void UseMemoryOnly() {
  // Resetting first drops every memory file, so memory files must be put after this call.
  ResetCurrentDirectory();
  Current().memory_only = true;
}

void PutMemoryFile(std::string_view dos_name, std::string bytes) {
  Current().memory_files[UpperAscii(DosPart(dos_name))] = std::make_shared<const std::string>(std::move(bytes));
}

void PutMadeFile(std::string_view dos_name, std::function<std::string()> make) {
  Current().made_files[UpperAscii(DosPart(dos_name))] = std::move(make);
}

void ResetCurrentDirectory() {
  Directory& current = Current();
  current.CloseFolder();
  current.folder.clear();
  current.aliases.clear();
  current.memory_files.clear();
  current.made_files.clear();
  current.memory_only = false;
  last_file_error = {};
}

int CurrentFolderFd() { return Current().fd; }

const std::string& CurrentFolder() { return Current().folder; }

int ResolveName(std::string_view dos_name, std::string& host_path) {
  std::string relative;
  int err = ResolveRelative(dos_name, relative);
  host_path = Joined(Current().folder, relative);
  return err;
}

int OpenProgram(std::string_view dos_name, std::string& relative) {
  if (int err = ResolveRelative(dos_name, relative)) return -err;
  struct stat st;
  int fd = beneath::OpenRegular(Current().fd, relative, O_RDONLY, st);
  if (fd < 0) return -(fd == -beneath::kNotRegular ? kAccessDenied : ErrorFromErrno(-fd));
  // Any one execute bit suffices: mode 0644 gives -5, while 0744 opens.
  if ((st.st_mode & 0111) == 0) {
    ::close(fd);
    return -kAccessDenied;
  }
  return fd;
}

const FileError& LastFileError() { return last_file_error; }

std::string DosErrorText(int error) {
  switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case kDiskReadError: return "disk read error";
    default: return "DOS error " + std::to_string(error);
  }
}

File::~File() { Close(); }

void SetOpenWaiter(std::function<void(std::string_view dos_name)> wait) { open_waiter = std::move(wait); }

int File::Open(std::string_view name, OpenMode mode) {
  // The waiter runs before every open, memory files included, with the name cut at its first
  // blank.
  if (open_waiter) open_waiter(DosPart(name));
  int error = OpenFile(name, mode);
  // Only failures are recorded, so a later success leaves the previous failure in place until
  // ResetCurrentDirectory.
  if (error != 0) last_file_error = {std::string(DosPart(name)), error};
  return error;
}

int File::OpenFile(std::string_view name, OpenMode mode) {
  Close();
  std::string key = UpperAscii(DosPart(name));
  if (auto made = Current().made_files.find(key); made != Current().made_files.end()) {
    // The maker runs on the first open only; its bytes then stay as a memory file that later opens
    // reuse.
    PutMemoryFile(key, made->second());
    Current().made_files.erase(key);
  }
  auto memory = Current().memory_files.find(key);
  if (memory != Current().memory_files.end()) {
    // Memory files are read-only: a write or read-write open gets access denied (5).
    if (mode != OpenMode::kReadOnly) return kAccessDenied;
    memory_ = memory->second;
    position_ = 0;
    return 0;
  }
  std::string relative;
  // A missing file already fails here with 2, before any open is tried.
  if (int err = ResolveRelative(name, relative)) return err;
  int flags = mode == OpenMode::kReadOnly ? O_RDONLY : mode == OpenMode::kWriteOnly ? O_WRONLY : O_RDWR;
  struct stat st;
  int fd = beneath::OpenRegular(Current().fd, relative, flags, st);
  // Only regular files: a folder, FIFO, socket or device is no file to DOS.
  if (fd == -beneath::kNotRegular) return kAccessDenied;
  if (fd < 0) return ErrorFromErrno(-fd);
  // DOS knows read-only files, not owners: no write bit means read-only for
  // everybody, root included.
  if ((mode != OpenMode::kWriteOnly && (st.st_mode & 0444) == 0) ||
      (mode != OpenMode::kReadOnly && (st.st_mode & 0222) == 0)) {
    ::close(fd);
    // For example, kReadWrite on a 0444 file needs a write bit and is refused.
    return kAccessDenied;
  }
  fd_ = fd;
  return 0;
}

int File::Read(void* dest, size_t count, size_t& delivered) {
  delivered = 0;
  if (memory_) {
    // A Seek may leave position_ past the end; the clamp then makes left 0, so size 10 at position
    // 12 reads nothing.
    size_t left = memory_->size() - static_cast<size_t>(std::min<uint64_t>(position_, memory_->size()));
    delivered = std::min(count, left);
    if (delivered > 0) std::memcpy(dest, memory_->data() + position_, delivered);
    position_ += delivered;
    return 0;
  }
  if (fd_ < 0) return 6;
  auto* out = static_cast<uint8_t*>(dest);
  // Short reads are joined and EINTR is retried, so fewer than count bytes means the end of the
  // file was reached.
  while (delivered < count) {
    ssize_t n = ::read(fd_, out + delivered, count - delivered);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EISDIR ? 5 : kDiskReadError;
    }
    if (n == 0) break;
    delivered += static_cast<size_t>(n);
  }
  return 0;
}

int File::Seek(uint64_t position) {
  if (memory_) {
    position_ = position;
    return 0;
  }
  if (fd_ < 0) return 6;
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 25;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? 25 : 0;
}

int File::Size(uint64_t& size) {
  if (memory_) {
    size = memory_->size();
    return 0;
  }
  if (fd_ < 0) return 6;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return kDiskReadError;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int File::Close() {
  if (memory_) {
    // Only this handle's reference goes; the bytes stay in the directory for later opens.
    memory_.reset();
    return 0;
  }
  if (fd_ < 0) return 6;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : 5;
}

int TextFile::Open(std::string_view name, LineEnds line_ends) {
  filled_ = index_ = 0;
  at_end_ = false;
  line_ends_ = line_ends;
  after_cr_ = false;
  error_ = file_.Open(name, OpenMode::kReadOnly);
  return error_;
}

int TextFile::Peek() {
  if (index_ < filled_) return buffer_[index_];
  if (at_end_ || !file_.IsOpen()) return -1;
  size_t n = 0;
  // A read error is kept in error_ and ends the file, so later calls, which clear error_ first,
  // see only the end.
  if (int err = file_.Read(buffer_.data(), buffer_.size(), n)) {
    error_ = err;
    at_end_ = true;
    return -1;
  }
  filled_ = n;
  index_ = 0;
  if (n == 0) {
    at_end_ = true;
    return -1;
  }
  return buffer_[0];
}

void TextFile::Advance() {
  // This is a no-op once the buffer is drained, so callers Peek before each Advance to refill it.
  if (index_ < filled_) after_cr_ = buffer_[index_++] == '\r';
}

bool TextFile::IsLineEnd(int c) const {
  // Under kDosOrLf, the LF in "A\r\nB" is not a line end because a CR came just before it, while
  // the LF in "A\nB" is.
  return c == '\r' || (c == '\n' && line_ends_ == LineEnds::kDosOrLf && !after_cr_);
}

bool TextFile::Eof() {
  error_ = 0;
  int c = Peek();
  // Ctrl-Z is never consumed, so once it is reached, every later Eof, Eoln, ReadChar and ReadLn
  // sees it again.
  return c < 0 || c == kCtrlZ;
}

bool TextFile::Eoln() {
  error_ = 0;
  int c = Peek();
  return c < 0 || c == kCtrlZ || IsLineEnd(c);
}

std::string TextFile::ReadString(size_t capacity) {
  error_ = 0;
  std::string s;
  while (s.size() < capacity) {
    int c = Peek();
    // capacity bounds the count, so a longer line is left partly unread for the next call; the
    // line end itself is never consumed.
    if (c < 0 || c == kCtrlZ || IsLineEnd(c)) break;
    s += static_cast<char>(c);
    Advance();
  }
  return s;
}

uint8_t TextFile::ReadChar() {
  error_ = 0;
  int c = Peek();
  if (c < 0 || c == kCtrlZ) return kCtrlZ;
  Advance();
  return static_cast<uint8_t>(c);
}

size_t TextFile::NextStop() const {
  const uint8_t* start = buffer_.data() + index_;
  size_t stop = filled_;
  for (uint8_t c : {uint8_t{'\r'}, uint8_t{'\n'}, kCtrlZ}) {
    // Each hit narrows the search for the next byte, so stop ends at the earliest of the three, or
    // at filled_ when none is present; for "abc\r\n" from index 0 it is 3.
    auto* found = static_cast<const uint8_t*>(std::memchr(start, c, stop - index_));
    if (found) stop = static_cast<size_t>(found - buffer_.data());
  }
  return stop;
}

void TextFile::ReadLn() {
  error_ = 0;
  for (;;) {
    int c = Peek();
    if (c < 0 || c == kCtrlZ) return;
    // The bytes up to the next possible line end are passed over at once.
    if (size_t stop = NextStop(); stop > index_) {
      index_ = stop;
      after_cr_ = false;
      continue;
    }
    // Under kDos an LF here is no line end and is consumed as an ordinary byte; a CR, or a lone LF
    // under kDosOrLf, ends the loop.
    bool line_end = IsLineEnd(c);
    Advance();
    if (line_end) break;
  }
  // Peek may refill the buffer, so a CR at the end of one read and its LF at the start of the next
  // still count as one line end.
  if (after_cr_ && Peek() == '\n') Advance();
}

int TextFile::Close() {
  error_ = file_.Close();
  return error_;
}

int ReadWholeFile(std::string_view name, std::vector<uint8_t>& bytes) {
  File f;
  if (int err = f.Open(name, OpenMode::kReadOnly)) return err;
  uint64_t size = 0;
  if (int err = f.Size(size)) return err;
  if (size > SIZE_MAX) return kDiskReadError;
  bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (int err = f.Read(bytes.data(), size, got)) return err;
  // The vector is trimmed to what was read, in case the file shrank after Size.
  bytes.resize(got);
  return f.Close();
}

}  // namespace pc::dos
