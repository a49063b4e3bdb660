/*
 * Runs the velmora-collect command: RunCollect takes the Options that ParseArguments filled, then
 * either lists an archive read in memory or works on a folder. For a folder the order is fixed. It
 * first refuses if a target file exists or renaming cannot ask. It then scans with progress on
 * standard error, leaves out programs unless asked, offers renames, converts or checks pictures,
 * makes the plan, prints it, and only then writes. Each of the two files goes to a hidden
 * temporary beside its target, and both are renamed into place only once both temporaries are
 * complete.
 */
#include "tools/collect_command.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "pc/cp437.h"
#include "pc/escape_controls.h"
#include "collect/collect_lib.h"
#include "collect/copies.h"
#include "collect/folder_fd.h"
#include "collect/pack.h"
#include "collect/scan.h"

namespace collect {
namespace {

namespace fs = std::filesystem;

// Folders with fewer files than this get no progress line at all.
constexpr size_t kLargeFolder = 500;
// In a large folder the line is redrawn on each hundredth file and on the last; 1234 files give
// 100, 200, ..., 1200 and then 1234.
constexpr size_t kProgressEvery = 100;

// Pads with spaces so the playlist's key column lines up; a longer text comes back whole, not cut.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// ---- Renaming ----

bool Ask(Terminal& terminal, const std::string& question) {
  // Anything but an answer starting with y or Y counts as no, including an empty line or end of
  // input.
  terminal.out << question << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(terminal.in, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Never replaces a file that is there.
bool RenameNoReplace(const fs::path& from, const fs::path& to, std::string& error) {
#ifdef __EMSCRIPTEN__
  // The web page only makes collections in memory and has no renameat2; no
  // other process can come between the check and the rename there.
  if (std::error_code ec; fs::exists(to, ec) || ec) {
    // A failed existence check reports its own error instead of EEXIST, and the rename is not
    // tried.
    error = ec ? ec.message() : std::strerror(EEXIST);
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
#else
  // renameat2 with RENAME_NOREPLACE checks and renames in one step, failing with EEXIST if the
  // target is there.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
#endif
  error = std::strerror(errno);
  return false;
}

// Only files with a name problem are offered a rename, one question each.
void OfferRenames(ScanResult& scan, const Options& options, Terminal& terminal) {
  // The alias the viewer shows the file under when it makes a collection of
  // the folder itself.
  const std::map<std::string, std::string> dos_names = pc::dos::MakeDosNames(scan.all_names);
  for (Found& found : scan.found) {
    if (!found.name_problem) continue;
    // at() throws std::out_of_range rather than inventing an alias if the map has no entry for
    // this name.
    const std::string& proposal = dos_names.at(found.name);
    // A dry run asks nothing and renames nothing, so the scan keeps the names on disk.
    if (options.dry_run) {
      terminal.out << "--rename would offer " << proposal << " for " << Shown(found.name) << "\n";
      continue;
    }
    std::string question = "Rename " + Shown(found.name) + " (" + *found.name_problem + ") to " + proposal + "?";
    if (!Ask(terminal, question)) continue;
    std::string error;
    // A failed rename leaves the entry with its old name and problem, and the loop moves on.
    if (!RenameNoReplace(options.folder / found.name, options.folder / proposal, error)) {
      terminal.err << "velmora-collect: could not rename " << Shown(found.name) << ": " << error << "\n";
      continue;
    }
    // The long name says more than "320x200 picture"; a program stays "Program",
    // whatever its name claims.
    if (found.kind == Kind::kPicture) found.description = CatalogueText(found.name);
    // The entry changes only after the rename on disk succeeded, so the scan keeps matching the
    // folder.
    found.name = proposal;
    found.name_problem.reset();
  }
  // Renamed entries now carry their proposals, which can move them in name order, so the list is
  // sorted again.
  std::sort(scan.found.begin(), scan.found.end(),
            [](const Found& a, const Found& b) { return NameBefore(a.name, b.name); });
}

// ---- Writing: a temporary file beside the target, then renamed into place ----

bool WriteTemporary(const fs::path& folder, const char* name, const std::string& bytes, fs::path& temp,
                    std::string& error) {
  // mkstemp replaces the six X's with a unique suffix and creates the file. The leading dot hides
  // it, and being in the target's folder keeps the later rename within one file system.
  std::string pattern = (folder / (std::string(".") + name + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Set as soon as the file exists, even if writing then fails, so the caller can unlink it.
  temp = pattern;
  int failure = WriteAll(fd, bytes.data(), bytes.size());
  // mkstemp creates the file readable only by its owner, hence the chmod. fsync before the rename
  // keeps a crash from leaving a renamed but empty target.
  if (failure == 0 && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) failure = errno;
  // The descriptor is closed in every case; a close error counts only if nothing failed before it.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) error = std::strerror(failure);
  return failure == 0;
}

// With --force a plain rename replaces an existing target in one step; otherwise the rename
// refuses to replace.
bool Place(const fs::path& temp, const fs::path& target, bool replace, std::string& error) {
  if (replace) {
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
  }
  return RenameNoReplace(temp, target, error);
}

// Both temporaries are written before either is placed, so a write failure leaves both targets
// untouched. A failure placing the second file still leaves the first in place.
bool WriteFiles(const Plan& plan, const Options& options, Terminal& terminal) {
  const std::array<std::pair<const char*, std::string>, 2> files = {
      std::pair{kCatalogueFile, FileBytes(CatalogueLines(plan))}, {kPlaylistFile, FileBytes(PlaylistLines(plan))}};
  std::array<fs::path, 2> temps;
  std::string error;
  const char* failed = nullptr;
  // Stops at the first failure; `failed` names the file and `error` holds its message.
  for (size_t k = 0; !failed && k < files.size(); ++k) {
    if (!WriteTemporary(options.folder, files[k].first, files[k].second, temps[k], error)) failed = files[k].first;
  }
  for (size_t k = 0; !failed && k < files.size(); ++k) {
    if (Place(temps[k], options.folder / files[k].first, options.force, error)) {
      // A cleared path marks the temporary as renamed, so the cleanup below leaves it alone.
      temps[k].clear();
    } else {
      failed = files[k].first;
    }
  }
  // Removes each temporary not placed: all of them after a write failure, or those after a failed
  // placement.
  for (const fs::path& temp : temps) {
    if (!temp.empty()) ::unlink(temp.c_str());
  }
  if (failed) terminal.err << "velmora-collect: could not write " << failed << ": " << error << "\n";
  return !failed;
}

// ---- What the user is told ----

Progress MakeProgress(Terminal& terminal) {
  // The line is redrawn with a carriage return, so it is only shown when standard error is a
  // terminal; otherwise the Progress is empty.
  if (!terminal.err_is_terminal) return {};
  // Captures the terminal by reference, so the Terminal must outlive the scan that calls this.
  return [&terminal](size_t done, size_t total) {
    if (total < kLargeFolder || (done % kProgressEvery != 0 && done != total)) return;
    // Only the last count ends with a newline, leaving the final line on screen.
    terminal.err << "\rvelmora-collect: looked at " << done << " of " << total << " files"
                 << (done == total ? "\n" : "") << std::flush;
  };
}

// Each phrase is printed with its count after it, as in "hidden 3".
const char* ReasonSummary(SkipReason reason) {
  switch (reason) {
    case SkipReason::kName: return "names the viewer cannot open";
    case SkipReason::kNotConverted: return "pictures not converted";
    case SkipReason::kUndecodable: return "pictures that cannot be decoded";
    case SkipReason::kUnusableModule: return "modules the player would refuse";
    case SkipReason::kUnreadable: return "unreadable";
    case SkipReason::kNotAFile: return "not files";
    case SkipReason::kOutside: return "links out of the folder";
    case SkipReason::kProgram: return "programs left out";
    case SkipReason::kHidden: return "hidden";
    case SkipReason::kUnsupported: return "of no kind the viewer shows";
    case SkipReason::kOverCatalogue: return "over the catalogue's 200 entries";
    case SkipReason::kOverPlaylist: return "over the playlist's ten modules";
    case SkipReason::kArchive: return "left out of the archive";
    // Any other value prints no phrase, only its count.
    default: return "";
  }
}


// Catalogue lines are code page 437 bytes and are converted for a UTF-8 terminal. Each playlist
// line shows the key that plays that module.
void PrintListing(const Plan& plan, std::ostream& out) {
  out << kCatalogueFile << ", " << plan.entries.size() << " records:\n";
  for (const std::string& line : CatalogueLines(plan)) out << "  " << pc::Cp437AsUtf8(line) << "\n";
  out << kPlaylistFile << ", " << plan.modules.size() << " lines:\n";
  for (size_t i = 0; i < plan.modules.size(); ++i) {
    char key = PlaylistKey(i);
    out << "  " << Padded(plan.modules[i].name, kNameColumns) << "  key " << key << "  \"" << plan.modules[i].song_title
        << "\"\n";
  }
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintSummary(const Plan& plan, const char* written, std::ostream& out) {
  std::array<size_t, 3> kinds{};
  // Indexes by the Kind value, read below as 0 pictures, 1 ANSI pages and 2 programs.
  for (const Found& e : plan.entries) ++kinds[static_cast<size_t>(e.kind)];
  out << "Catalogue: " << Counted(plan.entries.size(), "entry", "entries") << " ("
      << Counted(kinds[0], "picture", "pictures") << " P, " << Counted(kinds[1], "ANSI page", "ANSI pages") << " A, "
      << Counted(kinds[2], "program", "programs")
      << " E); playlist: " << Counted(plan.modules.size(), "module", "modules") << ".\n";
  // One counter per SkipReason value below kCount.
  std::array<size_t, static_cast<size_t>(SkipReason::kCount)> reasons{};
  for (const Skipped& s : plan.skipped) ++reasons[static_cast<size_t>(s.reason)];
  if (!plan.skipped.empty()) {
    // For example, four files all skipped as hidden print "Skipped 4 files: hidden 4."
    out << "Skipped " << Counted(plan.skipped.size(), "file", "files") << ":";
    const char* separator = " ";
    for (size_t r = 0; r < reasons.size(); ++r) {
      if (reasons[r] == 0) continue;
      out << separator << ReasonSummary(static_cast<SkipReason>(r)) << " " << reasons[r];
      // The first reason follows the colon after a space, each later one after a comma.
      separator = ", ";
    }
    out << ".\n";
  }
  out << written << "\n";
}

// ---- Refusals before anything is looked at ----

// In any letter case: the viewer finds VLMVIEW.DAT as it finds vlmview.dat.
std::optional<std::string> ExistingTarget(const fs::path& folder) {
  // A listing error leaves names empty, so nothing counts as existing and the error is not
  // reported. A match returns the name as it is on disk, so messages show its real case.
  std::vector<std::string> names;
  std::string error;
  FolderFd(folder).List(names, error);
  // The catalogue is checked before the playlist, so when both exist the catalogue's name is
  // reported.
  for (const char* target : {kCatalogueFile, kPlaylistFile}) {
    for (const std::string& name : names) {
      if (UpperAscii(name) == UpperAscii(target)) return name;
    }
  }
  return std::nullopt;
}

// Returns kExitOk, which is 0, to go on, so the caller can test the result as a condition.
int Refusal(const Options& options, Terminal& terminal) {
  std::optional<std::string> existing = ExistingTarget(options.folder);
  // A dry run goes on past an existing file and only notes below that writing would need --force.
  if (existing && !options.force && !options.dry_run) {
    terminal.err << "velmora-collect: " << *existing << " already exists; nothing written"
                 << " (--force replaces it, --dry-run shows what would be written)\n";
    return kExitRefused;
  }
  if (existing && !options.force) terminal.out << *existing << " exists: writing would need --force.\n";
  // Answers would otherwise be read from a pipe or file, so the run stops before anything is
  // scanned. A dry run asks nothing, so it may go on.
  if (options.rename && !options.dry_run && !terminal.in_is_terminal) {
    terminal.err << "velmora-collect: --rename asks on the terminal before each rename, and standard input is"
                 << " not a terminal; nothing renamed, nothing written\n";
    return kExitRefused;
  }
  return kExitOk;
}

// What `velmora PACK` shows of an archive, under the DOS names it shows.
// An archive is never written to.
int ListArchive(const Options& options, Terminal& terminal) {
  // The plan is built as for a folder, under the pack's own DOS names, and the run exits 0 even if
  // every file was skipped.
  ArchiveRead read = ReadArchiveFile(options.folder.string());
  if (!read.archive) {
    terminal.err << "velmora-collect: " << pc::EscapeControls(options.folder.string()) << ": " << read.error << "\n";
    // An unreadable archive counts as a bad argument (exit 2), not a refusal.
    return kExitBadArguments;
  }
  Pack pack = PackOf(*read.archive);
  ScanResult scan = ScanPack(pack);
  UseDosNames(scan, PackDosNames(pack));
  Plan plan = MakePlan(scan, true);
  terminal.err << SkippedReport(plan.skipped, "velmora-collect");
  if (pack.title) terminal.out << "Title: " << pc::Cp437AsUtf8(*pack.title) << "\n";
  PrintListing(plan, terminal.out);
  PrintSummary(plan, "Nothing written (an archive is read in place: `velmora PACK` shows it).", terminal.out);
  return kExitOk;
}

}  // namespace

const char* Usage() {
  return "usage: velmora-collect [--force] [--dry-run] [--rename] [--convert] [--programs] [FOLDER]\n"
         "       velmora-collect [--dry-run] PACK\n"
         "Writes the viewer's catalogue (vlmview.dat) and playlist (VLMMODS.DAT) for the\n"
         "pictures, ANSI pages, programs and modules in FOLDER (default: the current folder).\n"
         "An archive PACK (ZIP, LHA, 7z, tar and its compressed forms) is listed as\n"
         "`velmora PACK` shows it, read in memory; nothing is written.\n"
         "  --force    replace an existing vlmview.dat or VLMMODS.DAT\n"
         "  --dry-run  show what would be written; write nothing\n"
         "  --rename   offer short 8.3 names for files the viewer cannot open by their names\n"
         "             (the aliases it shows them under), asking on the terminal for each\n"
         "  --convert  write 320x200 256-colour copies (NAME~C.PCX) of other pictures beside\n"
         "             them and list those\n"
         "  --programs list executable files too (left out by default; the viewer asks\n"
         "             before it runs one)\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "  --made-into DIR FOLDER|PACK\n"
         "             write into DIR what `velmora FOLDER` shows, each file under its DOS\n"
         "             name, pictures converted, no program and no web document, at most\n"
         "             64 MiB a file and 512 MiB in all; list it as JSON (velmora-web's helper)\n"
         "The viewer itself, started as `velmora FOLDER` on a folder without a catalogue, shows\n"
         "the same collection without writing anything, long names under short aliases.\n"
         "Exit status: 0 done, 1 nothing written (a file exists, or another refusal), 2 bad arguments.\n";
}

// After "--" every argument is taken as the folder, so a folder named like an option can be given.
// A lone "-" is a folder too. Repeated flags are harmless, a second folder is an error, and fields
// not named keep the caller's values.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
  bool options_done = false;
  bool have_folder = false;
  for (const std::string& arg : args) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--force") {
      options.force = true;
    } else if (!options_done && arg == "--dry-run") {
      options.dry_run = true;
    } else if (!options_done && arg == "--rename") {
      options.rename = true;
    } else if (!options_done && arg == "--convert") {
      options.convert = true;
    } else if (!options_done && arg == "--programs") {
      options.programs = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      options.help = true;
    } else if (!options_done && arg == "--version") {
      options.version = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + Shown(arg);
      return false;
    } else if (have_folder) {
      error = "more than one folder given";
      return false;
    } else {
      options.folder = arg;
      have_folder = true;
    }
  }
  return true;
}

int RunCollect(const Options& options, Terminal& terminal) {
  // --help wins over --version and over every other option.
  if (options.help) {
    terminal.out << Usage();
    return kExitOk;
  }
  if (options.version) {
    terminal.out << "velmora-collect " VELMORA_VERSION "\n";
    return kExitOk;
  }
  std::error_code ec;
  // Anything that exists and is not a folder is taken as an archive. A failing check yields false,
  // so an unexaminable path ends in the "is not a folder" error below.
  if (!fs::is_directory(options.folder, ec) && fs::exists(options.folder, ec)) return ListArchive(options, terminal);
  if (!fs::is_directory(options.folder, ec)) {
    terminal.err << "velmora-collect: " << Shown(options.folder.string()) << " is not a folder\n" << Usage();
    return kExitBadArguments;
  }
  // Refusals come before the scan, so nothing is looked at or converted when the run could not
  // write.
  if (int refusal = Refusal(options, terminal)) return refusal;
  ScanResult scan = ScanFolder(options.folder, MakeProgress(terminal));
  if (!scan.error.empty()) {
    terminal.err << "velmora-collect: cannot list " << Shown(options.folder.string()) << ": " << scan.error << "\n";
    return kExitRefused;
  }
  if (!options.programs) LeaveOutPrograms(scan);
  if (options.rename) OfferRenames(scan, options, terminal);
  // --convert writes the copies, --convert with --dry-run only names them, and without --convert
  // pictures are only checked.
  ConvertPictures(scan, options.folder,
                  options.convert ? (options.dry_run ? CopyMode::kName : CopyMode::kWrite) : CopyMode::kCheck,
                  CatalogueRoom(scan));
  Plan plan = MakePlan(scan, options.rename);
  terminal.err << SkippedReport(plan.skipped, "velmora-collect");
  if (plan.entries.empty()) {
    // An empty list would replace what the viewer showed of the folder.
    terminal.err << "velmora-collect: nothing to list in " << Shown(options.folder.string())
                 << "; nothing written\n";
    // Exits 1 like the other refusals.
    return kExitRefused;
  }
  PrintListing(plan, terminal.out);
  // The listing is printed before writing, so a failed write still shows what was meant, but no
  // summary follows it.
  if (!options.dry_run && !WriteFiles(plan, options, terminal)) return kExitRefused;
  PrintSummary(plan, options.dry_run ? "Nothing written (--dry-run)." : "Wrote vlmview.dat and VLMMODS.DAT.",
               terminal.out);
  return kExitOk;
}

}  // namespace collect
