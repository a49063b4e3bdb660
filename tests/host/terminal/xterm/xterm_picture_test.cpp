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

TEST(Xterm, APicturePageShowsThePicturesPixels) {
  if (std::system("command -v xterm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xterm is missing, so the picture in a real sixel terminal is not checked: "
                    "run scripts/install-deps.sh";
  }
  testing_support::Xvfb server(testing_support::X11DisplayAnswers);
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb (or it would not start)";
  TempDir dir;
  const formats::pcx::Picture picture = tools::PlasmaPicture();
  auto pcx = formats::pcx::EncodePcx(picture);
  dir.Write("PLASMA.PCX", std::string(pcx.begin(), pcx.end()));
  dir.Write("vlmview.dat", testing_support::Record("PLASMA.PCX", "a picture", 'P') + "\r\n");
  dir.Write("VLMMODS.DAT", "NONE.MOD\r\n");
  const std::string window_file = (dir.path() / "window").string();

  Ended xterm{StartXterm(server.display(), window_file)};
  ASSERT_GT(xterm.pid, 0);
  unsigned long window = ReadWindowId(window_file);
  ASSERT_NE(window, 0u) << "xterm did not start the viewer";
  // No sound, past the logo, the picture: each once its screen is up.
  for (const char* key : {"n", " ", "\r"}) {
    Sleep(1500);
    ASSERT_TRUE(testing_support::SendX11Keys(server.display(), window, key));
  }
  // The picture, once xterm has drawn it all (at once on an idle machine, a
  // while later on a busy one).
  std::vector<uint32_t> screen;
  Box box;
  int width = 0, height = 0;
  double share = 0;
  for (int look = 0; look < 60 && share <= 0.95; ++look) {
    Sleep(1000);
    screen = testing_support::X11ScreenPixels(server.display(), kScreenWidth, kScreenHeight);
    ASSERT_EQ(screen.size(), size_t(kScreenWidth) * kScreenHeight);
    box = LitBox(screen);
    width = box.right - box.left + 1, height = box.bottom - box.top + 1;
    if (width < 320) continue;
    share = testing_support::ShareOfMatchingPixels(AsPpm(screen, kScreenWidth, kScreenHeight), box.left, box.top,
                                                   width, height, picture, 16);
  }
  if (const char* path = std::getenv("VELMORA_XTERM_SCREENSHOT")) SaveWindow(server.display(), window, screen, path);
  ASSERT_GE(width, 320) << "no picture on the screen";
  EXPECT_NEAR(double(width) / height, 4.0 / 3.0, 0.03);
  EXPECT_GT(share, 0.95);

  // A key ends the picture, and the list comes back in its place.
  ASSERT_TRUE(testing_support::SendX11Keys(server.display(), window, "\r"));
  for (int look = 0; look < 60 && share >= 0.2; ++look) {
    Sleep(1000);
    screen = testing_support::X11ScreenPixels(server.display(), kScreenWidth, kScreenHeight);
    ASSERT_EQ(screen.size(), size_t(kScreenWidth) * kScreenHeight);
    share = testing_support::ShareOfMatchingPixels(AsPpm(screen, kScreenWidth, kScreenHeight), box.left, box.top, width,
                                                   height, picture, 16);
  }
  EXPECT_LT(share, 0.2);
}

}  // namespace
