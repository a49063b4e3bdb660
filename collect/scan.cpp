/*
 * Decides for each file of a folder, or each file held in memory from an archive, whether the
 * viewer can use it and as what, producing a Found or a Skipped with its reason. A Reader hides
 * whether bytes come from a descriptor opened below the folder or from memory. Examine and
 * ExamineHeld feed it to ExamineRegular, which picks a picture, page, art, module or other
 * examiner by the cleaned extension. Reads record their first failure in the Reader, so most
 * examiners read first and turn a recorded error into a kUnreadable skip afterwards. ScanFolder
 * and ScanHeldFiles sort names with NameBefore and gather the outcomes, leaving the catalogue and
 * playlist files out of both lists.
 */
#include "collect/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <variant>

#include "art/piece.h"
#include "art/sauce.h"
#include "formats/mod.h"
#include "formats/pcx.h"
#include "pc/beneath.h"
#include "collect/collect_lib.h"
#include "collect/folder_fd.h"
#include "collect/picture_convert.h"

namespace collect {
namespace {

namespace fs = std::filesystem;

constexpr size_t kModuleHeaderSize = formats::mod::kHeaderBytes;
constexpr size_t kPaletteTailSize = formats::pcx::kPaletteTailBytes;
constexpr size_t kSauceSize = 128;
// How far into a text file its first line is looked for.
constexpr size_t kFirstLineLimit = 4096;
// One MiB of a picture is handed to the header checker.
constexpr size_t kHeaderCheckBytes = 1 << 20;

using Outcome = std::variant<std::monostate, Found, Skipped>;  // monostate: the tool's own files

// From the same cleaned name as the file's alias, so that the kind the list
// gives and the name it shows always agree; an archive's file by its own name.
std::string Extension(const std::string& path) {
  // rfind gives npos for a bare name and npos + 1 wraps to 0, so the whole name is used;
  // "art/song.mod" gives "MOD", and a name without a dot gives "".
  std::string cleaned = pc::dos::CleanedName(path.substr(path.rfind('/') + 1));
  size_t dot = cleaned.rfind('.');
  return dot == std::string::npos ? "" : UpperAscii(cleaned.substr(dot + 1));
}

// A file opened for reading, or held in memory; `error` says why when it
// could not be read.
class Reader {
 public:
  // Takes ownership of `fd`, which the destructor closes. A recorded error_ stops every later
  // pread, so a file with no read bit yields only empty reads, and each examiner's error check
  // turns it into a kUnreadable skip.
  Reader(int fd, const struct stat& st) : fd_(fd), size_(static_cast<uint64_t>(st.st_size)) {
    // The viewer refuses a file without any read bit, even to root.
    if ((st.st_mode & 0444) == 0) error_ = "no read permission";
  }
  explicit Reader(std::string_view held) : size_(held.size()), held_(held) {}
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const std::string& error() const { return error_; }
  uint64_t size() const { return size_; }

  // Up to `count` bytes from `offset`; fewer at the end of the file.
  std::string ReadAt(uint64_t offset, size_t count) {
    // Held bytes: the offset is clamped to the size, so a read past the end gives an empty string
    // rather than throwing from substr.
    if (fd_ < 0) return std::string(held_.substr(std::min<uint64_t>(offset, size_), count));
    std::string bytes(count, '\0');
    size_t got = 0;
    // The loop ends at end of file (pread returns 0) with fewer bytes than asked, or at the first
    // error, which stays in error_ for the caller to see.
    while (error_.empty() && got < count) {
      ssize_t n = ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  std::string Tail(size_t count) {
    // The last `count` bytes, or the whole file when it is shorter: with size 100 and count 128
    // the read starts at 0.
    uint64_t start = size_ > count ? size_ - count : 0;
    return ReadAt(start, count);
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string_view held_;
  std::string error_;
};

Skipped Unreadable(const std::string& name, const Reader& reader) {
  return {name, SkipReason::kUnreadable, "cannot be read: " + reader.error()};
}

Outcome ExaminePicture(const std::string& name, Reader& reader) {
  std::string header = reader.ReadAt(0, formats::pcx::kHeaderBytes);
  // Stays -1 when the file is too short to hold a palette tail, and PcxProblem gets it as no
  // marker.
  int marker = -1;
  if (reader.size() >= kPaletteTailSize) {
    std::string byte = reader.ReadAt(reader.size() - kPaletteTailSize, 1);
    if (!byte.empty()) marker = static_cast<uint8_t>(byte[0]);
  }
  if (!reader.error().empty()) return Unreadable(name, reader);
  // PcxProblem finding nothing means a screen picture, listed without conversion; anything else is
  // a picture to convert or a file to skip.
  if (auto problem = PcxProblem(header, reader.size(), marker)) {
    // Decoded only when converted: listing stays quick.
    std::optional<std::string> kind = PictureKindOf(header);
    if (!kind) return Skipped{name, SkipReason::kUndecodable, "not a PCX, GIF, PNG, JPEG or BMP picture"};
    // For a PCX the convert note is PcxProblem's own reason; for the other kinds it names the
    // kind, such as "GIF picture".
    std::string what = *kind == "PCX" ? *problem : *kind + " picture";
    if (!ConvertsPictures()) return Skipped{name, SkipReason::kNotConverted, what + "; shown only by the desktop viewer"};
    // The decoder's header read, no pixels. Judged only on the whole file:
    // a header may lie further in than what is read (a JPEG's after its EXIF).
    std::string head = reader.ReadAt(0, kHeaderCheckBytes);
    std::optional<std::string> bad = PictureHeaderProblem(head, *kind);
    // A complaint counts only when the 1 MiB read held the whole file without error; a larger file
    // is listed and left for the converter to judge.
    if (bad && head.size() == reader.size() && reader.error().empty()) {
      return Skipped{name, SkipReason::kUndecodable, "not a picture that can be decoded (" + *bad + ")"};
    }
    return Found{name, Kind::kPicture, *kind + " picture", "", std::nullopt, what};
  }
  return Found{name, Kind::kPicture, "320x200 picture", "", std::nullopt, std::nullopt};
}

// The first line with something on it (with `letters`, the first with a
// letter: an .NFO opens with its group's logo), for text files without a
// SAUCE record.
std::string FirstLine(const std::string& head, bool letters) {
  // Text stops at the first Ctrl-Z; npos keeps all of it.
  size_t end = head.find('\x1a');
  std::string_view text = std::string_view(head).substr(0, end);
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find_first_of("\r\n", start);
    std::string_view line = text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
    size_t first = line.find_first_not_of(" \t");
    bool has_letter = std::any_of(line.begin(), line.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    // With letters, "  ~~~\r\n  Hello  " skips the logo line and gives "Hello"; without, it gives
    // "~~~". Both trim spaces and tabs at each end.
    if (first != std::string_view::npos && (!letters || has_letter)) {
      line = line.substr(first);
      return std::string(line.substr(0, line.find_last_not_of(" \t") + 1));
    }
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return "";
}

Outcome ExaminePage(const std::string& name, Reader& reader, bool ansi) {
  // A SAUCE record is looked for in the last 128 bytes; its description wins over any first line.
  std::string tail = reader.Tail(kSauceSize);
  std::optional<std::string> description = SauceDescription(tail);
  // ANSI pages without SAUCE keep the fixed "ANSI page" description; only plain text files are
  // described by their first line, and for .NFO by the first line with a letter.
  if (!description && !ansi) {
    std::string line = CatalogueText(FirstLine(reader.ReadAt(0, kFirstLineLimit), Extension(name) == "NFO"));
    if (!line.empty()) description = line;
  }
  // Checked once after both reads, since the Reader keeps its first error.
  if (!reader.error().empty()) return Unreadable(name, reader);
  return Found{name, Kind::kAnsiPage, description.value_or(ansi ? "ANSI page" : "Text page"), "", std::nullopt,
               std::nullopt, !ansi, SauceNonBlink(tail)};
}

// Text-mode art: a page when its format's decoder makes a piece of it,
// described by its SAUCE title.
Outcome ExamineArt(const std::string& name, Reader& reader, art::Format format) {
  std::string what = "not a piece of " + std::string(art::FormatName(format)) + " art";
  // Refused before the next step reads the whole file into one string.
  if (reader.size() > art::kMaxFileBytes) return Skipped{name, SkipReason::kUnsupported, what + ": too large"};
  std::string bytes = reader.ReadAt(0, static_cast<size_t>(reader.size()));
  if (!reader.error().empty()) return Unreadable(name, reader);
  art::Decoded decoded = art::Decode(format, bytes);
  if (!decoded.piece) return Skipped{name, SkipReason::kUnsupported, what + ": " + decoded.problem};
  // SAUCE is looked for in the last 128 bytes, or in the whole file when it is shorter, so substr
  // never starts past the end.
  std::optional<std::string> description = SauceDescription(bytes.substr(bytes.size() - std::min(bytes.size(), kSauceSize)));
  Found found{name, Kind::kAnsiPage, description.value_or(std::string(art::FormatName(format)) + " art"), "",
              std::nullopt, std::nullopt};
  const std::string& font = decoded.piece->font_name;
  // A font the art names but art::FontCellOfName does not know still gives a page, with a note for
  // --verbose.
  if (!font.empty() && !art::FontCellOfName(font)) {
    found.note = "its font \"" + CatalogueText(font) + "\" is not known here; drawn with the VGA font";
  }
  return found;
}

Outcome ExamineModule(const std::string& name, Reader& reader) {
  std::string header = reader.ReadAt(0, kModuleHeaderSize);
  if (!reader.error().empty()) return Unreadable(name, reader);
  if (auto problem = ModuleProblem(header, reader.size())) {
    return Skipped{name, SkipReason::kUnusableModule, *problem};
  }
  return Found{name, Kind::kModule, "", SongTitle(header), std::nullopt, std::nullopt};
}

bool HasModuleSignature(Reader& reader) {
  // A file shorter than a module header, or one already failing to read, is not a module; any read
  // failure here stays in the Reader for the caller.
  if (!reader.error().empty() || reader.size() < kModuleHeaderSize) return false;
  std::string header = reader.ReadAt(0, kModuleHeaderSize);
  return header.size() == kModuleHeaderSize &&
         IsFourChannelSignature(header.substr(formats::mod::kTagOffset, formats::mod::kTagBytes));
}

// No extension the tool knows: a module by its signature, or a program.
Outcome ExamineOther(const std::string& name, Reader& reader, const struct stat& st) {
  // The signature test comes before the execute bits, so a module marked executable is still a
  // module.
  if (HasModuleSignature(reader)) return ExamineModule(name, reader);
  // Any of the owner, group or other execute bits makes it a program, which needs no read.
  if (st.st_mode & 0111) return Found{name, Kind::kProgram, "Program", "", std::nullopt, std::nullopt};
  if (!reader.error().empty()) return Unreadable(name, reader);
  return Skipped{name, SkipReason::kUnsupported, "not a picture, page, program or module"};
}

Outcome ExamineRegular(const std::string& name, Reader& reader, const struct stat& st) {
  std::string ext = Extension(name);
  // The same extensions that aliases never make up.
  if (!pc::dos::IsKindExtension(ext)) return ExamineOther(name, reader, st);
  if (ext == "PCX" || ext == "GIF" || ext == "PNG" || ext == "JPG" || ext == "JPEG" || ext == "BMP")
    return ExaminePicture(name, reader);
  if (ext == "ANS") return ExaminePage(name, reader, true);
  // A .BIN is as often a module under another name: its signature says so.
  if (std::optional<art::Format> format = art::FormatOfName("." + ext)) {
    // A .BIN with a four-channel module signature is examined as a module; every other .BIN goes
    // to the BIN art decoder.
    return *format == art::Format::kBin && HasModuleSignature(reader) ? ExamineModule(name, reader)
                                                                     : ExamineArt(name, reader, *format);
  }
  if (ext == "TXT" || ext == "ASC" || ext == "NFO" || ext == "DIZ") return ExaminePage(name, reader, false);
  if (ext == "MOD") return ExamineModule(name, reader);
  return ExamineOther(name, reader, st);
}

bool IsOwnList(const std::string& name) {
  std::string upper = UpperAscii(name);
  return upper == UpperAscii(kCatalogueFile) || upper == UpperAscii(kPlaylistFile);
}

Outcome Examine(const FolderFd& folder, const std::string& name) {
  // The tool's own lists are neither found nor skipped: the monostate outcome adds nothing to
  // either list.
  if (IsOwnList(name)) return std::monostate{};
  if (name[0] == '.') return Skipped{name, SkipReason::kHidden, "hidden"};
  struct stat st = {};
  int fd = folder.OpenRegular(name, st);
  // The errno comes back negated; a link out of the folder is reported before the not-a-file case,
  // and every other failure is unreadable.
  if (pc::beneath::LeadsOut(-fd)) return Skipped{name, SkipReason::kOutside, OpenProblem(-fd, st)};
  if (fd == -pc::beneath::kNotRegular) return Skipped{name, SkipReason::kNotAFile, OpenProblem(-fd, st)};
  if (fd < 0) return Skipped{name, SkipReason::kUnreadable, "cannot be read: " + OpenProblem(-fd, st)};
  // The Reader now owns fd and closes it when this call returns.
  Reader reader(fd, st);
  Outcome outcome = ExamineRegular(name, reader, st);
  // Only a file that was found gets its name checked; a skipped file already has its reason.
  if (auto* found = std::get_if<Found>(&outcome)) found->name_problem = NameProblem(name);
  return outcome;
}

// A held file has no mode of its own but the one its archive gave it; a DOS
// program is known by its extension too.
Outcome ExamineHeld(const HeldFile& file) {
  if (IsOwnList(file.name)) return std::monostate{};
  // A held path is hidden when any of its folders or its own name starts with a dot, such as
  // "sub/.cache/x.pcx".
  if (file.name[0] == '.' || file.name.find("/.") != std::string::npos) {
    return Skipped{file.name, SkipReason::kHidden, "hidden"};
  }
  std::string ext = Extension(file.name);
  bool program = file.executable || ext == "EXE" || ext == "COM" || ext == "BAT";
  struct stat st = {};
  // A made-up mode: 0755 for programs so that ExamineOther finds them, 0644 otherwise, so the
  // read-permission check always passes.
  st.st_mode = S_IFREG | (program ? 0755 : 0644);
  st.st_size = static_cast<off_t>(file.bytes.size());
  Reader reader(file.bytes);
  Outcome outcome = ExamineRegular(file.name, reader, st);
  // A program found inside an archive is turned into a skip.
  if (auto* found = std::get_if<Found>(&outcome); found && found->kind == Kind::kProgram) {
    return Skipped{file.name, SkipReason::kProgram, "a program inside an archive; never run (it has no file on disk)"};
  }
  if (auto* found = std::get_if<Found>(&outcome)) found->name_problem = NameProblem(file.name);
  return outcome;
}

std::vector<std::string> FolderNames(const FolderFd& folder, std::string& error) {
  std::vector<std::string> names;
  // On failure `error` is set and the list is empty, so ScanFolder examines nothing and returns
  // only the error.
  if (!folder.List(names, error)) return names;
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

}  // namespace

ScanResult ScanFolder(const fs::path& path, const Progress& progress) {
  ScanResult result;
  FolderFd folder(path);
  result.all_names = FolderNames(folder, result.error);
  size_t done = 0;
  for (const std::string& name : result.all_names) {
    Outcome outcome = Examine(folder, name);
    if (auto* found = std::get_if<Found>(&outcome)) result.found.push_back(std::move(*found));
    if (auto* skipped = std::get_if<Skipped>(&outcome)) result.skipped.push_back(std::move(*skipped));
    // Counts every name, the tool's own lists included, so `done` reaches the total.
    if (progress) progress(++done, result.all_names.size());
  }
  return result;
}

ScanResult ScanHeldFiles(const std::vector<HeldFile>& files) {
  ScanResult result;
  // Pointers are sorted so that the files, and the views into their archive, are not copied.
  std::vector<const HeldFile*> sorted;
  for (const HeldFile& file : files) sorted.push_back(&file);
  std::sort(sorted.begin(), sorted.end(), [](const HeldFile* a, const HeldFile* b) { return NameBefore(a->name, b->name); });
  for (const HeldFile* file : sorted) {
    result.all_names.push_back(file->name);
    Outcome outcome = ExamineHeld(*file);
    if (auto* found = std::get_if<Found>(&outcome)) result.found.push_back(std::move(*found));
    if (auto* skipped = std::get_if<Skipped>(&outcome)) result.skipped.push_back(std::move(*skipped));
  }
  return result;
}

}  // namespace collect
