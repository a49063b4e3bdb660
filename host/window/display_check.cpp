#include "host/window/display_check.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace host {

namespace {

constexpr int kAnswerWaitMs = 2000;

// SDL's video started with `driver` alone and stopped again; SDL's reason
// added to `why` when it does not start.
bool DriverAnswers(const char* driver, std::string& why) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  bool answers = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (answers) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    why += (why.empty() ? "" : "; ") + std::string(SDL_GetError());
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return answers;
}

bool AnyDriverAnswers(std::string& why) {
  // SDL would fall back to its off-screen driver and run an invisible window:
  // only the display's own driver counts.
  bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (DriverAnswers(wayland ? "wayland" : "x11", why)) return true;
  return wayland && std::getenv("DISPLAY") && DriverAnswers("x11", why);
}

// The child's end: its reason on the pipe, its answer as its exit status.
[[noreturn]] void ProbeInChild(int out) {
  std::string why;
  bool answers = AnyDriverAnswers(why);
  for (size_t at = 0; at < why.size();) {
    ssize_t n = write(out, why.data() + at, why.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  _exit(answers ? 0 : 1);
}

// Reads the child's reason until it closes the pipe or the deadline passes.
bool ReadReason(int in, std::chrono::steady_clock::time_point deadline, std::string& why) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p = {in, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[256];
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    why.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

bool DisplayAnswers(std::string& why) {
  why.clear();
  // A display that takes the connection and never answers would hold SDL (and
  // Xlib inside it) for ever: a child process asks, and is given up on after
  // the time limit.
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return AnyDriverAnswers(why);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    ProbeInChild(pipe_ends[1]);
  }
  close(pipe_ends[1]);
  if (child < 0) {
    close(pipe_ends[0]);
    return AnyDriverAnswers(why);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  bool done = ReadReason(pipe_ends[0], deadline, why);
  close(pipe_ends[0]);
  if (!done) {
    kill(child, SIGKILL);
    why = "no answer within " + std::to_string(kAnswerWaitMs / 1000) + " s";
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace host
