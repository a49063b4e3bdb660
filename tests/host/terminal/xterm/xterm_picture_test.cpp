// The terminal front end in a real xterm that speaks sixel (-ti vt340), on an
// X server of our own: a picture page shows the picture's own pixels.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ppm.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "tests/support/xvfb.h"
#include "tests/host/terminal/xterm/x11_keys.h"
#include "tools/lib/demo_pictures.h"

namespace {

using testing_support::TempDir;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// xterm as a VT340 (16 colour registers until the viewer asks for 256),
// running the viewer; it writes its window's id to `window_file` first. It
// takes the keys the test sends as X events.
pid_t StartXterm(const std::string& display, const std::string& window_file) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("DISPLAY", display.c_str(), 1);
  setenv("VELMORA_FRONTEND", "terminal", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const char* name : {"COLORTERM", "VELMORA_COLORS", "VELMORA_GRAPHICS"}) unsetenv(name);
  const std::string script = "echo $WINDOWID > '" + window_file + "'; exec \"$0\"";
  execlp("xterm", "xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-fa", "DejaVu Sans Mono", "-fs", "10", "-bg",
         "black", "-fg", "white", "+sb", "-xrm", "XTerm*allowSendEvents: true", "-e", "sh", "-c", script.c_str(),
         VELMORA_PATH, static_cast<char*>(nullptr));
  _exit(127);
}

// Ends the xterm however the test ends.
struct Ended {
  pid_t pid;
  ~Ended() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

unsigned long ReadWindowId(const std::string& window_file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ifstream in(window_file);
    unsigned long id = 0;
    if (in >> id && id != 0) return id;
    Sleep(100);
  }
  return 0;
}

// The smallest rectangle that holds every pixel brighter than near black.
struct Box {
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
};
Box LitBox(const std::vector<uint32_t>& screen) {
  Box box;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      uint32_t p = screen[size_t(y) * kScreenWidth + x];
      if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) <= 24) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

testing_support::Ppm AsPpm(const std::vector<uint32_t>& pixels, int width, int height) {
  testing_support::Ppm ppm{width, height, {}};
  for (uint32_t p : pixels) ppm.rgb.insert(ppm.rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  return ppm;
}

// The window's part of the screen as a PPM, for the README's screenshot.
void SaveWindow(const std::string& display, unsigned long window, const std::vector<uint32_t>& screen,
                const char* path) {
  int x = 0, y = 0, w = 0, h = 0;
  if (!testing_support::X11WindowArea(display, window, x, y, w, h)) return;
  w = std::min(w, kScreenWidth - x), h = std::min(h, kScreenHeight - y);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << ' ' << h << "\n255\n";
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) {
      uint32_t p = screen[size_t(row) * kScreenWidth + col];
      out << char(p >> 16) << char(p >> 8) << char(p);
    }
}

struct Shown {
  std::vector<uint32_t> screen;
  Box box;
  int width = 0, height = 0;
  double share = 0;
};

// The screen once xterm has drawn the picture whole (at once on an idle
// machine, a while later on a busy one), or the last look after a minute.
Shown WaitForPicture(const std::string& display, const formats::pcx::Picture& picture) {
  Shown shown;
  for (int look = 0; look < 60 && shown.share <= 0.95; ++look) {
    Sleep(1000);
    shown.screen = testing_support::X11ScreenPixels(display, kScreenWidth, kScreenHeight);
    if (shown.screen.size() != size_t(kScreenWidth) * kScreenHeight) continue;
    shown.box = LitBox(shown.screen);
    shown.width = shown.box.right - shown.box.left + 1, shown.height = shown.box.bottom - shown.box.top + 1;
    if (shown.width < 320) continue;
    shown.share = testing_support::ShareOfMatchingPixels(AsPpm(shown.screen, kScreenWidth, kScreenHeight),
                                                         shown.box.left, shown.box.top, shown.width, shown.height,
                                                         picture, 16);
  }
  return shown;
}

// The pixel the screen shows for the picture's pixel (x, y).
uint32_t ShownPixel(const Shown& shown, int x, int y) {
  int sx = shown.box.left + int((x + 0.5) * shown.width / 320);
  int sy = shown.box.top + int((y + 0.5) * shown.height / 200);
  return shown.screen[size_t(sy) * kScreenWidth + sx];
}

// xterm running the viewer on a collection of one picture, its page opened.
struct PictureInXterm {
  testing_support::Xvfb server{testing_support::X11DisplayAnswers};
  TempDir dir;
  Ended xterm{0};
  unsigned long window = 0;

  // False when the picture never opened; skips are the caller's.
  bool Open(const char* name, const formats::pcx::Picture& picture) {
    auto pcx = formats::pcx::EncodePcx(picture);
    dir.Write(name, std::string(pcx.begin(), pcx.end()));
    dir.Write("vlmview.dat", testing_support::Record(name, "a picture", 'P') + "\r\n");
    dir.Write("VLMMODS.DAT", "NONE.MOD\r\n");
    const std::string window_file = (dir.path() / "window").string();
    xterm.pid = StartXterm(server.display(), window_file);
    if (xterm.pid <= 0) return false;
    window = ReadWindowId(window_file);
    if (window == 0) return false;
    // No sound, past the logo, the picture: each once its screen is up.
    for (const char* key : {"n", " ", "\r"}) {
      Sleep(1500);
      if (!testing_support::SendX11Keys(server.display(), window, key)) return false;
    }
    return true;
  }
};

bool XtermMissing() { return std::system("command -v xterm >/dev/null 2>&1") != 0; }

TEST(Xterm, APicturePageShowsThePicturesPixels) {
  if (XtermMissing()) {
    GTEST_SKIP() << "xterm is missing, so the picture in a real sixel terminal is not checked: "
                    "run scripts/install-deps.sh";
  }
  PictureInXterm run;
  if (run.server.display().empty()) GTEST_SKIP() << "no Xvfb (or it would not start)";
  const formats::pcx::Picture picture = tools::PlasmaPicture();
  ASSERT_TRUE(run.Open("PLASMA.PCX", picture)) << "xterm did not start the viewer";
  Shown shown = WaitForPicture(run.server.display(), picture);
  if (const char* path = std::getenv("VELMORA_XTERM_SCREENSHOT")) {
    SaveWindow(run.server.display(), run.window, shown.screen, path);
  }
  ASSERT_GE(shown.width, 320) << "no picture on the screen";
  EXPECT_NEAR(double(shown.width) / shown.height, 4.0 / 3.0, 0.03);
  EXPECT_GT(shown.share, 0.95);

  // A key ends the picture, and the list comes back in its place.
  ASSERT_TRUE(testing_support::SendX11Keys(run.server.display(), run.window, "\r"));
  double share = shown.share;
  for (int look = 0; look < 60 && share >= 0.2; ++look) {
    Sleep(1000);
    std::vector<uint32_t> screen = testing_support::X11ScreenPixels(run.server.display(), kScreenWidth, kScreenHeight);
    ASSERT_EQ(screen.size(), size_t(kScreenWidth) * kScreenHeight);
    share = testing_support::ShareOfMatchingPixels(AsPpm(screen, kScreenWidth, kScreenHeight), shown.box.left,
                                                   shown.box.top, shown.width, shown.height, picture, 16);
  }
  EXPECT_LT(share, 0.2);
}

// The grey ramp of 64 steps, 5 pixels each from row 100 to 129, as xterm drew
// the sixel: every step its own untinted grey, close to its palette entry
// (sixel gives colours in percent), none merged into a band with its neighbours.
TEST(Xterm, TheGreyRampKeepsAllSixtyFourSteps) {
  if (XtermMissing()) GTEST_SKIP() << "xterm is missing: run scripts/install-deps.sh";
  PictureInXterm run;
  if (run.server.display().empty()) GTEST_SKIP() << "no Xvfb (or it would not start)";
  const formats::pcx::Picture picture = tools::GradientPicture();
  ASSERT_TRUE(run.Open("GRADIENT.PCX", picture)) << "xterm did not start the viewer";
  Shown shown = WaitForPicture(run.server.display(), picture);
  if (const char* path = std::getenv("VELMORA_XTERM_RAMP_SCREENSHOT")) {
    SaveWindow(run.server.display(), run.window, shown.screen, path);
  }
  ASSERT_GE(shown.width, 320) << "no picture on the screen";
  int previous = -1;
  for (int step = 0; step < 64; ++step) {
    uint32_t p = ShownPixel(shown, step * 5 + 2, 115);
    int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    int expected = picture.palette[size_t(8 + step) * 3];
    EXPECT_TRUE(r == g && g == b) << "step " << step << " is tinted: " << r << "," << g << "," << b;
    EXPECT_NEAR(r, expected, 6) << "step " << step;
    EXPECT_GT(r, previous) << "step " << step << " shows the same grey as the step before it";
    previous = r;
  }
}

}  // namespace
