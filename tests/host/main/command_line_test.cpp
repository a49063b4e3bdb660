// The three programs as a user starts them: their options, `velmora FOLDER`
// on a folder of real files with no catalogue, and the hint when a bare
// `velmora` finds no collection.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/demo_pages.h"
#include "tools/lib/demo_pictures.h"
#include "tools/lib/demo_tunes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// status holds the exit code, or -1 when the shell did not exit normally (for example, killed by a
// signal); out and err hold everything written to stdout and stderr.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `command` through the shell from the current directory; its output
// goes to files in `scratch`, never into the folder the program looks at.
ProgramRun RunCommand(const std::string& command, const fs::path& scratch) {
  // The command goes through the shell, so "NAME=value program" prefixes set the environment for
  // that one run. stdin from /dev/null keeps a program from waiting on the test's terminal, and
  // each run overwrites the out and err files of the one before.
  std::string line = command + " >" + (scratch / "out").string() + " 2>" + (scratch / "err").string() + " </dev/null";
  int raw = std::system(line.c_str());
  ProgramRun run;
  // Only a normal exit gives a real status; a signal death becomes -1 so it can never match an
  // expected code.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(scratch / "out");
  run.err = ReadFile(scratch / "err");
  return run;
}

// Counts '\n' bytes, so a last line without a newline is not counted; the tests use it to require
// exactly one full line of message.
size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// VELMORA_PATH, MODRENDER_PATH and COLLECT_PATH are macros giving the three built programs; each
// case runs one of them with no key script except the VELMORA_TALL case, which gets the headless
// frontend and ESC so it cannot wait for input.
TEST(CommandLine, EachProgramsOptions) {
  TempDir scratch;
  const std::string velmora = VELMORA_PATH;
  const std::string modrender = MODRENDER_PATH;
  const std::string collect = COLLECT_PATH;
  const struct {
    std::string command;
    int status;
    std::string out;  // what stdout starts with ("" for nothing at all)
    std::string err;  // what stderr holds ("" for nothing at all)
  } cases[] = {
      {velmora + " --help", 0, "usage: velmora [--verbose] [--programs] [FOLDER | PACK]", ""},
      {velmora + " --version", 0, "velmora 1.0.0\n", ""},
      {velmora + " --bogus", 2, "", "velmora: unknown option --bogus\nusage: velmora"},
      {velmora + " . .", 2, "", "velmora: one folder only\nusage: velmora"},
      {velmora + " no-such-folder", 2, "", "velmora: no-such-folder: No such file or directory\n"},
      {velmora + " " + VELMORA_PATH, 2, "", std::string("velmora: ") + VELMORA_PATH + ": not an archive that can be read: "},
      {velmora + " /dev/null", 2, "", "velmora: /dev/null: not a folder or an archive (an archive must be a regular file)\n"},
      {"VELMORA_FRONTEND=headless VELMORA_KEYS=ESC VELMORA_TALL=tall " + velmora, 2, "",
       "VELMORA_TALL: 'tall' is not a way to show a tall page; use scroll or whole\n"},
      {modrender + " --help", 0, "usage: modrender", ""},
      {modrender + " --version", 0, "modrender 1.0.0\n", ""},
      {modrender + " --bogus", 2, "", "modrender: unknown option --bogus\nusage: modrender"},
      {collect + " --help", 0, "usage: velmora-collect", ""},
      {collect + " --version", 0, "velmora-collect 1.0.0\n", ""},
      {collect + " --bogus", 2, "", "velmora-collect: unknown option \"--bogus\"\nusage: velmora-collect"},
      {collect + " . .", 2, "", "velmora-collect: more than one folder given\nusage: velmora-collect"},
  };
  // An empty expectation demands empty output; otherwise only the start is compared, so a usage
  // text or an OS error message may run on after the checked prefix.
  for (const auto& c : cases) {
    ProgramRun run = RunCommand(c.command, scratch.path());
    EXPECT_EQ(run.status, c.status) << c.command;
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << c.command;
    } else {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.command;
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.command;
    } else {
      EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.command;
    }
  }
}

// ---- velmora FOLDER ----

// Name, size and modification time of everything in `folder`.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  // lstat describes a link itself rather than its target, and the nanosecond mtime catches even a
  // rewrite that keeps the size; comparing two listings shows the viewer created, removed or
  // touched nothing in the folder.
  std::map<std::string, std::string> listing;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st;
    EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
    std::ostringstream line;
    line << st.st_mode << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    listing[e.path().filename().string()] = line.str();
  }
  return listing;
}

// scratch_ is the current directory of every program run, and art_ is its "art" subfolder, holding
// the demo files that each test starts from.
class FolderRun : public testing::Test {
 protected:
  void SetUp() override {
    // The demo collection's own generators make the files, under names DOS
    // could not show and names it could.
    fs::create_directory(art_);
    // Sunset Beach.pcx, blademaster_issue136.ans and Arp Wraparound Long Name.MOD do not fit 8.3
    // and need aliases; HVP.ANS and zz.mod already fit.
    Write("Sunset Beach.pcx", formats::pcx::EncodePcx(tools::PlasmaPicture()));
    Write("blademaster_issue136.ans", Page("WELCOME.ANS"));
    Write("HVP.ANS", Page("COLOURS.ANS"));
    Write("Arp Wraparound Long Name.MOD", tools::EncodeMod(tools::ChiptuneTune()));
    Write("zz.mod", tools::EncodeMod(tools::DriftTune()));
  }
  // Looks up a demo page by file name; an unknown name records a test failure and writes an empty
  // file, so the test still runs.
  static std::string Page(const std::string& name) {
    for (const auto& [file, bytes] : tools::DemoPages()) {
      if (file == name) return bytes;
    }
    ADD_FAILURE() << "no demo page " << name;
    return "";
  }
  template <typename Bytes>
  void Write(const std::string& name, const Bytes& bytes) {
    // Bytes may be a string or a byte vector, hence the cast to char for ofstream::write.
    std::ofstream(art_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  // The viewer headless from the scratch folder, on `folder` as given.
  ProgramRun Viewer(const std::string& folder, const std::string& keys) {
    // Keys and output paths are single-quoted so commas and spaces stay one shell word; folder is
    // appended unquoted so callers can add options such as --verbose or --programs. VELMORA_SCREEN
    // names the screen dump file, VELMORA_WAV the recorded sound.
    std::string env = "VELMORA_FRONTEND=headless VELMORA_KEYS='" + keys + "' VELMORA_SCREEN='" +
                      (scratch_.path() / "screen").string() + "' VELMORA_WAV='" + (scratch_.path() / "out.wav").string() +
                      "' ";
    return RunCommand(env + VELMORA_PATH + " " + folder, scratch_.path());
  }
  std::string Screen() const { return ReadFile(scratch_.path() / "screen"); }
  // The 44-byte WAV header is subtracted; the error_code overload turns a missing file into 0
  // instead of an exception.
  long WavBytes() const {
    std::error_code ec;
    auto size = fs::file_size(scratch_.path() / "out.wav", ec);
    return ec ? 0 : static_cast<long>(size) - 44;
  }

  TempDir scratch_;  // the current directory
  fs::path art_ = scratch_.path() / "art";
};

TEST_F(FolderRun, ShowsAFolderWithoutCatalogueUnderDosNamesPlaysItsMusicAndWritesNothing) {
  const auto before = Listing(art_);
  // DAC at 20,000 Hz, past the logo, a second of music.
  ProgramRun run = Viewer("art", "c,5,wait:100,SPACE,wait:1000");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  std::string screen = Screen();
  // Pictures and pages in name order, each under its DOS name.
  size_t first = screen.find("BLADEM~1.ANS");
  size_t second = screen.find("HVP.ANS");
  size_t third = screen.find("SUNSET~1.PCX Sunset Beach.pcx");  // an alias shows its long name
  EXPECT_NE(first, std::string::npos) << screen;
  EXPECT_NE(second, std::string::npos) << screen;
  EXPECT_NE(third, std::string::npos) << screen;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // No "Not a mod" means the made playlist's first module loaded at start-up.
  EXPECT_EQ(screen.find("Not a mod"), std::string::npos);
  // Line 1 of the made playlist is the aliased module: a second at 20 kHz.
  EXPECT_GT(WavBytes(), 15000);
  // Nothing written: the catalogue and playlist were made in memory only.
  EXPECT_EQ(Listing(art_), before);
}

TEST_F(FolderRun, OpensAnAliasedPictureAndSaysWhatWasLeftOutWhenVerbose) {
  // Text under a picture extension, to make the --verbose run report a skipped file.
  std::ofstream(art_ / "photo.png", std::ios::binary) << "no picture at all";
  const auto before = Listing(art_);
  // No sound; the picture is the third entry.
  ProgramRun run = Viewer(art_.string() + " --verbose", "n,wait:100,SPACE,DOWN,DOWN,ENTER,wait:100");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // A dump starting with P6 is the PPM that graphics mode gives, so the picture opened rather than
  // a text page.
  EXPECT_EQ(Screen().substr(0, 2), "P6") << "the picture is on the screen";
  EXPECT_NE(run.err.find("velmora: skipped \"photo.png\": not a PCX, GIF, PNG, JPEG or BMP picture"), std::string::npos)
      << run.err;
  // Three entries are the two ANSI pages and Sunset Beach.pcx, photo.png being left out; two
  // modules are the two .mod files.
  EXPECT_NE(run.err.find("velmora: catalogue made in memory, entries: 3\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("velmora: playlist made in memory, modules: 2\n"), std::string::npos) << run.err;
  EXPECT_EQ(Listing(art_), before);
}

TEST_F(FolderRun, AFolderWithItsOwnCatalogueIsUsedAsItStands) {
  // The name padded to 12 columns, the description, then 'A' as the entry kind; the viewer must
  // show this catalogue as written and not build its own.
  std::ofstream(art_ / "vlmview.dat", std::ios::binary)
      << "HVP.ANS     my own words                       A\r\n";
  std::ofstream(art_ / "VLMMODS.DAT", std::ios::binary) << "zz.mod\r\n";
  ProgramRun run = Viewer("art", "n,wait:100,SPACE");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(Screen().find("HVP.ANS     my own words"), std::string::npos) << Screen();
  // No alias in view shows the folder's own catalogue replaced the made one.
  EXPECT_EQ(Screen().find("BLADEM~1.ANS"), std::string::npos) << Screen();
}

TEST_F(FolderRun, ProgramsAndTheShellStartInTheFolder) {
  // The script prints its working directory and then sleeps 5 seconds; "--programs tools" is
  // expected to make it the entry that ENTER starts.
  fs::path tools = scratch_.path() / "tools";
  fs::create_directory(tools);
  std::ofstream(tools / "where") << "#!/bin/sh\necho \"in $(pwd)\"\nsleep 5\n";
  fs::permissions(tools / "where", fs::perms::owner_all);
  ProgramRun run = Viewer("--programs tools", "n,wait:100,SPACE,ENTER");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // canonical resolves any symlink in the scratch path, so the text matches what pwd prints inside
  // the real folder.
  EXPECT_NE(Screen().find("in " + fs::canonical(tools).string()), std::string::npos) << Screen();
}

// Everything the viewer writes to a pseudo-terminal until it closes, with
// `keys` typed one at a time once it has started drawing.
std::string TerminalSession(const std::vector<std::string>& args, const std::string& keys, int& status) {
  // A 25-row by 80-column terminal, the size of the DOS text screen.
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  // forkpty gives the child the pseudo-terminal slave as stdin, stdout, stderr and controlling
  // terminal; the parent types and reads through master.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  // The child only sets its environment and execs; if execv returns, _exit(127) ends it at once so
  // it never runs the rest of the test.
  if (pid == 0) {
    ::setenv("VELMORA_FRONTEND", "terminal", 1);
    ::unsetenv("SDL_AUDIODRIVER");  // whatever this machine has, or has not
    ::unsetenv("DISPLAY");
    // argv[0] is the program path, then args in order, then the null terminator execv needs; the
    // const_casts are only for execv's signature.
    std::vector<char*> argv = {const_cast<char*>(VELMORA_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VELMORA_PATH, argv.data());
    ::_exit(127);
  }
  std::string output;
  size_t typed = 0;
  // The first key waits a second for the viewer to start drawing, then keys go one every 400 ms.
  auto next_key = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // The viewer ends after ESC; the deadline only stops one that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Each pass types at most one due key, then polls master for 50 ms, so typing goes on while
  // nothing is being drawn.
  while (std::chrono::steady_clock::now() < deadline) {
    if (typed < keys.size() && std::chrono::steady_clock::now() >= next_key) {
      EXPECT_EQ(::write(master, &keys[typed++], 1), 1);
      next_key = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    }
    struct pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the viewer has ended
    output.append(buf, static_cast<size_t>(n));
  }
  ::kill(pid, SIGKILL);  // only if it outlived the deadline
  ::waitpid(pid, &status, 0);
  ::close(master);
  return output;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one byte after each match, so overlapping matches are each counted.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(FolderRun, TheTerminalShowsNoAudioLibraryMessagesAndSaysOnceWhatPlayed) {
  // "No sound" chosen, or a DAC on LPT1 at 20 kHz; ESC quits. The host's audio opens either way.
  for (const std::string keys : {"n \x1b", "c5 \x1b"}) {
    int status = -1;
    std::string output = TerminalSession({"--verbose", art_.string()}, keys, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // "\x1b[?1049l" leaves the alternate screen, so what follows it stays on the user's terminal;
    // it only feeds the failure messages.
    size_t given_back = output.rfind("\x1b[?1049l");  // what shows once the screen is the user's again
    std::string shown = given_back == std::string::npos ? output : output.substr(given_back);
    EXPECT_EQ(Count(output, "ALSA"), 0u) << shown;
    size_t off = Count(output, "velmora: no sound was chosen in the device menu, so the music was off");
    size_t silent = Count(output, "velmora: no sound device could be opened, so the music was silent");
    size_t driver = Count(output, "velmora: sound went out through SDL's ");
    EXPECT_EQ(off, keys[0] == 'n' ? 1u : 0u) << shown;
    // Whatever audio the machine has, exactly one closing sound line appears, and the no-sound
    // line appears only when 'n' was chosen.
    EXPECT_EQ(off + silent + driver, 1u) << shown;
  }
}

// An empty folder with no catalogue and no playlist: both the no-sound and the DAC choices must
// end with status 2, "Runtime error 002" on stdout and one stderr line naming both missing files
// and suggesting `velmora FOLDER`.
TEST(MissingCollection, TheRunTimeErrorIsFollowedByOneLineOfHelp) {
  TempDir empty;
  const struct {
    const char* keys;
    const char* report;
    const char* missing;
  } cases[] = {
      {"n,wait:100,SPACE", "Runtime error 002", "no catalogue (vlmview.dat) and no playlist (VLMMODS.DAT)"},
      {"c,5", "Runtime error 002", "no catalogue (vlmview.dat) and no playlist (VLMMODS.DAT)"},
  };
  for (const auto& c : cases) {
    ProgramRun run =
        RunCommand(std::string("VELMORA_FRONTEND=headless VELMORA_KEYS='") + c.keys + "' " + VELMORA_PATH, empty.path());
    EXPECT_EQ(run.status, 2) << c.keys;
    EXPECT_EQ(run.out.substr(0, 17), c.report) << run.out;
    EXPECT_EQ(CountLines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(c.missing), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("`velmora FOLDER`"), std::string::npos) << run.err;
  }
  // With a playlist but no catalogue, the one line names only the missing catalogue.
  std::ofstream(empty.path() / "VLMMODS.DAT") << "X.MOD\r\n";
  ProgramRun run = RunCommand(std::string("VELMORA_FRONTEND=headless VELMORA_KEYS='n,wait:100,SPACE' ") + VELMORA_PATH,
                       empty.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, 48), "velmora: no catalogue (vlmview.dat) in this fold") << run.err;
  EXPECT_EQ(CountLines(run.err), 1u) << run.err;
}

// ---- velmora PACK: an archive read in place ----

using testing_support::Kind;
using testing_support::Member;

// Reuses FolderRun's art files and helpers; packs are written into scratch_, the current
// directory, so Viewer and RunCommand reach them by bare name.
class PackRun : public FolderRun {
 protected:
  // An archive of `folder`'s files, written where the programs read it.
  fs::path Pack(Kind kind, const std::string& name, const std::vector<Member>& extra = {},
                const std::function<void(struct archive*)>& options = {}) {
    // The extra members come first, then every file in art_ with its bytes, so a pack holds what
    // the folder holds.
    std::vector<Member> members = extra;
    for (const auto& e : fs::directory_iterator(art_)) members.push_back({e.path().filename().string(), ReadFile(e.path())});
    return PackOf(kind, name, members, options);
  }
  fs::path PackOf(Kind kind, const std::string& name, const std::vector<Member>& members,
                  const std::function<void(struct archive*)>& options = {}) {
    auto written = testing_support::Write(kind, members, options);
    // The archive bytes go to scratch_/name, and that path is returned.
    fs::path path = scratch_.path() / name;
    std::ofstream(path, std::ios::binary) << testing_support::Bytes(*written);
    return path;
  }
  // The files --made-into wrote, by name.
  std::map<std::string, std::string> MadeInto(const std::string& source, const std::string& into) {
    // Runs velmora-collect --made-into into a fresh folder under scratch_ and returns each file it
    // wrote, name to bytes; status 0 is expected.
    fs::create_directory(scratch_.path() / into);
    ProgramRun run = RunCommand(std::string(COLLECT_PATH) + " --made-into " + into + " " + source, scratch_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(scratch_.path() / into)) files[e.path().filename().string()] = ReadFile(e.path());
    return files;
  }
};

// Every screen, the sound and the web site's files are those of the folder.
TEST_F(PackRun, AZipTarGzOr7zOfAFolderShowsWhatTheFolderShows) {
  // One second of music, then opening the first, second and third entries with no sound.
  const char* scripts[] = {"c,5,wait:100,SPACE,wait:1000", "n,wait:100,SPACE,ENTER,wait:100",
                           "n,wait:100,SPACE,DOWN,ENTER,wait:100", "n,wait:100,SPACE,DOWN,DOWN,ENTER,wait:100"};
  std::vector<std::string> folder_screens;
  std::vector<long> folder_sound;
  for (const char* keys : scripts) {
    ASSERT_EQ(Viewer("art", keys).status, 0);
    folder_screens.push_back(Screen());
    folder_sound.push_back(WavBytes());
  }
  // The folder must actually play music, or equal sizes from the packs would prove nothing.
  ASSERT_GT(folder_sound[0], 15000);
  // The files velmora-collect writes from the folder, to compare with what it writes from each
  // pack.
  const auto folder_site = MadeInto("art", "folder-site");
  const std::pair<Kind, const char*> kinds[] = {{Kind::kZip, "pack.zip"}, {Kind::kTarGz, "pack.tar.gz"}, {Kind::kSevenZip, "pack.7z"}};
  for (const auto& [kind, name] : kinds) {
    Pack(kind, name);
    for (size_t i = 0; i < std::size(scripts); ++i) {
      ProgramRun run = Viewer(name, scripts[i]);
      EXPECT_EQ(run.status, 0) << name << run.err;
      EXPECT_EQ(run.err, "") << name;
      EXPECT_EQ(Screen(), folder_screens[i]) << name << " " << scripts[i];
      EXPECT_EQ(WavBytes(), folder_sound[i]) << name << " " << scripts[i];
    }
    // The site made from each pack must match the folder's file for file and byte for byte.
    EXPECT_EQ(MadeInto(name, std::string(name) + "-site"), folder_site) << name;
  }
}

TEST_F(PackRun, EachEntryLeftOutIsSaidWithItsReasonAndTheRestOpens) {
  // 24 MiB of zero bytes, which packs to far below a hundredth of its size and so meets the "more
  // than 100 times" rule.
  const std::string bomb(24 << 20, '\0');
  PackOf(Kind::kZip, "rules.zip",
         {{"file_id.diz", "\xDB\xDB\r\n  Pack of the Month  \r\n"},
          {"HVP.ANS", ReadFile(art_ / "HVP.ANS")},
          {"BOMB.ANS", bomb},
          {"../UP.ANS", "up"},
          {"LINK.ANS", "", AE_IFLNK, "/etc/passwd"},
          {"GAME.EXE", "MZ"}});
  // BIG.ANS is one byte over 64 MiB; tar does not compress, so only the size rule catches it, and
  // the leading slash makes /ABS.ANS an absolute name.
  PackOf(Kind::kTar, "big.tar", {{"HVP.ANS", ReadFile(art_ / "HVP.ANS")}, {"/ABS.ANS", "abs"}, {"BIG.ANS", std::string((64 << 20) + 1, ' ')}});
  // zipcrypt with a passphrase encrypts the only member, so nothing in secret.zip can open.
  PackOf(Kind::kZip, "secret.zip", {{"HVP.ANS", "secret"}}, [](struct archive* w) {
    archive_write_set_options(w, "zip:encryption=zipcrypt");
    archive_write_set_passphrase(w, "velmora");
  });
  // The one page a folder of HVP.ANS shows.
  fs::create_directory(scratch_.path() / "hvp");
  fs::copy_file(art_ / "HVP.ANS", scratch_.path() / "hvp" / "HVP.ANS");
  ASSERT_EQ(Viewer("hvp", "n,wait:100,SPACE,ENTER,wait:100").status, 0);
  const std::string page = Screen();
  const struct {
    const char* pack;
    std::vector<std::string> said;
    bool opens;
    // The default keys open the first entry; rules.zip overrides them to step past FILE_ID.DIZ,
    // which comes first.
    const char* keys = "n,wait:100,SPACE,ENTER,wait:100";
  } cases[] = {
      {"rules.zip",
       {"velmora: title: Pack of the Month\n",
        "velmora: skipped \"BOMB.ANS\": unpacks to more than 100 times the bytes it was packed in\n",
        "velmora: skipped \"../UP.ANS\": has a .. part in its name\n",
        "velmora: skipped \"LINK.ANS\": is a symbolic link\n",
        "velmora: skipped \"GAME.EXE\": a program inside an archive; never run (it has no file on disk)\n"},
       true,
       "n,wait:100,SPACE,DOWN,ENTER,wait:100"},  // past FILE_ID.DIZ, a text page
      {"big.tar",
       {"velmora: skipped \"BIG.ANS\": is larger than 64 MiB\n", "velmora: skipped \"/ABS.ANS\": has an absolute name\n"},
       true},
      {"secret.zip", {"velmora: skipped \"HVP.ANS\": is encrypted\n"}, false},
  };
  for (const auto& c : cases) {
    ProgramRun run = Viewer(std::string(c.pack) + " --verbose", c.keys);
    EXPECT_EQ(run.status, 0) << c.pack << run.err;
    for (const std::string& said : c.said) EXPECT_NE(run.err.find(said), std::string::npos) << c.pack << "\n" << run.err;
    // A pack that should open must show exactly the reference page, and secret.zip must not.
    EXPECT_EQ(Screen() == page, c.opens) << c.pack;
  }
  // --dry-run lists the title and entries on stdout and each skip reason on stderr under the
  // velmora-collect prefix.
  ProgramRun listed = RunCommand(std::string(COLLECT_PATH) + " --dry-run rules.zip", scratch_.path());
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Title: Pack of the Month\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  HVP.ANS "), std::string::npos) << listed.out;
  EXPECT_NE(listed.err.find("velmora-collect: skipped \"BOMB.ANS\": unpacks to more than 100"), std::string::npos) << listed.err;
}

// Folders inside the pack are listed as one folder's files: two files of the
// same name get two names, each opening its own bytes; a folder's own
// catalogue is a file like any other.
TEST_F(PackRun, FilesInFoldersInsideAreListedUnderNamesOfTheirOwn) {
  // The same name README.TXT in three folders, and one file three folders deep.
  const std::map<std::string, std::string> files = {{"README.TXT", "Words of the top\r\n"},
                                                    {"GROUP A/README.TXT", "Words of group A\r\n"},
                                                    {"GROUP B/README.TXT", "Words of group B\r\n"},
                                                    {"GROUP B/1999/MAY/DEEP.TXT", "Words from deep down\r\n"}};
  // This catalogue inside GROUP A must not be used; it counts as one more file.
  std::vector<Member> members = {{"GROUP A/vlmview.dat", "NOTHING.ANS     not this catalogue\r\n"}};
  for (const auto& [path, bytes] : files) members.push_back({path, bytes});
  PackOf(Kind::kZip, "folders.zip", members);
  ProgramRun listed = RunCommand(std::string(COLLECT_PATH) + " --dry-run folders.zip", scratch_.path());
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The top README.TXT keeps its name; the ones from GROUP A and GROUP B get ~1 and ~2, as the
  // table below checks.
  for (const char* name : {"  DEEP.TXT ", "  README.TXT ", "  README~1.TXT ", "  README~2.TXT "}) {
    EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
  }
  const auto site = MadeInto("folders.zip", "site");
  const std::pair<const char*, const char*> named[] = {{"README.TXT", "README.TXT"},
                                                       {"README~1.TXT", "GROUP A/README.TXT"},
                                                       {"README~2.TXT", "GROUP B/README.TXT"},
                                                       {"DEEP.TXT", "GROUP B/1999/MAY/DEEP.TXT"}};
  for (const auto& [dos_name, path] : named) {
    // A missing name compares "" with the expected bytes, so it fails as a mismatch rather than
    // throwing from at().
    EXPECT_EQ(site.count(dos_name) ? site.at(dos_name) : "", files.at(path)) << dos_name;
  }
  // In name order: DEEP.TXT, README.TXT, README~1.TXT, README~2.TXT.
  const std::pair<const char*, const char*> opened[] = {{"", "Words from deep down"},
                                                        {"DOWN,DOWN,", "Words of group A"},
                                                        {"DOWN,DOWN,DOWN,", "Words of group B"}};
  // DEEP.TXT opens with no DOWN, README~1.TXT after two and README~2.TXT after three.
  for (const auto& [downs, words] : opened) {
    ProgramRun run = Viewer("folders.zip", std::string("n,wait:100,SPACE,") + downs + "ENTER,wait:100");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(Screen().find(words), std::string::npos) << words << "\n" << Screen();
  }
}

// Each archive cut to its first half must make the viewer and both velmora-collect modes exit 2
// with exactly one stderr line naming the cut file as damaged.
TEST_F(PackRun, ADamagedArchiveIsOneLineAndExitTwo) {
  fs::create_directory(scratch_.path() / "site");
  const std::pair<Kind, std::string> kinds[] = {{Kind::kZip, "zip"}, {Kind::kTarGz, "tar.gz"}, {Kind::kSevenZip, "7z"}};
  for (const auto& [kind, extension] : kinds) {
    // Pack writes a whole archive of the art files into scratch_ and returns its path, which is
    // read back here.
    std::string whole = ReadFile(Pack(kind, "whole." + extension));
    const std::string cut = "cut." + extension;
    std::ofstream(scratch_.path() / cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string commands[] = {
        std::string("VELMORA_FRONTEND=headless VELMORA_KEYS=ESC ") + VELMORA_PATH + " " + cut,
        std::string(COLLECT_PATH) + " --dry-run " + cut,
        std::string(COLLECT_PATH) + " --made-into site " + cut,
    };
    for (const std::string& command : commands) {
      ProgramRun run = RunCommand(command, scratch_.path());
      EXPECT_EQ(run.status, 2) << command;
      EXPECT_EQ(CountLines(run.err), 1u) << command << "\n" << run.err;
      EXPECT_NE(run.err.find(cut + ": damaged archive: "), std::string::npos) << command << "\n" << run.err;
    }
  }
  // The failed --made-into runs leave the site folder empty: a damaged archive writes nothing.
  EXPECT_TRUE(fs::is_empty(scratch_.path() / "site"));
}

}  // namespace
