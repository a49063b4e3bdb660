// The window for real: SDL's dummy video driver, and a screenshot of the
// window on an X server (Xvfb) compared cell by cell with the font.
#include "host/window/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "host/process/ending_signals.h"
#include "host/core/frame_painter.h"
#include "tests/support/test_font.h"
#include "pc/ansi_console.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/scrollback.h"
#include "pc/video.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "tests/host/window/x11_capture.h"
#include "tools/lib/demo_pictures.h"
#include "formats/pcx_writer.h"

// SDL's X11 start opens a D-Bus connection, and
// libdbus keeps one buffer of it for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, old_.c_str(), 1);
    }
  }

 private:
  const char* name_;
  std::string old_;
};

void PushSdlKey(SDL_Scancode key, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void PushSdlText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  SDL_PushEvent(&e);
}

// A window event: the window presents its picture again.
void RequestPresent(SDL_Window* window) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&e);
}

host::RunOutcome RunWindowed(const std::function<void()>& program, const host::WindowOptions& options) {
  host::RunOutcome outcome;
  std::string error;
  EXPECT_TRUE(host::RunInWindow(program, options, outcome, error)) << error;
  return outcome;
}

// Runs `program` in a window of the dummy driver; `push` sends its events once,
// at the first frame (frame 1 comes from the program's first key read, after
// the machine reset that empties the keyboard). Returns the keys it read up
// to ESC.
std::vector<uint8_t> KeysReadInWindow(const std::function<void()>& program, const std::function<void()>& push,
                                      host::Tall tall = host::Tall::kScroll) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  std::vector<uint8_t> read;
  host::WindowOptions options;
  options.tall = tall;
  bool pushed = false;
  options.after_present = [&](SDL_Window*, uint64_t frame) {
    if (pushed || frame == 0) return;
    pushed = true;
    push();
  };
  host::RunOutcome outcome = RunWindowed(
      [&] {
        program();
        for (uint8_t b = 0; b != 27;) read.push_back(b = pc::ReadKeyByte());
      },
      options);
  EXPECT_EQ(outcome.exit_code, 0);
  return read;
}

TEST(WindowDummyDriver, KeysReachTheProgram) {
  std::vector<uint8_t> read = KeysReadInWindow([] {}, [] {
    PushSdlKey(SDL_SCANCODE_F1, 0);
    PushSdlText("é");
    PushSdlKey(SDL_SCANCODE_UP, KMOD_LCTRL);
    PushSdlKey(SDL_SCANCODE_RETURN, KMOD_LALT);  // full screen, not a key
    PushSdlKey(SDL_SCANCODE_ESCAPE, 0);
  });
  EXPECT_EQ(read, (std::vector<uint8_t>{0, 59, 0x82, 0, 141, 27}));
}

// Shift+PgUp, Shift+PgDn and the wheel look back through the history: the
// program reads none of them, and the keys after them as ever.
TEST(WindowDummyDriver, LookingBackIsNoKeyForTheProgram) {
  std::vector<uint8_t> read = KeysReadInWindow(
      [] {
        for (int i = 0; i < 59; ++i) pc::ansi::Write("a line\r\n");
      },
      [] {
        PushSdlKey(SDL_SCANCODE_PAGEUP, KMOD_LSHIFT);
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = 1;
        SDL_PushEvent(&wheel);
        PushSdlKey(SDL_SCANCODE_PAGEDOWN, KMOD_RSHIFT);
        PushSdlText("x");
        PushSdlKey(SDL_SCANCODE_PAGEUP, 0);
        PushSdlKey(SDL_SCANCODE_ESCAPE, 0);
      });
  EXPECT_EQ(read, (std::vector<uint8_t>{'x', 0, 73, 27}));
}

void PushWheel(int y) {
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = y;
  SDL_PushEvent(&wheel);
}

void WriteTallPage() {
  for (int i = 1; i <= 59; ++i) pc::ansi::Write("row " + std::to_string(i) + (i < 59 ? "\r\n" : ""));
}

// VELMORA_TALL=whole: while a tall page waits, the wheel and the scroll keys
// move through the piece and the program reads none of them; other keys go
// to the program as ever.
TEST(WindowDummyDriver, TheWholePiecesScrollKeysAreTheWindowsOwn) {
  std::vector<uint8_t> read = KeysReadInWindow(WriteTallPage,
                                               [] {
                                                 PushWheel(-1);
                                                 PushSdlKey(SDL_SCANCODE_PAGEDOWN, 0);
                                                 PushSdlKey(SDL_SCANCODE_DOWN, 0);
                                                 PushSdlKey(SDL_SCANCODE_HOME, 0);
                                                 PushSdlKey(SDL_SCANCODE_PAGEUP, KMOD_LSHIFT);
                                                 PushSdlKey(SDL_SCANCODE_F1, 0);
                                                 PushSdlText("x");
                                                 PushSdlKey(SDL_SCANCODE_ESCAPE, 0);
                                               },
                                               host::Tall::kWhole);
  EXPECT_EQ(read, (std::vector<uint8_t>{0, 59, 'x', 27}));
}

void KeepWidePiece() {
  constexpr int kWidth = 160;
  std::vector<uint8_t> rows;
  for (int i = 0; i < pc::kTextRows * kWidth; ++i) rows.insert(rows.end(), {uint8_t('a' + i % 26), 0x07});
  pc::KeepWidePiece(kWidth, std::move(rows));
}

// Shift+Right and Shift+Left look sideways on a wide piece, the program reads
// neither; with Ctrl, or where no piece is wider than the screen, they are its keys.
TEST(WindowDummyDriver, LookingSidewaysIsNoKeyForTheProgram) {
  auto push = [] {
    PushSdlKey(SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
    PushSdlKey(SDL_SCANCODE_LEFT, KMOD_RSHIFT);
    PushSdlKey(SDL_SCANCODE_RIGHT, KMOD_LSHIFT | KMOD_LCTRL);
    PushSdlKey(SDL_SCANCODE_ESCAPE, 0);
  };
  EXPECT_EQ(KeysReadInWindow(KeepWidePiece, push), (std::vector<uint8_t>{0, 116, 27}));
  EXPECT_EQ(KeysReadInWindow([] {}, push), (std::vector<uint8_t>{0, 77, 0, 75, 0, 116, 27}));
}

// A piece wider than the screen but no taller is shown whole as well: the
// scroll keys are the window's own there too.
TEST(WindowDummyDriver, AWidePieceNoTallerThanTheScreenIsShownWhole) {
  std::vector<uint8_t> read = KeysReadInWindow(
      KeepWidePiece,
      [] {
        PushSdlKey(SDL_SCANCODE_PAGEDOWN, 0);
        PushSdlKey(SDL_SCANCODE_DOWN, 0);
        PushSdlKey(SDL_SCANCODE_HOME, 0);
        PushSdlText("x");
        PushSdlKey(SDL_SCANCODE_ESCAPE, 0);
      },
      host::Tall::kWhole);
  EXPECT_EQ(read, (std::vector<uint8_t>{'x', 27}));
}

std::atomic<int> shutdowns{0};

TEST(WindowDummyDriver, ClosingTheWindowEndsTheProgramAsEscDoes) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  shutdowns = 0;
  host::WindowOptions options;
  options.after_present = [](SDL_Window*, uint64_t) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  };
  host::RunOutcome outcome = RunWindowed(
      [] {
        pc::RegisterShutdown([] { ++shutdowns; });
        for (;;) pc::ReadKeyByte();
      },
      options);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(shutdowns, 1);
}

// A program busy where it reads no key (a huge file, say) must not keep the
// process alive: closing the window ends it, and so does SIGTERM, which the
// window does not turn into a close that would wait for the program.
TEST(WindowDummyDriverDeathTest, EveryWayOutEndsABusyProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto busy_after = [](void (*way_out)()) {
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    host::InstallEndingSignals();
    RunWindowed(
        [way_out] {
          way_out();
          for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        {});
    std::exit(3);
  };
  EXPECT_EXIT(busy_after([] {
                SDL_Event e{};
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
              }),
              testing::ExitedWithCode(1), "");
  EXPECT_EXIT(busy_after([] { ::kill(::getpid(), SIGTERM); }), testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(busy_after([] { ::kill(::getpid(), SIGHUP); }), testing::KilledBySignal(SIGHUP), "");
}

TEST(WindowDummyDriver, NoDisplayFallsBackToTheDummyDriver) {
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(host::StartVideo(), "dummy");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

using Xvfb = testing_support::Xvfb;

void DrawTestScreen() {
  pc::VideoState& v = pc::Video();
  const char* lines[] = {"Velmora Viewer under Xvfb", "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB abc 123 !?",
                         "\x01\x02\x03\x04\x05\x06 \xE0\xE1\xE2\xE3"};
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      const char* line = lines[row % 3];
      size_t len = std::char_traits<char>::length(line);
      v.color_text[(row * 80 + col) * 2] = static_cast<uint8_t>(line[(col + row) % len]);
      v.color_text[(row * 80 + col) * 2 + 1] = static_cast<uint8_t>((row * 7 + col) % 128);
    }
  v.cursor_start = 0x20;
  v.dac[pc::TextColorRegister(1) * 3] = 63;  // blue becomes magenta through the DAC
  pc::PublishFrame(true);
}

constexpr int kW = 720, kH = 540;  // a 4:3 window: one pixel across per pixel of the text screen

// Counts the pixels where the window differs from the frame as drawn with the
// font (or the picture's palette). Across, the picture is enlarged by a whole
// number; down, it is stretched and smoothed, so a window pixel must lie
// between the colours of the frame rows it was made from. Outside the 4:3
// viewport the window is black.
int PixelsDifferingFromTheFrame(const std::vector<uint32_t>& shot, const pc::VideoState& frame) {
  host::PaintedFrame expected;
  host::PaintFrame(frame, {true, true}, TestFont(), expected);
  host::Viewport view = host::ViewportFor(kW, kH, expected.width);
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t got = shot[y * kW + x];
      bool inside = x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height;
      bool ok = inside || got == 0;
      if (inside) {
        int sx = (x - view.x) * expected.width / view.width;
        int sy = (y - view.y) * expected.height / view.height;
        for (int shift : {0, 8, 16}) {
          int lo = 255, hi = 0;
          for (int k = std::max(sy - 1, 0); k <= std::min(sy + 1, expected.height - 1); ++k) {
            int c = (expected.pixels[k * expected.width + sx] >> shift) & 255;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
          }
          int c = (got >> shift) & 255;
          ok = ok && c >= lo - 6 && c <= hi + 6;
        }
      }
      if (!ok && ++bad <= 5) ADD_FAILURE() << "window pixel " << x << "," << y << " is " << std::hex << got;
    }
  return bad;
}

class WindowOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new Xvfb(testing_support::WaitForX11Display); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->display().empty()) GTEST_SKIP() << "no Xvfb (or it would not start)";
    display_.emplace("DISPLAY", server_->display().c_str());
    driver_.emplace("SDL_VIDEODRIVER", "x11");
    // Plain X drawing, so the picture is in the X server when the frame is presented.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  void TearDown() override {
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    SDL_Quit();
  }

  // Runs `program` in a window; once `ready` holds for the latest frame, takes
  // the screenshot and then calls `done` (on the main thread).
  host::RunOutcome Capture(const std::function<void()>& program, const std::function<bool(const pc::VideoState&)>& ready,
                           const std::function<void()>& done) {
    int presents = 0;
    host::WindowOptions options{kW, kH,
                                [&](SDL_Window* window, uint64_t number) {
                                  if (number == 0 || !shot_.empty()) return;
                                  pc::LatestFrame(frame_);
                                  if (!ready(frame_)) return;
                                  // Until the window is mapped there is nothing to take. The
                                  // window presents only when something changed, so it is asked.
                                  if (++presents < 3) return RequestPresent(window);
                                  driver_name_ = SDL_GetCurrentVideoDriver();
                                  shot_ = testing_support::X11Screenshot(window, kW, kH);
                                  if (!shot_.empty() || presents > 50) return done();
                                  RequestPresent(window);
                                },
                                tall_};
    return RunWindowed(program, options);
  }

  static Xvfb* server_;
  std::optional<ScopedEnv> display_, driver_;
  std::vector<uint32_t> shot_;
  pc::VideoState frame_;
  std::string driver_name_;
  host::Tall tall_ = host::Tall::kScroll;
};

Xvfb* WindowOnX::server_ = nullptr;

TEST_F(WindowOnX, ScreenshotMatchesTheFontCellByCell) {
  Capture(
      [] {
        DrawTestScreen();
        while (pc::ReadKeyByte() != 27) {
        }
      },
      [](const pc::VideoState&) { return true; }, [] { pc::PushKey(27); });
  ASSERT_EQ(driver_name_, "x11");
  ASSERT_EQ(shot_.size(), size_t(kW) * kH);
  EXPECT_EQ(PixelsDifferingFromTheFrame(shot_, frame_), 0);
}

std::string RowText(const pc::VideoState& v, int row) {
  std::string s;
  for (int col = 0; col < 80; ++col) s += static_cast<char>(v.color_text[(row * 80 + col) * 2]);
  return s;
}

void WriteCatalogue(const testing_support::TempDir& dir) {
  dir.Write("vlmview.dat", "FIRST.ANS   The first page                     A\r\n"
                           "SECOND.PCX  A picture                          P\r\n");
  dir.Write("VLMMODS.DAT", "NONE.MOD\r\n");
}

void CloseWindow() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// The viewer itself, driven through the window's keyboard: no sound, past
// the logo, to the list; then the window is closed.
TEST_F(WindowOnX, ScriptedViewerRunShowsTheList) {
  testing_support::TempDir dir;
  WriteCatalogue(dir);
  bool typed = false;
  auto list_shown = [](const pc::VideoState& v) {
    for (int row = 0; row < 25; ++row)
      if (RowText(v, row).find("SECOND.PCX  A picture") != std::string::npos) return true;
    return false;
  };
  host::RunOutcome outcome = Capture(
      [] { app::RunViewer(); },
      [&](const pc::VideoState& v) {
        if (!typed) {
          typed = true;
          PushSdlText("N");  // the device menu: no sound
          PushSdlText(" ");  // any key ends the logo
        }
        return list_shown(v);
      },
      CloseWindow);
  ASSERT_EQ(driver_name_, "x11");
  ASSERT_EQ(shot_.size(), size_t(kW) * kH);
  EXPECT_EQ(PixelsDifferingFromTheFrame(shot_, frame_), 0);
  EXPECT_EQ(outcome.exit_code, 1);  // closed as ESC closes
}

// A picture in mode 13h, through its palette, enlarged twice across.
TEST_F(WindowOnX, PictureInMode13h) {
  testing_support::TempDir dir;
  WriteCatalogue(dir);
  formats::pcx::Picture picture = tools::GradientPicture();
  std::vector<uint8_t> pcx = formats::pcx::EncodePcx(picture);
  dir.Write("SECOND.PCX", std::string(pcx.begin(), pcx.end()));
  bool typed = false;
  Capture(
      [] { app::RunViewer(); },
      [&](const pc::VideoState& v) {
        if (!typed) {
          typed = true;
          PushSdlText("N");
          PushSdlText(" ");
          PushSdlKey(SDL_SCANCODE_DOWN, 0);
          PushSdlKey(SDL_SCANCODE_RETURN, 0);
        }
        return v.mode == 0x13 && v.graphics[100 * 320 + 20] != 0;
      },
      CloseWindow);
  ASSERT_EQ(driver_name_, "x11");
  ASSERT_EQ(shot_.size(), size_t(kW) * kH);
  EXPECT_EQ(PixelsDifferingFromTheFrame(shot_, frame_), 0);
  // The grey ramp's first step is black; the step at x = 300 is light.
  EXPECT_GT(shot_[(30 + 115 * 480 / 200) * kW + 40 + 2 * 300] & 0xFF, 200u);
}

}  // namespace

namespace {

// Pixel rows [from, from + count) of the window against the text rows `first`..
// of the tall page, drawn alone at one window pixel per VGA pixel.
int RowsDifferingFromThePage(const std::vector<uint32_t>& shot, const pc::VideoState& frame, int first, int from,
                             int count) {
  pc::VideoState page = frame;
  for (int row = 0; row < 25; ++row) {
    std::string text = "row " + std::to_string(first + row);
    for (int col = 0; col < 80; ++col) {
      page.color_text[(row * 80 + col) * 2] = col < int(text.size()) ? uint8_t(text[col]) : ' ';
      page.color_text[(row * 80 + col) * 2 + 1] = 7;
    }
  }
  page.cursor_start |= 0x20;
  host::PaintedFrame expected;
  host::PaintFrame(page, {true, true}, TestFont(), expected);
  int bad = 0;
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < kW; ++x)
      if ((shot[(from + y) * kW + x] & 0xFFFFFF) != (expected.pixels[y * kW + x] & 0xFFFFFF) && ++bad <= 5)
        ADD_FAILURE() << "window pixel " << x << "," << from + y;
  return bad;
}

// VELMORA_TALL=whole: a page of 59 rows waiting for its key fills the
// window's width from its first row on, one window pixel per VGA pixel.
TEST_F(WindowOnX, TheWholePieceFromItsFirstRow) {
  tall_ = host::Tall::kWhole;
  int waited = 0;
  Capture(
      [] {
        WriteTallPage();
        while (pc::ReadKeyByte() != 27) {
        }
      },
      [&](const pc::VideoState& v) { return RowText(v, 24).rfind("row 59", 0) == 0 && ++waited > 3; },
      [] { pc::PushKey(27); });
  ASSERT_EQ(driver_name_, "x11");
  ASSERT_EQ(shot_.size(), size_t(kW) * kH);
  EXPECT_EQ(RowsDifferingFromThePage(shot_, frame_, 1, 0, 400), 0);
  EXPECT_EQ(RowsDifferingFromThePage(shot_, frame_, 26, 400, kH - 400), 0);
}

}  // namespace
