// The archive's entries into memory, each checked before and while it is
// unpacked. The bytes read from the file are counted by our own read
// callback, so an entry's ratio is measured on what was really read for it,
// whatever its header says and wherever the format seeks.
#include "collect/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <variant>

#include "pc/escape_controls.h"

namespace collect {
namespace {

// Each read from the archive file asks for this many bytes, and Unpack adds one such block to an
// entry's packed count to cover bytes read ahead before the entry began.
constexpr size_t kReadBlock = 16 * 1024;
// DizText drops everything from the first of these bytes onwards.
constexpr char kEndOfFile = 0x1A;

// State shared by the three libarchive callbacks through the callback data pointer. The fd is not
// closed here; the caller closes it. bytes_read counts every byte read from the file, across all
// entries. The block is reused, so the buffer given to libarchive holds only the latest read.
struct Source {
  int fd;
  uint64_t bytes_read = 0;
  std::vector<char> block = std::vector<char>(kReadBlock);
};

// Retries a read cut short by a signal. A return of 0 tells libarchive the file has ended. Only
// bytes really read are added to bytes_read, which is what Unpack measures an entry's ratio
// against.
la_ssize_t ReadBlock(struct archive* a, void* data, const void** buffer) {
  auto* source = static_cast<Source*>(data);
  ssize_t n;
  do {
    n = read(source->fd, source->block.data(), source->block.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    archive_set_error(a, errno, "cannot read the archive");
    return -1;
  }
  source->bytes_read += static_cast<uint64_t>(n);
  *buffer = source->block.data();
  return n;
}

// Passes the seek straight to lseek. Seeks read nothing, so they leave bytes_read alone; only the
// reads that follow are counted.
la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  off_t at = lseek(static_cast<Source*>(data)->fd, offset, whence);
  return at < 0 ? ARCHIVE_FATAL : at;
}

// Nothing skipped where the file cannot seek: libarchive then reads past.
la_int64_t SkipOver(struct archive*, void* data, la_int64_t request) {
  // Asking for the current position first fails on a pipe or other unseekable fd. Returning 0 then
  // tells libarchive that nothing was skipped. Bytes skipped by lseek are never counted as read.
  int fd = static_cast<Source*>(data)->fd;
  off_t from = lseek(fd, 0, SEEK_CUR);
  if (from < 0 || lseek(fd, request, SEEK_CUR) < 0) return 0;
  return request;
}

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// The libarchive error text for the reader, with a fixed reason when it gives none.
std::string Said(struct archive* a) {
  const char* message = archive_error_string(a);
  return message ? message : "no reason given";
}

// Whole mebibytes are shown as such and anything else in bytes: 8388608 gives "8 MiB" and 1000
// gives "1000 bytes".
std::string Size(uint64_t bytes) {
  constexpr uint64_t kMiB = 1 << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// Both separator kinds count, so names written with backslashes are split and checked too.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The path with '/' between its parts and no empty or "." parts, or why the
// name is not kept.
std::variant<std::string, std::string> CleanPath(const std::string& path) {
  using Result = std::variant<std::string, std::string>;
  // Both alternatives are strings, so the index alone tells a cleaned path (0) from a reason (1).
  auto problem = [](std::string why) { return Result(std::in_place_index<1>, std::move(why)); };
  // Bytes 0x80 and up pass here because of the cast to uint8_t; only C0 controls and DEL are
  // refused.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<uint8_t>(c) < 32 || c == 0x7F; })) {
    return problem("has control characters in its name");
  }
  if (!path.empty() && IsSeparator(path[0])) return problem("has an absolute name");
  // A name such as "C:x" is refused even without a separator after the colon.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return problem("has a name with a drive");
  }
  std::string clean;
  // The loop runs to at == size so the part after the last separator is taken. For example,
  // "a//./b\c" gives the parts a, (empty), ., b, c and the result "a/b/c".
  for (size_t at = 0; at <= path.size();) {
    size_t end = std::find_if(path.begin() + at, path.end(), IsSeparator) - path.begin();
    std::string_view part = std::string_view(path).substr(at, end - at);
    // A ".." anywhere refuses the whole name, even where it would stay inside, as in "a/../b".
    if (part == "..") return problem("has a .. part in its name");
    if (!part.empty() && part != ".") clean += (clean.empty() ? "" : "/") + std::string(part);
    at = end + 1;
  }
  // Reached by an empty name or by one made only of separators and "." parts.
  if (clean.empty()) return problem("has no name");
  return Result(std::in_place_index<0>, clean);
}

std::optional<std::string> KindProblem(struct archive_entry* entry) {
  // A hard link is refused before its file type is looked at, whatever type it carries.
  if (archive_entry_hardlink(entry)) return "is a hard link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return std::nullopt;
    case AE_IFLNK: return "is a symbolic link";
    case AE_IFCHR:
    case AE_IFBLK: return "is a device";
    case AE_IFIFO: return "is a FIFO";
    case AE_IFSOCK: return "is a socket";
    default: return "is not a regular file";
  }
}

// A problem leaves out only this entry and reading goes on, while fatal ends the whole archive
// with no entries.
struct Unpacked {
  std::string bytes;
  std::optional<std::string> problem;  // the entry is left out
  std::optional<std::string> fatal;    // the archive is damaged
};

// Reads the current entry in 64 KiB pieces and checks every limit before a piece is kept. total is
// what the entries kept so far unpack to.
Unpacked Unpack(struct archive* a, Source& source, const ArchiveLimits& limits, uint64_t total) {
  Unpacked out;
  uint64_t read_before = source.bytes_read;
  std::vector<char> block(64 * 1024);
  for (;;) {
    la_ssize_t n = archive_read_data(a, block.data(), block.size());
    if (n == 0) return out;
    if (n == ARCHIVE_FATAL) {
      out.fatal = Said(a);
      return out;
    }
    if (n < 0) {
      out.problem = "cannot be unpacked: " + Said(a);
      return out;
    }
    // The size including this piece, so a limit is refused before anything past it is appended.
    uint64_t size = out.bytes.size() + static_cast<uint64_t>(n);
    if (size > limits.entry_bytes) {
      out.problem = "is larger than " + Size(limits.entry_bytes);
      return out;
    }
    if (total + size > limits.total_bytes) {
      out.problem = "would take what the archive unpacks to past " + Size(limits.total_bytes);
      return out;
    }
    // A block read ahead before the entry began may hold its first bytes.
    uint64_t packed = source.bytes_read - read_before + kReadBlock;
    // Testing size against the allowance first keeps the subtraction from wrapping.
    if (size > limits.ratio_allowance && size - limits.ratio_allowance > limits.ratio * packed) {
      out.problem = "unpacks to more than " + std::to_string(limits.ratio) + " times the bytes it was packed in";
      return out;
    }
    out.bytes.append(block.data(), static_cast<size_t>(n));
  }
}

// Compares only the last path part, uppercasing its characters against the uppercase name, so
// "file_id.diz" matches too.
bool IsFileIdDiz(const std::string& path) {
  constexpr std::string_view kName = "FILE_ID.DIZ";
  size_t slash = path.rfind('/');
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// Trailing spaces, tabs and line ends are cut, and text made only of these becomes empty.
std::string DizText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFile));
  size_t end = bytes.find_last_not_of(" \t\r\n");
  return std::string(bytes.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Picks the FILE_ID.DIZ with the fewest '/' in its path. Because the comparison is strict, the
// earliest one wins a tie.
std::optional<std::string> TitleOf(const std::vector<ArchiveEntry>& entries) {
  const ArchiveEntry* best = nullptr;
  auto depth = [](const ArchiveEntry& entry) { return std::count(entry.path.begin(), entry.path.end(), '/'); };
  for (const ArchiveEntry& entry : entries) {
    if (IsFileIdDiz(entry.path) && (!best || depth(entry) < depth(*best))) best = &entry;
  }
  if (!best) return std::nullopt;
  return DizText(best->bytes);
}

// Whether libarchive knew the file for an archive, by its format or its
// compression, before it failed: then the archive is damaged.
bool Recognised(struct archive* a) {
  // A format or filter set by libarchive means it took the file for an archive.
  return archive_format(a) != 0 || archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
}

// Returns an empty Reader if allocation failed. source must outlive the reader, since its address
// is the callback data.
Reader OpenReader(Source& source) {
  Reader a(archive_read_new(), archive_read_free);
  if (!a) return a;
  // Not mtree, which reads the files its lines name from the disk, nor raw;
  // only filters built in, none that starts an outside program.
  for (auto support : {archive_read_support_format_7zip, archive_read_support_format_ar,
                       archive_read_support_format_cab, archive_read_support_format_cpio,
                       archive_read_support_format_iso9660, archive_read_support_format_lha,
                       archive_read_support_format_rar, archive_read_support_format_rar5,
                       archive_read_support_format_tar, archive_read_support_format_xar,
                       archive_read_support_format_zip, archive_read_support_filter_bzip2,
                       archive_read_support_filter_compress, archive_read_support_filter_gzip,
                       archive_read_support_filter_lz4, archive_read_support_filter_lzip,
                       archive_read_support_filter_lzma, archive_read_support_filter_xz,
                       archive_read_support_filter_zstd}) {
    support(a.get());
  }
  archive_read_set_read_callback(a.get(), ReadBlock);
  archive_read_set_seek_callback(a.get(), SeekTo);
  archive_read_set_skip_callback(a.get(), SkipOver);
  archive_read_set_callback_data(a.get(), &source);
  return a;
}

// Falls back to the UTF-8 name and gives "" when libarchive has neither.
std::string EntryName(struct archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (!name) name = archive_entry_pathname_utf8(entry);
  return name ? name : "";
}

}  // namespace

// Checks a name by the same rules that ReadArchive applies to entry names.
std::optional<std::string> ArchiveNameProblem(const std::string& path) {
  auto clean = CleanPath(path);
  if (clean.index() == 1) return std::get<1>(clean);
  return std::nullopt;
}

// Reads each header in turn, leaves out entries for a recorded reason, and unpacks the rest into
// memory. The title is taken from the entries kept.
ArchiveRead ReadArchive(int fd, const ArchiveLimits& limits) {
  Source source{fd};
  Reader reader = OpenReader(source);
  if (!reader) return {std::nullopt, "cannot start reading archives (out of memory)"};
  struct archive* a = reader.get();
  if (archive_read_open1(a) != ARCHIVE_OK) {
    return {std::nullopt, (Recognised(a) ? "damaged archive: " : "not an archive that can be read: ") + Said(a)};
  }
  Archive archive;
  std::set<std::string> names;
  uint64_t total = 0;
  // Counts every header read, including directories and entries left out.
  for (size_t looked_at = 0;; ++looked_at) {
    struct archive_entry* entry = nullptr;
    int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FATAL || status == ARCHIVE_RETRY) {
      // Failing on the first header of a file libarchive never recognised means it is not an
      // archive; any later failure means the archive is damaged.
      return {std::nullopt, (looked_at == 0 && !Recognised(a) ? "not an archive that can be read: " : "damaged archive: ") +
                                Said(a)};
    }
    // Hitting the limit records one note with an empty name that covers all the remaining entries.
    if (looked_at == limits.entries) {
      archive.left_out.push_back({"", "the entries after the first " + std::to_string(limits.entries) +
                                          " (no more are looked at)"});
      break;
    }
    std::string raw_name = EntryName(entry);
    // Only this header is bad, so the next one is still tried.
    if (status == ARCHIVE_FAILED) {
      archive.left_out.push_back({pc::EscapeControls(raw_name), "has a header that cannot be read: " + Said(a)});
      continue;
    }
    // Directories are passed over without a note and take up no name.
    if (archive_entry_filetype(entry) == AE_IFDIR && !archive_entry_hardlink(entry)) continue;
    auto clean = CleanPath(raw_name);
    auto leave_out = [&](std::string reason) {
      archive.left_out.push_back({pc::EscapeControls(raw_name), std::move(reason)});
    };
    if (clean.index() == 1) {
      leave_out(std::get<1>(clean));
      continue;
    }
    std::string path = std::get<0>(clean);
    if (auto problem = KindProblem(entry)) {
      leave_out(*problem);
      continue;
    }
    if (archive_entry_is_encrypted(entry)) {
      leave_out("is encrypted");
      continue;
    }
    // A size in the header is refused early. Unpack checks the bytes really unpacked too, since
    // the header may have no size or a false one.
    if (archive_entry_size_is_set(entry) && static_cast<uint64_t>(archive_entry_size(entry)) > limits.entry_bytes) {
      leave_out("is larger than " + Size(limits.entry_bytes));
      continue;
    }
    // names holds only entries that were kept, so a name left out earlier does not block a later
    // entry with the same name.
    if (names.count(path)) {
      leave_out("has the name of an earlier entry");
      continue;
    }
    Unpacked unpacked = Unpack(a, source, limits, total);
    if (unpacked.fatal) return {std::nullopt, "damaged archive: " + *unpacked.fatal};
    if (unpacked.problem) {
      leave_out(*unpacked.problem);
      continue;
    }
    total += unpacked.bytes.size();
    names.insert(path);
    // Any of the three execute bits marks the entry as executable.
    bool executable = (archive_entry_perm(entry) & 0111) != 0;
    archive.entries.push_back({std::move(path), std::move(unpacked.bytes), executable});
  }
  archive.title = TitleOf(archive.entries);
  return {std::move(archive), ""};
}

ArchiveRead ReadArchiveFile(const std::string& path, const ArchiveLimits& limits) {
  // Not blocking on a FIFO named by mistake; the file itself is checked once open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, std::strerror(errno)};
  // fstat on the open fd checks the file that was actually opened, not the path looked up again.
  struct stat st {};
  ArchiveRead read;
  if (::fstat(fd, &st) != 0) {
    read.error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    read.error = "not a folder or an archive (an archive must be a regular file)";
  } else {
    read = ReadArchive(fd, limits);
  }
  ::close(fd);
  return read;
}

}  // namespace collect
