// The window for real: SDL's dummy video driver, and a screenshot of the
// window on an X server (Xvfb) compared cell by cell with the font.
#include "host/window/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/window/frame_painter.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/window/x11_capture.h"

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The previous value is kept so the destructor can put it back.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty saved value is restored by unsetting, so a variable that had been set to the empty
    // string comes back unset.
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
  // snprintf cuts the text to the event's buffer and always ends it with a terminating zero.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  SDL_PushEvent(&e);
}

host::RunOutcome RunWindowed(const std::function<void()>& program, const host::WindowOptions& options) {
  host::RunOutcome outcome;
  std::string error;
  // EXPECT rather than ASSERT lets the function return the outcome even when the run fails.
  EXPECT_TRUE(host::RunInWindow(program, options, outcome, error)) << error;
  return outcome;
}

TEST(WindowDummyDriver, KeysReachTheProgram) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  std::vector<uint8_t> read;
  host::WindowOptions options;
  bool pushed = false;
  // The keys are pushed only after the first present, and only once, since pushed guards every
  // later present.
  options.after_present = [&](SDL_Window*, uint64_t) {
    if (pushed) return;
    pushed = true;
    PushSdlKey(SDL_SCANCODE_F1, 0);
    PushSdlText("é");
    PushSdlKey(SDL_SCANCODE_UP, KMOD_LCTRL);
    PushSdlKey(SDL_SCANCODE_RETURN, KMOD_LALT);  // full screen, not a key
    PushSdlKey(SDL_SCANCODE_ESCAPE, 0);
  };
  host::RunOutcome outcome = RunWindowed(
      [&] {
        // Reads until the ESC byte 27, which is kept as the last byte read.
        for (uint8_t b = 0; b != 27;) read.push_back(b = pc::ReadKeyByte());
      },
      options);
  EXPECT_EQ(outcome.exit_code, 0);
  // F1 gives 0, 59; the text input gives 0x82; Ctrl+Up gives 0, 141; Alt+Enter adds nothing;
  // Escape gives 27.
  EXPECT_EQ(read, (std::vector<uint8_t>{0, 59, 0x82, 0, 141, 27}));
}

std::atomic<int> shutdowns{0};

TEST(WindowDummyDriver, ClosingTheWindowEndsTheProgramAsEscDoes) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  shutdowns = 0;
  host::WindowOptions options;
  // A quit event is pushed after every present, so the program's endless loop below is ended only
  // by the window closing.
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
  // The shutdown callback must have run exactly once, and the run's exit code must be 1.
  EXPECT_EQ(shutdowns, 1);
}

TEST(WindowDummyDriver, NoDisplayFallsBackToTheDummyDriver) {
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  // With no driver or display variable set, StartVideo must settle on the dummy driver.
  EXPECT_EQ(host::StartVideo(), "dummy");
  // Video is shut down again so later tests start it afresh.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// An X server of our own for one test, on a display number well away from
// the usual ones.
class Xvfb {
 public:
  Xvfb() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
      // Display numbers fall in 300 to 899; each retry adds 61 before wrapping, so with pid 1000
      // the first try is :700 and the second :761.
      std::string name = ":" + std::to_string(300 + (getpid() + attempt * 61) % 600);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // If exec fails, the child leaves at once with 127 instead of going on to run the test in
        // a second process.
        _exit(127);
      }
      // A server that started but never answers is stopped, and the loop tries the next number.
      if (pid_ > 0 && testing_support::WaitForX11Display(name.c_str())) {
        display_ = name;
      } else {
        Stop();
      }
    }
  }
  ~Xvfb() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waiting reaps the child so no zombie is left behind.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

void DrawTestScreen() {
  pc::VideoState& v = pc::Video();
  const char* lines[] = {"Velmora Viewer under Xvfb", "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB abc 123 !?",
                         "\x01\x02\x03\x04\x05\x06 \xE0\xE1\xE2\xE3"};
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      const char* line = lines[row % 3];
      size_t len = std::char_traits<char>::length(line);
      // Each row starts its line one character further on, so neighbouring rows differ; attributes
      // cycle through 0 to 127.
      v.color_text[(row * 80 + col) * 2] = static_cast<uint8_t>(line[(col + row) % len]);
      v.color_text[(row * 80 + col) * 2 + 1] = static_cast<uint8_t>((row * 7 + col) % 128);
    }
  v.cursor_start = 0x20;
  v.dac[pc::TextColorRegister(1) * 3] = 63;  // blue becomes magenta through the DAC
  // The frame is published so the window has a picture to present.
  pc::PublishFrame(true);
}

TEST(WindowOnX, ScreenshotMatchesTheFontCellByCell) {
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb (or it would not start)";
  ScopedEnv display("DISPLAY", server.display().c_str());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  // Plain X drawing, so the picture is in the X server when the frame is presented.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  constexpr int kW = 720, kH = 540;  // a 4:3 window: one pixel across per pixel of the text screen
  std::vector<uint32_t> shot;
  std::string driver_name;
  int presents = 0;
  host::WindowOptions options{kW, kH, [&](SDL_Window* window, uint64_t frame) {
                                // Until the window is mapped there is nothing to take.
                                if (frame == 0 || !shot.empty() || ++presents < 3) return;
                                driver_name = SDL_GetCurrentVideoDriver();
                                shot = testing_support::X11Screenshot(window, kW, kH);
                                // ESC ends the program when the shot is taken, or after 50
                                // presents without one, so the test cannot hang.
                                if (!shot.empty() || presents > 50) pc::PushKey(27);
                              }};
  RunWindowed([] {
        DrawTestScreen();
        while (pc::ReadKeyByte() != 27) {
        }
      },
      options);
  // The hints are reset so later tests see SDL's defaults.
  SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  ASSERT_EQ(driver_name, "x11");
  ASSERT_EQ(shot.size(), size_t(kW) * kH);

  pc::VideoState frame;
  pc::LatestFrame(frame);
  host::PaintedFrame expected;
  // The frame the program published is painted at 720 by 400, the reference each window pixel is
  // compared with.
  host::PaintFrame(frame, {true, true}, expected);
  // Rows are stretched by 540/400 and smoothed: a window pixel must lie
  // between the colours of the text-screen rows it was made from.
  int bad_cells = 0;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      int bad = 0;
      for (int y = row * 16 * kH / 400; y < (row + 1) * 16 * kH / 400; ++y)
        for (int x = col * 9; x < col * 9 + 9; ++x) {
          // sy maps the window line back to a source line; the allowed range comes from lines sy -
          // 1 to sy + 1, clamped to 0 and 399.
          int sy = y * 400 / kH;
          uint32_t got = shot[y * kW + x];
          for (int shift : {0, 8, 16}) {
            int lo = 255, hi = 0;
            for (int k = std::max(sy - 1, 0); k <= std::min(sy + 1, 399); ++k) {
              int c = (expected.pixels[k * 720 + x] >> shift) & 255;
              lo = std::min(lo, c);
              hi = std::max(hi, c);
            }
            int c = (got >> shift) & 255;
            // Each colour channel may fall up to 6 outside that range; one channel out marks the
            // pixel bad.
            if (c < lo - 6 || c > hi + 6) {
              ++bad;
              break;
            }
          }
        }
      if (bad > 0) ++bad_cells;
      EXPECT_EQ(bad, 0) << "cell " << col << "," << row;
      // The test stops after more than 10 bad cells, to bound the failure output.
      if (bad_cells > 10) return;
    }
}

}  // namespace
