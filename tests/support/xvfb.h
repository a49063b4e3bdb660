#pragma once
// An X server of our own (Xvfb) for the tests that need one, on a display
// number well away from the usual ones.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testing_support {

class Xvfb {
 public:
  // `answers` tells whether an X server answers on a display name within a
  // few seconds (it needs Xlib, which the tests link where they use it).
  explicit Xvfb(bool (*answers)(const char* name)) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
      // Appended, not ":" + ...: g++ 12 at -O3 warns falsely (-Wrestrict) on that form.
      std::string name(1, ':');
      name += std::to_string(300 + (getpid() + attempt * 61) % 600);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid_ > 0 && answers(name.c_str())) {
        display_ = name;
      } else {
        Stop();
      }
    }
  }
  ~Xvfb() { Stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testing_support
