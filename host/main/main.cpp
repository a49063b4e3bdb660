// The viewer's entry: the command line, then the front end.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/viewer.h"
#include "collect/archive.h"
#include "player/player.h"
#include "host/audio/audio.h"
#include "host/audio/audio_quiet.h"
#include "host/core/collection.h"
#include "host/process/child_process.h"
#include "host/process/ending_signals.h"
#include "host/pictures/graphicsmagick.h"
#include "host/core/headless.h"
#include "host/core/look_back.h"
#include "host/terminal/terminal.h"
#include "pc/dos_exec.h"
#include "pc/dos_file.h"
#include "pc/escape_controls.h"
#include "pc/settings.h"
#ifdef VELMORA_HAVE_WINDOW
#include "host/window/display_check.h"
#include "host/window/window.h"
#endif

namespace {

// Both are 2: bad arguments share the exit status of the DOS "file not found" error, as the help
// text says.
constexpr int kExitBadArguments = 2;
constexpr int kFileNotFound = 2;  // the run-time error of a missing file

constexpr const char kUsage[] =
    "usage: velmora [--verbose] [--programs] [FOLDER | PACK]\n"
    "       velmora --help | --version\n";

constexpr const char kHelp[] =
    "Shows the collection in FOLDER (default: the current folder): the pictures, ANSI pages and\n"
    "programs its catalogue vlmview.dat lists, with the modules of its playlist VLMMODS.DAT as music.\n"
    "A FOLDER named that lacks them is shown as velmora-collect would catalogue it, made in memory\n"
    "(`velmora .` for the current folder): nothing is written into it. Names that DOS could not\n"
    "show appear as short aliases (SUNSET~1.PCX). An archive PACK (ZIP, LHA, 7z, tar and its\n"
    "compressed forms) is shown the same way, read into memory: nothing is unpacked to disk, no\n"
    "program in it runs, and its FILE_ID.DIZ gives the title.\n"
    "  --verbose  say what a made collection left out, which sound driver played and whether\n"
    "             its buffer grew after the sound ran dry\n"
    "  --programs trust the folder's programs: list them in a made collection (left out by\n"
    "             default) and run a program entry without asking first (VELMORA_PROGRAMS=1)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "VELMORA_FRONTEND chooses window, terminal or headless; velmora(1) (man velmora) lists every variable.\n"
    "Exit status: 1 after ESC, 2 for bad arguments, else the DOS error number of a run-time error\n"
    "(2: a file was not found).\n";

struct Arguments {
  bool help = false;
  bool version = false;
  bool verbose = false;
  bool programs = false;
  std::optional<std::string> folder;
};

// "--" ends the options, so later words starting with '-' are taken as folders; a lone "-" is a
// folder too, because it is one character long.
bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      args.help = true;
    } else if (!options_done && arg == "--version") {
      args.version = true;
    } else if (!options_done && arg == "--verbose") {
      args.verbose = true;
    } else if (!options_done && arg == "--programs") {
      args.programs = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (args.folder) {
      error = "one folder only";
      return false;
    } else {
      args.folder = arg;
    }
  }
  return true;
}

// VELMORA_PROGRAMS=1 says what --programs says; unset, empty or 0 does not.
bool ProgramsTrusted(bool option, std::string& error) {
  const char* value = std::getenv("VELMORA_PROGRAMS");
  std::string v = value ? value : "";
  // "1" trusts the programs even without the option; empty or "0" leaves the option's value. Any
  // other value sets `error` and returns false, so the caller checks `error` rather than the
  // result.
  if (v.empty() || v == "0" || v == "1") return option || v == "1";
  error = "VELMORA_PROGRAMS: '" + pc::EscapeControls(v) + "' is not understood; use 1 to trust the folder's programs";
  return false;
}

// Unset, the window where there is a display that answers to show it on.
std::string DefaultFrontEnd(bool verbose) {
#ifdef VELMORA_HAVE_WINDOW
  // The window is chosen only when a display variable is set and the display answers; otherwise it
  // falls back to the terminal, saying why only with --verbose.
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    std::string why;
    if (host::DisplayAnswers(why)) return "window";
    const char* display = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY");
    std::cerr << "velmora: the display " << display << " does not answer; using the terminal";
    std::cerr << (verbose ? " (" + why + ")\n" : "\n");
  }
#else
  (void)verbose;
#endif
  return "terminal";
}

int RunFrontEnd(const std::string& choice) {
  if (choice == "headless") {
    // Only the headless front end is given the pty runner for child programs here.
    host::SetChildRunner(&host::RunChildOnPty);
    return host::RunHeadless();
  }
  if (choice == "terminal") return host::RunTerminal();
#ifdef VELMORA_HAVE_WINDOW
  if (choice == "window") return host::RunWindow();
#else
  if (choice == "window") {
    std::cerr << "VELMORA_FRONTEND: this build has no window (it needs SDL2 and console-data)\n";
    return kExitBadArguments;
  }
#endif
  std::cerr << "VELMORA_FRONTEND: unknown front end '" << choice << "' (window, terminal, headless)\n";
  return kExitBadArguments;
}

// The file a run-time error was about, which the error line itself does not name.
std::string FileErrorLine(int status) {
  const pc::dos::FileError& file = pc::dos::LastFileError();
  // Only when the last DOS file error is the same number as the exit status: status 2 after a
  // failed open of a missing file names that file; any other status gives "".
  if (file.error == 0 || file.error != status) return "";
  return "velmora: could not open " + pc::EscapeControls(file.name) + ": " + pc::dos::DosErrorText(file.error) + "\n";
}

// A folder, or an archive read into memory: anything else there that is no
// folder is taken for an archive, and said to be none when it is not one.
bool OpenCollection(const std::string& path, bool programs, std::string& error, std::string& report) {
  std::error_code ec;
  // A path that does not exist goes to OpenFolder, which reports it; anything else that exists but
  // is not a folder is tried as an archive.
  if (std::filesystem::is_directory(path, ec) || !std::filesystem::exists(path, ec)) {
    return host::OpenFolder(path, error, report, programs);
  }
  collect::ArchiveRead read = collect::ReadArchiveFile(path);
  if (!read.archive) {
    error = path + ": " + read.error;
    return false;
  }
  host::OpenArchive(std::move(*read.archive), report);
  return true;
}

}  // namespace

// --help and --version are answered before any environment variable is read, so a bad setting
// cannot hide them.
int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, args, error)) {
    std::cerr << "velmora: " << pc::EscapeControls(error) << "\n" << kUsage;
    return kExitBadArguments;
  }
  if (args.help) {
    std::cout << kUsage << kHelp;
    return 0;
  }
  if (args.version) {
    std::cout << "velmora " VELMORA_VERSION "\n";
    return 0;
  }
  // Short-circuit: the settings load in order, and `error` holds the first failure.
  if (!pc::LoadMachineSettings([](const char* name) -> const char* { return std::getenv(name); }, error) || !host::LoadAudioSetting(error) ||
      !host::LoadTallSetting(error)) {
    std::cerr << error << "\n";
    return kExitBadArguments;
  }
  // Cleared because ProgramsTrusted reports failure only through `error`.
  error.clear();
  args.programs = ProgramsTrusted(args.programs, error);
  if (!error.empty()) {
    std::cerr << error << "\n";
    return kExitBadArguments;
  }
  // Asking before running a program is the default; --programs or VELMORA_PROGRAMS=1 turns it off.
  pc::dos::SetAskBeforePrograms(!args.programs);
  if (args.folder) {
    // GraphicsMagick is set up only when a folder or pack is named.
    host::UseGraphicsMagick();
    std::string report;
    if (!OpenCollection(*args.folder, args.programs, error, report)) {
      std::cerr << "velmora: " << pc::EscapeControls(error) << "\n";
      return kExitBadArguments;
    }
    if (args.verbose) std::cerr << report;
  }
  const char* front_end = std::getenv("VELMORA_FRONTEND");
  // An empty VELMORA_FRONTEND is treated like an unset one.
  std::string choice = front_end && *front_end ? front_end : DefaultFrontEnd(args.verbose);
  // The terminal front end has handlers of its own, which give the terminal back too.
  if (choice != "terminal") host::InstallEndingSignals();
  int status = RunFrontEnd(choice);
  // After "Runtime error 002", how to start instead matters more than sound.
  std::string hint = !args.folder && status == kFileNotFound ? host::MissingCollectionHint(VELMORA_DEMO_DIR) : "";
  // Otherwise, the name of the file behind the error, if it matches the status.
  if (hint.empty()) hint = FileErrorLine(status);
  // The terminal front end's screen is gone by now, so this is where the
  // user sees it; a window says it only when asked to.
  bool sound_chosen = app::Viewer.SelectedDevice != player::kNoSound;
  // The audio note is shown only when there is no hint to show, and only for the terminal or with
  // --verbose.
  if (hint.empty() && (choice == "terminal" || args.verbose)) std::cerr << host::AudioNote(args.verbose, sound_chosen);
  // hint may be empty; then nothing is printed.
  std::cerr << hint;
  return status;
}
