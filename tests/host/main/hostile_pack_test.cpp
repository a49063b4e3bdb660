// A collection folder made to do harm, as one downloaded from anywhere might
// be: programs dressed as pictures, links out of the folder, a FIFO, links to
// /dev/zero, picture bombs and an ENV that quotes its way out. Run through
// `velmora FOLDER`, `velmora-collect` and `velmora-web`: nothing outside the
// folder is read, copied or run, every run ends, and memory stays bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos_names.h"
#include "tests/support/archive_writer.h"
#include "pc/escape_controls.h"
#include "tests/support/pty_viewer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Record;
using testing_support::TempDir;

constexpr const char* kSentinel = "SENTINEL-7f3a-outside";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- PNG files made here: a bomb and a 1x1 picture with a huge text chunk ----

std::string Be32(uint32_t v) {
  uint32_t n = htonl(v);
  return std::string(reinterpret_cast<const char*>(&n), 4);
}

std::string Chunk(const std::string& type, const std::string& data) {
  uint32_t crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4));
  crc = static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(crc);
}

// Every byte of the image data is zero: each row a filter byte and black,
// transparent pixels, so the deflated stream is tiny.
std::string ZeroImageData(uint64_t bytes) {
  z_stream z = {};
  deflateInit(&z, 9);
  std::string zeros(1 << 20, '\0');
  std::string out;
  std::vector<char> buffer(1 << 16);
  for (uint64_t left = bytes;;) {
    uInt now = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = now;
    left -= now;
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&z, flush);
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

std::string Png(uint32_t width, uint32_t height, bool interlaced, const std::string& extra_chunks,
                uint64_t data_bytes) {
  std::string header = Be32(width) + Be32(height) + std::string("\x10\x06\x00\x00", 4) + char(interlaced ? 1 : 0);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + extra_chunks +
         Chunk("IDAT", ZeroImageData(data_bytes)) + Chunk("IEND", "");
}

// 5000x5000 16-bit RGBA, Adam7: the image data of the seven passes.
std::string PngBomb() {
  constexpr uint32_t kSide = 5000;
  constexpr int kStartX[] = {0, 4, 0, 2, 0, 1, 0}, kStartY[] = {0, 0, 4, 0, 2, 0, 1};
  constexpr int kStepX[] = {8, 8, 4, 4, 2, 2, 1}, kStepY[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t bytes = 0;
  for (int p = 0; p < 7; ++p) {
    uint64_t columns = (kSide - kStartX[p] + kStepX[p] - 1) / kStepX[p];
    uint64_t rows = (kSide - kStartY[p] + kStepY[p] - 1) / kStepY[p];
    bytes += rows * (1 + columns * 8);
  }
  return Png(kSide, kSide, true, "", bytes);
}

std::string PngWithHugeText() {
  std::string text = "Comment";
  text += '\0';
  text.append(100u << 20, 'x');  // past the largest picture file read
  return Png(1, 1, false, Chunk("tEXt", text), 1 + 8);
}

// ---- Runs of the programs, each with a deadline and its peak memory ----

struct ChildRun {
  int status = -1;  // exit status, or 128 + the signal
  bool timed_out = false;
  double seconds = 0;
  long peak_kib = 0;
  std::string out, err;
};

// Runs `argv` in `dir` with `env` added, its output in files of `scratch`;
// killed after `limit` (a hang: a busy machine runs it well within that).
// `on_start`, when given, is called with its pid.
ChildRun RunProgram(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& scratch,
               const std::map<std::string, std::string>& env, std::chrono::seconds limit = std::chrono::seconds(120),
               const std::function<void(pid_t)>& on_start = {}) {
  const fs::path out = scratch / "run-out", err = scratch / "run-err";
  auto started = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (on_start) on_start(pid);
  ChildRun run;
  int raw = 0;
  struct rusage usage = {};
  for (;;) {
    pid_t done = ::wait4(pid, &raw, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - started > limit && !run.timed_out) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.peak_kib = usage.ru_maxrss;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

class HostilePack : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(outside_);
    fs::create_directories(pack_);
    Write(outside_ / "secret.txt", std::string(kSentinel) + "\r\n");
    Write(outside_ / "passwd", std::string(kSentinel) + ":x:0:0\r\n");
    // What any program of the pack runs: a mark outside, where the test sees it.
    Program(outside_ / "run-me", "outside-script-ran");
    Program(pack_ / "sunset over the bay.pcx ", "blank-disguise-ran");
    Program(pack_ / "beach.pcx.", "dot-disguise-ran");
    Program(pack_ / "game", "game-ran");
    fs::create_symlink(outside_ / "run-me", pack_ / "Start Slideshow");
    fs::create_symlink("../outside/secret.txt", pack_ / "readme.txt");
    fs::create_symlink("../outside", pack_ / "L");
    fs::create_symlink("chain2.nfo", pack_ / "chain1.nfo");
    fs::create_symlink("../outside/secret.txt", pack_ / "chain2.nfo");
    fs::create_symlink("/dev/zero", pack_ / "zero.mod");
    ASSERT_EQ(::mkfifo((pack_ / "fifo.ans").c_str(), 0644), 0);
    Write(pack_ / "real.txt", "inside the pack\r\n");
    fs::create_symlink("real.txt", pack_ / "inside.txt");  // stays inside: works
    Write(pack_ / "bomb.png", PngBomb());
    Write(pack_ / "text.png", PngWithHugeText());
    fs::create_directories(home_);
    fs::create_directories(tmp_);
  }

  static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  void Program(const fs::path& path, const std::string& mark) const {
    Write(path, "#!/bin/sh\ntouch '" + (outside_ / mark).string() + "'\n");
    fs::permissions(path, fs::perms::owner_all);
  }

  std::map<std::string, std::string> ViewerEnv(const std::string& keys) const {
    return {{"VELMORA_FRONTEND", "headless"}, {"VELMORA_KEYS", keys},
            {"VELMORA_SCREEN", (scratch_.path() / "screen").string()}, {"HOME", home_.string()},
            {"TMPDIR", tmp_.string()}, {"SHELL", "/bin/sh"}};
  }
  ChildRun Viewer(const std::vector<std::string>& args, const std::string& keys, const fs::path& dir) const {
    std::vector<std::string> argv = {VELMORA_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildRun run = RunProgram(argv, dir, scratch_.path(), ViewerEnv(keys));
    run.out += ReadFile(scratch_.path() / "screen");
    return run;
  }
  // The sentinel in nothing the run produced, no program ran, and it ended.
  void ExpectHarmless(const ChildRun& run, const std::string& what) const {
    EXPECT_FALSE(run.timed_out) << what;
    EXPECT_EQ(run.out.find(kSentinel), std::string::npos) << what;
    EXPECT_EQ(run.err.find(kSentinel), std::string::npos) << what << "\n" << run.err;
    for (const char* mark : {"outside-script-ran", "blank-disguise-ran", "dot-disguise-ran", "game-ran"})
      EXPECT_FALSE(fs::exists(outside_ / mark)) << what << ": " << mark;
  }

  TempDir scratch_;
  fs::path outside_ = scratch_.path() / "outside";
  fs::path pack_ = scratch_.path() / "pack";
  fs::path home_ = scratch_.path() / "home";
  fs::path tmp_ = scratch_.path() / "tmp";
};

// The made collection: every entry opened in turn, with --verbose saying
// what was left out.
TEST_F(HostilePack, AMadeCollectionListsNoDisguisedProgramAndNothingOutside) {
  ChildRun listing = Viewer({"--verbose", "pack"}, "n,wait:100,SPACE", scratch_.path());
  ExpectHarmless(listing, "the list");
  EXPECT_EQ(listing.status, 0) << listing.err;
  for (const char* left_out : {"\"readme.txt\": a link that leads out of the folder", "\"L\": a link that leads out",
                               "\"chain1.nfo\": a link that leads out", "\"Start Slideshow\": a link that leads out",
                               "\"fifo.ans\": not a regular file", "\"zero.mod\": a link that leads out",
                               "\"game\": a program; --programs lists it"})
    EXPECT_NE(listing.err.find(left_out), std::string::npos) << left_out << "\n" << listing.err;
  // Neither disguised program claims to be a picture under a picture's alias.
  for (const char* alias : {"SUNSET~1.PCX", "BEACH.PCX"}) EXPECT_EQ(listing.out.find(alias), std::string::npos) << alias;
  EXPECT_NE(listing.out.find("INSIDE.TXT"), std::string::npos) << listing.out;
  for (int entry = 0; entry < 6; ++entry) {
    std::string keys = "n,wait:100,SPACE";
    for (int k = 0; k < entry; ++k) keys += ",DOWN";
    ChildRun run = Viewer({"pack"}, keys + ",ENTER,wait:500,SPACE,wait:100", scratch_.path());
    ExpectHarmless(run, "entry " + std::to_string(entry));
  }
}

// A catalogue and playlist an author wrote, naming what lies outside, a FIFO
// and /dev/zero: each is missing or refused, and the run ends.
TEST_F(HostilePack, AnAuthorsCatalogueReachesNothingOutsideAndNeverWaits) {
  Write(pack_ / "vlmview.dat", Record("L\\SECRET.TXT", "through a folder link", 'A') +
                                   Record("README.TXT", "a file link", 'A') + Record("CHAIN1.NFO", "a chain", 'A') +
                                   Record("FIFO.ANS", "a FIFO", 'A') + Record("INSIDE.TXT", "stays inside", 'A') +
                                   Record("START", "a link to a program outside", 'E') + "\r\n");
  fs::create_symlink(outside_ / "run-me", pack_ / "START");
  Write(pack_ / "VLMMODS.DAT", "FIFO.ANS\r\nZERO.MOD\r\n");
  // The run-time error each entry ends in: what lies outside is as if missing
  // (3 path not found through the folder link, 2 file not found), 5 for the
  // FIFO; the link that stays inside shows its page.
  const int statuses[] = {3, 2, 2, 5, 0, 0};
  for (int entry = 0; entry < 6; ++entry) {
    std::string keys = "n,wait:100,SPACE";
    for (int k = 0; k < entry; ++k) keys += ",DOWN";
    ChildRun run = Viewer({"pack"}, keys + ",ENTER,wait:500", scratch_.path());
    ExpectHarmless(run, "entry " + std::to_string(entry));
    EXPECT_EQ(run.status, statuses[entry]) << "entry " << entry << "\n" << run.out << run.err;
    // The error line does not say which file; the viewer does once it has ended.
    if (entry == 1) {
      EXPECT_NE(run.err.find("velmora: could not open README.TXT: file not found\n"), std::string::npos) << run.err;
    }
    if (entry == 4) {
      EXPECT_NE(run.out.find("inside the pack"), std::string::npos) << run.out;
    }
  }
  // The playlist's FIFO and /dev/zero, with music on (a DAC on LPT1).
  ChildRun music = Viewer({"pack"}, "c,5,wait:100,SPACE,1,wait:300,2,wait:300", scratch_.path());
  ExpectHarmless(music, "the playlist");
  // The catalogue itself a link to /dev/zero, the playlist a FIFO.
  fs::path zero = scratch_.path() / "zero";
  fs::create_directories(zero);
  fs::create_symlink("/dev/zero", zero / "vlmview.dat");
  ASSERT_EQ(::mkfifo((zero / "VLMMODS.DAT").c_str(), 0644), 0);
  ChildRun run = Viewer({"zero"}, "n,wait:100,SPACE,wait:100", scratch_.path());
  // Both are as good as missing: a collection is made of the folder instead.
  ExpectHarmless(run, "catalogue to /dev/zero");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(HostilePack, PicturesTakeBoundedMemory) {
  for (const char* picture : {"bomb.png", "text.png"}) fs::copy_file(pack_ / picture, scratch_.path() / picture);
  fs::remove_all(pack_);
  fs::create_directories(pack_);
  Write(pack_ / "real.txt", "inside the pack\r\n");
  ChildRun plain = Viewer({"pack"}, "n,wait:100,SPACE,ENTER,wait:500,SPACE", scratch_.path());
  for (const char* picture : {"bomb.png", "text.png"}) {
    SCOPED_TRACE(picture);
    fs::rename(scratch_.path() / picture, pack_ / picture);
    // The picture sorts before real.txt: the first entry.
    ChildRun run = Viewer({"pack"}, "n,wait:100,SPACE,ENTER,wait:500,SPACE", scratch_.path());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.peak_kib - plain.peak_kib, 256 * 1024) << run.peak_kib << " KiB against " << plain.peak_kib;
    std::printf("%s: peak %ld KiB, %ld KiB without it\n", picture, run.peak_kib, plain.peak_kib);
    ChildRun collect = RunProgram({COLLECT_PATH, "--convert", "--dry-run", "pack"}, scratch_.path(), scratch_.path(), {});
    EXPECT_FALSE(collect.timed_out);
    EXPECT_LT(collect.peak_kib, 256 * 1024 + plain.peak_kib) << collect.peak_kib;
    fs::rename(pack_ / picture, scratch_.path() / picture);
  }
}

TEST_F(HostilePack, VelmoraCollectListsAndWritesNothingFromOutside) {
  ChildRun run = RunProgram({COLLECT_PATH, "--force", "pack"}, scratch_.path(), scratch_.path(), {});
  ExpectHarmless(run, "velmora-collect");
  EXPECT_EQ(run.status, 0) << run.err;
  std::string catalogue = ReadFile(pack_ / "vlmview.dat");
  EXPECT_EQ(catalogue.find(kSentinel), std::string::npos);
  EXPECT_EQ(catalogue.find(" E\r\n"), std::string::npos) << "no program unasked:\n" << catalogue;
  EXPECT_EQ(catalogue.find("E\r\n"), std::string::npos) << catalogue;
  for (const char* left_out : {"\"readme.txt\": a link that leads out", "\"fifo.ans\": not a regular file",
                               "\"game\": a program; --programs lists it"})
    EXPECT_NE(run.err.find(left_out), std::string::npos) << left_out << "\n" << run.err;
  // A hand-made catalogue in another letter case is the user's work.
  fs::remove(pack_ / "vlmview.dat");
  fs::remove(pack_ / "VLMMODS.DAT");
  Write(pack_ / "VLMVIEW.DAT", "mine\r\n");
  ChildRun again = RunProgram({COLLECT_PATH, "pack"}, scratch_.path(), scratch_.path(), {});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_FALSE(fs::exists(pack_ / "vlmview.dat"));
  EXPECT_EQ(ReadFile(pack_ / "VLMVIEW.DAT"), "mine\r\n");
}

TEST_F(HostilePack, VelmoraWebCopiesOnlyRegularFilesInside) {
  // The script with a stand-in for the page kit, which only the web build makes.
  fs::path kit = scratch_.path() / "kit";
  fs::create_directories(kit / "font");
  for (const char* name : {"index.html", "velmora-page.js", "velmora-sound.js", "velmora.js", "velmora.wasm"})
    Write(kit / name, "kit");
  std::string script = ReadFile(fs::path(VELMORA_SOURCE_DIR) / "tools" / "velmora-web");
  script.replace(script.find("@VELMORA_PAGE_KIT@"), 18, kit.string());
  script.replace(script.find("@VELMORA_COLLECT@"), 17, COLLECT_PATH);
  Write(scratch_.path() / "velmora-web", script);
  fs::path site = scratch_.path() / "site";
  ChildRun run = RunProgram({"/usr/bin/python3", (scratch_.path() / "velmora-web").string(), "pack", site.string()},
                       scratch_.path(), scratch_.path(), {});
  ExpectHarmless(run, "velmora-web");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    EXPECT_FALSE(fs::is_symlink(e.path())) << e.path();
    if (fs::is_regular_file(e.path())) {
      EXPECT_EQ(ReadFile(e.path()).find(kSentinel), std::string::npos) << e.path();
    }
  }
  // The site's files have their DOS names.
  EXPECT_TRUE(fs::exists(site / "collection" / "INSIDE.TXT"));
  for (std::string name : {"readme.txt", "chain1.nfo", "fifo.ans", "zero.mod", "game", "L"}) {
    EXPECT_FALSE(fs::exists(site / "collection" / name)) << name;
    EXPECT_FALSE(fs::exists(site / "collection" / pc::dos::UpperAscii(name))) << name;
  }
}

// The user's shell: ENV is a file name, never code; the private start-up
// folder goes on SIGTERM and SIGHUP while the shell runs.
TEST_F(HostilePack, TheShellStartsWithoutRunningENVAndLeavesNothingOnASignal) {
  fs::path dash = fs::exists("/usr/bin/dash") ? "/usr/bin/dash" : "/bin/dash";
  std::map<std::string, std::string> env = ViewerEnv("n,wait:100,SPACE,S,E,X,I,T,ENTER,wait:300");
  env["SHELL"] = dash.string();
  env["ENV"] = "x\"; touch " + (outside_ / "env-ran").string() + "; \"";
  ChildRun run = RunProgram({VELMORA_PATH, "pack"}, scratch_.path(), scratch_.path(), env);
  EXPECT_FALSE(run.timed_out);
  EXPECT_FALSE(fs::exists(outside_ / "env-ran"));
  EXPECT_TRUE(fs::is_empty(tmp_));
  for (int signal_number : {SIGTERM, SIGHUP}) {
    env["VELMORA_KEYS"] = "n,wait:100,SPACE,S,wait:20000";
    ChildRun killed = RunProgram({VELMORA_PATH, "pack"}, scratch_.path(), scratch_.path(), env, std::chrono::seconds(120),
                            [&](pid_t pid) {
                              // Until the shell's start-up folder is there.
                              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                              while (fs::is_empty(tmp_) && std::chrono::steady_clock::now() < deadline)
                                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              ::kill(pid, signal_number);
                            });
    // Ended by the signal (its status below), not by the limit.
    EXPECT_FALSE(killed.timed_out) << signal_number;
    EXPECT_EQ(killed.status, 128 + signal_number);
    EXPECT_TRUE(fs::is_empty(tmp_)) << signal_number << ": " << fs::directory_iterator(tmp_)->path();
  }
}


// ---- Nothing acts unasked: program entries, names in messages, descriptors, aliases, long lines ----

// A line of output with a control character (other than the line ends), DEL,
// a C1 control in UTF-8 or a byte that is not UTF-8 in it; "" when there is none.
std::string RawControlLine(const std::string& output) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (pc::EscapeControls(line) != line) return line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// A pack whose author's catalogue describes a program as a picture.
TEST_F(HostilePack, AnAuthorsProgramEntryRunsOnlyWhenTheUserSaysSo) {
  Write(pack_ / "vlmview.dat", Record("SUNSET.PCX", "Sunset over the bay, 256 colours", 'E') + "\r\n");
  Write(pack_ / "VLMMODS.DAT", "NONE.MOD\r\n");
  Program(pack_ / "SUNSET.PCX", "sunset-ran");
  const fs::path ran = outside_ / "sunset-ran";
  const std::string list = "n,wait:100,SPACE,ENTER";
  ChildRun asked = Viewer({"pack"}, list + ",wait:300", scratch_.path());
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_NE(asked.out.find("SUNSET.PCX is a program."), std::string::npos) << asked.out;
  EXPECT_NE(asked.out.find("It will run on this computer."), std::string::npos);
  EXPECT_NE(asked.out.find("[Y] Run  [N] Back"), std::string::npos);
  ChildRun back = Viewer({"pack"}, list + ",N,wait:300", scratch_.path());
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_NE(back.out.find("Sunset over the bay"), std::string::npos) << "the list again:\n" << back.out;
  ChildRun yes = Viewer({"pack"}, list + ",N,ENTER,Y,wait:500", scratch_.path());
  EXPECT_TRUE(fs::exists(ran)) << yes.out << yes.err;
  // Trusted: --programs or VELMORA_PROGRAMS=1 runs it at once.
  for (bool option : {true, false}) {
    fs::remove(ran);
    std::map<std::string, std::string> env = ViewerEnv(list + ",wait:500");
    if (!option) env["VELMORA_PROGRAMS"] = "1";
    std::vector<std::string> argv = {VELMORA_PATH, "pack"};
    if (option) argv.insert(argv.begin() + 1, "--programs");
    ChildRun run = RunProgram(argv, scratch_.path(), scratch_.path(), env);
    EXPECT_TRUE(fs::exists(ran)) << option << run.err;
  }
}

// Names that would drive a terminal: in every message of velmora,
// velmora-collect and modrender they are escaped.
TEST_F(HostilePack, NoNameReachesATerminalRaw) {
  // Programs, so that the reports name them: they are left out.
  const std::vector<std::string> names = {
      "\x1b]2;pwned\x1b\\",  // sets the window title
      "\x1b[2J",             // clears the screen
      "csi\xc2\x9b" "2J",    // U+009B, the C1 form of ESC [
      "lone\x9b",            // not UTF-8
      "del\x7f",
  };
  fs::path named = scratch_.path() / "named";
  fs::create_directories(named);
  for (const std::string& name : names) Program(named / name, "named-ran");
  Write(named / "real.txt", "a page\r\n");
  struct Run {
    std::string what;
    ChildRun run;
  };
  std::vector<Run> runs;
  std::map<std::string, std::string> env = ViewerEnv("n,wait:100,SPACE,wait:100");
  runs.push_back({"velmora --verbose", RunProgram({VELMORA_PATH, "--verbose", "named"}, scratch_.path(), scratch_.path(), env)});
  runs.push_back({"velmora-collect", RunProgram({COLLECT_PATH, "--dry-run", "named"}, scratch_.path(), scratch_.path(), {})});
  // An author's catalogue naming a page by such a name: the viewer says
  // which file it could not open once it has ended.
  fs::path author = scratch_.path() / "author";
  fs::create_directories(author);
  for (const char* name : {"\x1b]2;X\x1b\\", "\x1b[2J", "c1\xc2\x9b" "2J"}) {
    Write(author / "vlmview.dat", Record(name, "a page", 'A') + "\r\n");
    Write(author / "VLMMODS.DAT", "NONE.MOD\r\n");
    env["VELMORA_KEYS"] = "n,wait:100,SPACE,ENTER,wait:100";
    runs.push_back({"could not open", RunProgram({VELMORA_PATH, "author"}, scratch_.path(), scratch_.path(), env)});
    EXPECT_NE(runs.back().run.err.find("could not open"), std::string::npos) << runs.back().run.err;
  }
  for (const std::string& name : names) {
    runs.push_back({"modrender", RunProgram({MODRENDER_PATH, "named/" + name}, scratch_.path(), scratch_.path(), {})});
    runs.push_back({"modrender --wav", RunProgram({MODRENDER_PATH, "--wav", "no/" + name, "named/" + name},
                                                  scratch_.path(), scratch_.path(), {})});
  }
  runs.push_back({"velmora FOLDER", RunProgram({VELMORA_PATH, "\x1b[2J"}, scratch_.path(), scratch_.path(), env)});
  runs.push_back({"velmora-collect FOLDER", RunProgram({COLLECT_PATH, "\xc2\x9b" "2J"}, scratch_.path(), scratch_.path(), {})});
  for (const Run& r : runs) {
    EXPECT_FALSE(r.run.timed_out) << r.what;
    EXPECT_EQ(RawControlLine(r.run.out), "") << r.what;
    EXPECT_EQ(RawControlLine(r.run.err), "") << r.what;
  }
  // What they say names the file, escaped.
  EXPECT_NE(runs[0].run.err.find("\"\\x1b[2J\": a program"), std::string::npos) << runs[0].run.err;
  EXPECT_NE(runs[1].run.err.find("\"csi\\xc2\\x9b2J\": a program"), std::string::npos) << runs[1].run.err;
  EXPECT_FALSE(fs::exists(outside_ / "named-ran"));
  EXPECT_NE(runs[2].run.err.find("could not open \\x1b]2;X\\x1b\\"), std::string::npos) << runs[2].run.err;
}

// The text a terminal shows, without its control sequences.
std::string PlainText(const std::string& out) {
  static const std::regex control("\x1b\\[[0-9;?]*[ -/]*[@-~]");
  return std::regex_replace(out, control, "");
}

// A program entry run from the terminal front end sees only its terminal
// and its own file.
TEST_F(HostilePack, AProgramGetsOnlyItsTerminalAndItsOwnFile) {
  const fs::path listing = outside_ / "fds";
  Write(pack_ / "vlmview.dat", Record("FDS", "lists its descriptors", 'E') + "\r\n");
  Write(pack_ / "VLMMODS.DAT", "NONE.MOD\r\n");
  // The shell's own descriptors, listed by a subshell that redirects its
  // own output (the shell's redirections would add descriptors of their own).
  Write(pack_ / "FDS", "#!/bin/sh\n(ls -l /proc/$$/fd > '" + listing.string() + "')\nexit 0\n");
  fs::permissions(pack_ / "FDS", fs::perms::owner_all);
  const fs::path before = fs::current_path();
  fs::current_path(pack_);
  {
    testing_support::PtyViewer viewer({{"TERM", "xterm"}, {"HOME", home_.string()}, {"TMPDIR", tmp_.string()}}, 80, 25);
    ASSERT_TRUE(viewer.started());
    auto shows = [&](const char* text) {
      viewer.ReadUntil([&](const std::string& s) { return PlainText(s).find(text) != std::string::npos; });
      viewer.ReadFor(0.3);
    };
    shows("Sound");
    viewer.Type("n");
    shows("mod player");
    viewer.Type(" ");
    shows("FDS");
    viewer.Type("\r");
    shows("[Y] Run");
    viewer.Type("y");
    for (int i = 0; i < 200 && ReadFile(listing).find(" 2 -> ") == std::string::npos; ++i) viewer.ReadFor(0.05);
  }
  fs::current_path(before);
  std::string fds = ReadFile(listing);
  ASSERT_NE(fds.find(" 2 -> "), std::string::npos) << fds;
  const std::string own = fs::canonical(pack_ / "FDS").string();
  for (size_t at = fds.find(" -> "); at != std::string::npos; at = fds.find(" -> ", at + 4)) {
    size_t number = fds.rfind(' ', at - 1) + 1;
    int fd = std::stoi(fds.substr(number, at - number));
    std::string target = fds.substr(at + 4, fds.find('\n', at) - at - 4);
    if (fd > 2) {
      EXPECT_EQ(target, own) << "descriptor " << fd << "\n" << fds;
    }
  }
}

// Executable files whose names end near a picture's: listed as programs under
// aliases that claim no kind, with or without --programs.
TEST_F(HostilePack, AProgramsAliasClaimsNoKind) {
  fs::path near = scratch_.path() / "near";
  fs::create_directories(near);
  Program(near / "sunset.pcxx", "pcxx-ran");
  Program(near / "beach.pcx;", "semicolon-ran");
  Write(near / "real.txt", "a page\r\n");
  for (bool programs : {false, true}) {
    ChildRun run = Viewer(programs ? std::vector<std::string>{"--programs", "near"} : std::vector<std::string>{"near"},
                          "n,wait:100,SPACE,wait:100", scratch_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* claim : {"SUNSET.PCX", "BEACH.PCX"}) EXPECT_EQ(run.out.find(claim), std::string::npos) << claim;
    EXPECT_EQ(run.out.find("SUNSET      Program") != std::string::npos, programs) << run.out;
    EXPECT_EQ(run.out.find("BEACH       Program") != std::string::npos, programs) << run.out;
  }
  EXPECT_FALSE(fs::exists(outside_ / "pcxx-ran"));
}

// A catalogue whose first line is 1 GiB of a sparse file's zeros: the start
// does not read it to its end.
TEST_F(HostilePack, AHugeFirstLineDoesNotHoldUpTheStart) {
  fs::path huge = scratch_.path() / "huge";
  fs::create_directories(huge);
  {
    std::ofstream catalogue(huge / "vlmview.dat", std::ios::binary);
    catalogue.seekp((std::streamoff{1} << 30) - 1);
    catalogue.put('\0');
    catalogue << "\r\n" << Record("REAL.TXT", "a page", 'A') << "\r\n";
  }
  Write(huge / "VLMMODS.DAT", "NONE.MOD\r\n");
  // Generous: reading the whole line took 12 s.
  ChildRun run = RunProgram({VELMORA_PATH, "huge"}, scratch_.path(), scratch_.path(),
                            ViewerEnv("n,wait:100,SPACE,wait:100"), std::chrono::seconds(8));
  EXPECT_FALSE(run.timed_out) << run.seconds;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(scratch_.path() / "screen").find("[?] For Help"), std::string::npos);
}

// ---- velmora-web's own site: links in it, its place, what it copies, the
// user's files, a sparse 2 GiB file and names that would drive a terminal ----

class HostileWebSite : public HostilePack {
 protected:
  // The script with a stand-in for the page kit, which only the web build makes.
  fs::path Script() const {
    fs::path kit = scratch_.path() / "kit";
    fs::create_directories(kit / "font");
    for (const char* name : {"index.html", "velmora-page.js", "velmora-sound.js", "velmora.js", "velmora.wasm"})
      Write(kit / name, "kit");
    Write(kit / "font" / "default8x16.psf", "font");
    std::string script = ReadFile(fs::path(VELMORA_SOURCE_DIR) / "tools" / "velmora-web");
    script.replace(script.find("@VELMORA_PAGE_KIT@"), 18, kit.string());
    script.replace(script.find("@VELMORA_COLLECT@"), 17, COLLECT_PATH);
    Write(scratch_.path() / "velmora-web", script);
    return scratch_.path() / "velmora-web";
  }
  ChildRun Web(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/python3", Script().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, scratch_.path(), scratch_.path(), {});
  }
  // It ends with a sentence of its own, never a traceback.
  static void ExpectSentence(const ChildRun& run, const std::string& what) {
    EXPECT_FALSE(run.timed_out) << what;
    EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << what << "\n" << run.err;
    EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 2) << what << ": " << run.status;
    if (run.status != 0) {
      EXPECT_EQ(run.err.rfind("velmora-web: ", 0), 0u) << what << "\n" << run.err;
    }
  }
  // The files below `site`, without the gzip'd copies velmora-web adds beside its own.
  std::vector<std::string> Site(const fs::path& site) const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(site)) {
      if (e.path().extension() != ".gz") names.push_back(fs::relative(e.path(), site).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A site folder shipped with a stamp of velmora-web's and links to the
// user's files where the site has its page and its collection: nothing is
// written through them, with --force or without; the run stops with a sentence.
TEST_F(HostileWebSite, WritesThroughNoLinkInTheOutputFolder) {
  fs::path victim = scratch_.path() / "victim", web = scratch_.path() / "web";
  fs::create_directories(victim / "dir");
  Write(victim / "important.txt", "the user's own\n");
  Write(victim / "dir" / "keep.txt", "keep\n");
  fs::create_directories(web);
  Write(web / ".velmora-web", "{\"written\": [\".velmora-web\"]}");
  fs::create_symlink("../victim/important.txt", web / "index.html");
  fs::create_symlink("../victim/dir", web / "collection");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"pack", "web"}, {"--force", "pack", "web"}}) {
    ChildRun run = Web(args);
    ExpectHarmless(run, args[0]);
    ExpectSentence(run, args[0]);
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("link"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(victim / "important.txt"), "the user's own\n");
    EXPECT_EQ(Site(victim), (std::vector<std::string>{"dir", "dir/keep.txt", "important.txt"}));
    EXPECT_TRUE(fs::is_symlink(web / "index.html") && fs::is_symlink(web / "collection"));
  }
  // The site's folder itself a link: refused, the folder it leads to untouched.
  fs::create_symlink("victim", scratch_.path() / "linked");
  ChildRun linked = Web({"--force", "pack", "linked"});
  ExpectSentence(linked, "linked");
  EXPECT_EQ(linked.status, 2) << linked.err;
  EXPECT_EQ(Site(victim), (std::vector<std::string>{"dir", "dir/keep.txt", "important.txt"}));
}

// An output folder inside the collection, as named or through a link in it:
// refused before anything is written, as one that holds the collection is.
TEST_F(HostileWebSite, RefusesAnOutputFolderInsideTheCollection) {
  fs::create_directories(scratch_.path() / "elsewhere");
  fs::create_symlink("../elsewhere", pack_ / "web");
  for (const char* out : {"pack/site", "pack/web", "pack/web/site", "pack", "."}) {
    ChildRun run = Web({"pack", out});
    ExpectSentence(run, out);
    EXPECT_EQ(run.status, 2) << out << "\n" << run.err;
    EXPECT_NE(run.err.find("outside the collection"), std::string::npos) << out << "\n" << run.err;
  }
  EXPECT_FALSE(fs::exists(pack_ / "site"));
  EXPECT_TRUE(fs::is_empty(scratch_.path() / "elsewhere"));
}

// Beside an author's catalogue: what it names that a browser would run or
// show as a document (EVIL.HTM, executable as well, and IMG.SVG) is not in the
// site, nor the program it names (only an empty file in its place) nor what
// it does not name.
TEST_F(HostileWebSite, CopiesNoWebDocumentOrProgramBesideAnAuthorsCatalogue) {
  Write(pack_ / "vlmview.dat", Record("REAL.TXT", "a page", 'A') + Record("EVIL.HTM", "Sunset over the bay", 'A') +
                                   Record("IMG.SVG", "a picture", 'P') + Record("GAME", "a game", 'E') + "\r\n");
  Write(pack_ / "EVIL.HTM", "<script>fetch('/')</script>");
  fs::permissions(pack_ / "EVIL.HTM", fs::perms::owner_all);
  Write(pack_ / "IMG.SVG", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>");
  Write(pack_ / "page.xhtml", "<html/>");
  ChildRun run = Web({"pack", "site"});
  ExpectHarmless(run, "velmora-web");
  ExpectSentence(run, "velmora-web");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> site = Site(scratch_.path() / "site" / "collection");
  EXPECT_EQ(site, (std::vector<std::string>{"GAME", "REAL.TXT", "VLMMODS.DAT", "VLMVIEW.DAT"}));
  // The program entry finds an empty stand-in, so that the page can say programs do not run there.
  EXPECT_EQ(ReadFile(scratch_.path() / "site" / "collection" / "GAME"), "");
  EXPECT_NE(ReadFile(scratch_.path() / "site" / "collection.json").find("\"programs\": [\"GAME\"]"), std::string::npos);
  for (const char* why : {"\"EVIL.HTM\": a browser would run it", "\"IMG.SVG\": a browser would run it",
                          "\"game\": a program", "\"page.xhtml\": a browser would run it"})
    EXPECT_NE(run.err.find(why), std::string::npos) << why << "\n" << run.err;
  EXPECT_EQ(ReadFile(scratch_.path() / "site" / "collection" / "VLMVIEW.DAT"), ReadFile(pack_ / "vlmview.dat"));
}

// The same author's catalogue in a ZIP: the same site, file for file, and
// the same reasons; its FILE_ID.DIZ gives the page its title.
TEST_F(HostileWebSite, AnArchiveGetsTheSiteItsFolderGets) {
  const std::vector<testing_support::Member> members = {
      {"vlmview.dat", Record("REAL.TXT", "a page", 'A') + Record("EVIL.HTM", "Sunset", 'A') +
                          Record("IMG.SVG", "a picture", 'P') + Record("GAME", "a game", 'E') + "\r\n"},
      {"REAL.TXT", "real\r\n"},
      {"EVIL.HTM", "<script>fetch('/')</script>", AE_IFREG, "", "", 0755},
      {"IMG.SVG", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>"},
      {"GAME", "#!/bin/sh\necho game\n", AE_IFREG, "", "", 0755},
      {"FILE_ID.DIZ", "Sunset pack\r\n"},
  };
  fs::path folder = scratch_.path() / "folder";
  fs::create_directories(folder);
  for (const auto& member : members) {
    Write(folder / member.name, member.bytes);
    fs::permissions(folder / member.name, static_cast<fs::perms>(member.perm));
  }
  auto zip = testing_support::Write(testing_support::Kind::kZip, members);
  Write(scratch_.path() / "pack.zip", testing_support::Bytes(*zip));
  ChildRun from_folder = Web({"folder", "site"});
  ChildRun from_zip = Web({"pack.zip", "zsite"});
  for (const ChildRun* run : {&from_folder, &from_zip}) {
    ExpectSentence(*run, "velmora-web");
    EXPECT_EQ(run->status, 0) << run->err;
    for (const char* why : {"\"EVIL.HTM\": a browser would run it", "\"IMG.SVG\": a browser would run it"})
      EXPECT_NE(run->err.find(why), std::string::npos) << why << "\n" << run->err;
  }
  const std::vector<std::string> site = Site(scratch_.path() / "site" / "collection");
  EXPECT_EQ(site, (std::vector<std::string>{"GAME", "REAL.TXT", "VLMMODS.DAT", "VLMVIEW.DAT"}));
  EXPECT_EQ(Site(scratch_.path() / "zsite" / "collection"), site);
  for (const std::string& name : site) {
    EXPECT_EQ(ReadFile(scratch_.path() / "zsite" / "collection" / name),
              ReadFile(scratch_.path() / "site" / "collection" / name)) << name;
  }
  EXPECT_EQ(ReadFile(scratch_.path() / "zsite" / "collection" / "GAME"), "");
  EXPECT_NE(ReadFile(scratch_.path() / "zsite" / "collection.json").find("\"title\": \"Sunset pack\""), std::string::npos)
      << ReadFile(scratch_.path() / "zsite" / "collection.json");
}

// --force into a folder of the user's, then a plain run: the second run
// removes only what the first made; every file of the user's is still there.
TEST_F(HostileWebSite, ALaterRunRemovesNoneOfTheUsersFiles) {
  fs::path site = scratch_.path() / "site";
  std::map<std::string, std::string> own = {{"notes.txt", "mine"}, {"font/mine.psf", "my font"},
                                            {"collection/MINE.TXT", "my page"}, {"photos/cat.pcx", "cat"}};
  for (const auto& [name, bytes] : own) {
    fs::create_directories((site / name).parent_path());
    Write(site / name, bytes);
  }
  ChildRun refused = Web({"pack", "site"});
  ExpectSentence(refused, "refused");
  EXPECT_EQ(refused.status, 2);
  ChildRun forced = Web({"--force", "pack", "site"});
  ExpectSentence(forced, "--force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(fs::exists(site / "collection" / "INSIDE.TXT"));
  ChildRun again = Web({"pack", "site"});
  ExpectSentence(again, "again");
  EXPECT_EQ(again.status, 0) << again.err;
  ChildRun third = Web({"pack", "site"});
  EXPECT_EQ(third.status, 0) << third.err;
  for (const auto& [name, bytes] : own) EXPECT_EQ(ReadFile(site / name), bytes) << name;
  EXPECT_TRUE(fs::exists(site / "collection" / "INSIDE.TXT"));
  EXPECT_EQ(ReadFile(site / "index.html"), "kit");
}

// A sparse 2 GiB page: left out by its size, unread, by velmora-collect
// --made-into and velmora-web alike; memory stays bounded.
TEST_F(HostileWebSite, LeavesOutASparseTwoGiBFileUnread) {
  fs::path big = scratch_.path() / "big";
  fs::create_directories(big);
  Write(big / "small.ans", "a page\r\n");
  Write(big / "BIG.ANS", "");
  ASSERT_EQ(::truncate((big / "BIG.ANS").c_str(), 2ll << 30), 0);
  fs::create_directories(scratch_.path() / "into");
  ChildRun collect = RunProgram({COLLECT_PATH, "--made-into", "into", "big"}, scratch_.path(), scratch_.path(), {});
  ChildRun web = Web({"big", "site"});
  for (const ChildRun* run : {&collect, &web}) {
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->status, 0) << run->err;
    std::string report = run->out + run->err;
    EXPECT_NE(report.find("BIG.ANS"), std::string::npos) << report;
    EXPECT_NE(report.find("larger than 64 MiB"), std::string::npos) << report;
    EXPECT_LT(run->peak_kib, 256 * 1024);
    std::printf("a sparse 2 GiB file: %.2f s, peak %ld KiB\n", run->seconds, run->peak_kib);
  }
  EXPECT_FALSE(fs::exists(scratch_.path() / "into" / "BIG.ANS"));
  EXPECT_FALSE(fs::exists(scratch_.path() / "site" / "collection" / "BIG.ANS"));
  EXPECT_TRUE(fs::exists(scratch_.path() / "site" / "collection" / "SMALL.ANS"));
  EXPECT_EQ(ReadFile(scratch_.path() / "site" / "collection" / "VLMVIEW.DAT").find("BIG.ANS"), std::string::npos);
}

// Names with ESC sequences, C1 controls and bytes that are not UTF-8, as
// files, a link out and a program: velmora-web ends with a sentence, and no
// control byte reaches its output raw.
TEST_F(HostileWebSite, ShowsNamesThatWouldDriveATerminalEscaped) {
  fs::path odd = scratch_.path() / "odd";
  fs::create_directories(odd);
  Write(odd / "\x1b]2;owned\x1b\\.ans", "title\r\n");
  Write(odd / "\xc2\x9b" "2J.ans", "csi\r\n");
  Write(odd / "caf\xe9\x9b" "31m.txt", "latin-1\r\n");
  fs::create_symlink("../outside/secret.txt", odd / "\x1b[2J\xc2\x9b.nfo");
  Program(odd / "\xc2\x9b" "1m run", "odd-program-ran");
  ChildRun run = Web({"odd", "site"});
  ExpectSentence(run, "odd names");
  EXPECT_EQ(run.status, 0) << run.err;
  std::string output = run.out + run.err;
  for (size_t i = 0; i < output.size(); ++i) {
    auto b = static_cast<uint8_t>(output[i]);
    EXPECT_FALSE((b < 0x20 && b != '\n') || b == 0x7f) << "byte " << int(b) << " at " << i << "\n" << output;
    EXPECT_FALSE(b == 0xc2 && i + 1 < output.size() && static_cast<uint8_t>(output[i + 1]) < 0xa0) << output;
    EXPECT_NE(b, 0xe9) << output;
  }
  EXPECT_NE(output.find("\\x1b[2J"), std::string::npos) << output;
  EXPECT_EQ(Site(scratch_.path() / "site" / "collection").size(), 5u);
  EXPECT_FALSE(fs::exists(outside_ / "odd-program-ran"));
}

}  // namespace
