#pragma once
// The viewer's terminal front end run in a pseudo-terminal: the test types
// keys, changes the terminal's size and reads what the viewer draws.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Reads the terminal's side `master` until `done` holds for what was read, or
// until `seconds` pass (room for a busy machine); returns what was read.
inline std::string ReadPtyUntil(int master, const std::function<bool(const std::string&)>& done, double seconds) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done(got) && std::chrono::steady_clock::now() < deadline) {
    pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

class PtyViewer {
 public:
  // Starts VELMORA_PATH in the current directory with `environment` (NAME,
  // value; an empty value unsets) on a terminal of the given size.
  PtyViewer(const std::vector<std::pair<std::string, std::string>>& environment, int columns, int rows,
            int pixel_width = 0, int pixel_height = 0) {
    winsize size = Size(columns, rows, pixel_width, pixel_height);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("VELMORA_FRONTEND", "terminal", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const char* name : {"DISPLAY", "COLORTERM", "VELMORA_COLORS", "VELMORA_GRAPHICS"}) ::unsetenv(name);
      for (const auto& [name, value] : environment) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      ::execl(VELMORA_PATH, VELMORA_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtyViewer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyViewer(const PtyViewer&) = delete;
  PtyViewer& operator=(const PtyViewer&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Reads until `done` holds for what was read since the last call, or until
  // `seconds` pass (room for a busy machine); returns what was read.
  std::string ReadUntil(const std::function<bool(const std::string&)>& done, double seconds = 60) {
    return ReadPtyUntil(master_, done, seconds);
  }
  // Everything drawn within `seconds`.
  std::string ReadFor(double seconds) {
    return ReadUntil([](const std::string&) { return false; }, seconds);
  }
  // Reads until the viewer has been quiet for `quiet_ms` (at most `seconds`).
  std::string ReadUntilQuiet(int quiet_ms, double seconds = 60) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string more = ReadFor(quiet_ms / 1000.0);
      if (more.empty() && !got.empty()) break;
      got += more;
    }
    return got;
  }

  void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // The kernel tells the viewer with SIGWINCH, as a terminal emulator's resize does.
  void Resize(int columns, int rows, int pixel_width = 0, int pixel_height = 0) {
    winsize size = Size(columns, rows, pixel_width, pixel_height);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }

 private:
  static winsize Size(int columns, int rows, int pixel_width, int pixel_height) {
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(pixel_height);
    return size;
  }

  pid_t pid_ = -1;
  int master_ = -1;
};

}  // namespace testing_support
