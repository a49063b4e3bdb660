// A display that takes the connection and never answers: the viewer gives up
// on it after its time limit and takes the terminal instead of waiting for ever.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// A listener on 127.0.0.1 at an X display's port (6000 + n) that accepts and
// says nothing; the display's number, or -1.
struct SilentDisplay {
  int fd = -1, number = -1;
  SilentDisplay() {
    for (int n = 60; n < 200 && number < 0; ++n) {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
        number = n;
      } else {
        close(fd);
        fd = -1;
      }
    }
  }
  ~SilentDisplay() {
    if (fd >= 0) close(fd);
  }
};

TEST(TerminalSilentDisplay, ADisplayThatNeverAnswersMeansTheTerminal) {
#ifndef VELMORA_HAVE_WINDOW
  GTEST_SKIP() << "this build has no window front end";
#endif
  SilentDisplay display;
  ASSERT_GE(display.number, 0) << "no free port for the silent display";
  testing_support::TempDir scratch;
  const std::string name = "127.0.0.1:" + std::to_string(display.number);
  pid_t pid = fork();
  if (pid == 0) {
    // stdin is no terminal, so the terminal front end stops at once.
    execl("/usr/bin/env", "env", "-u", "WAYLAND_DISPLAY", "-u", "VELMORA_FRONTEND", ("DISPLAY=" + name).c_str(), "sh",
          "-c", ("exec " + std::string(VELMORA_PATH) + " . </dev/null >/dev/null 2>err").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // A bounded wait, with room for a busy machine: the fault is a viewer that
  // never gets this far.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "still waiting for the display after 30 s";
  std::ifstream in(scratch.path() / "err");
  std::string err(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(err.rfind("velmora: the display " + name + " does not answer; using the terminal\n", 0), 0u) << err;
  EXPECT_NE(err.find("the terminal front end needs a terminal"), std::string::npos) << err;
}

}  // namespace
