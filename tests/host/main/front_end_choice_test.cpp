// Which front end a bare `velmora` takes: the window only where the display
// answers, else the terminal, with a line saying why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

TEST(FrontEndChoice, ADisplayThatDoesNotAnswerMeansTheTerminal) {
#ifndef VELMORA_HAVE_WINDOW
  GTEST_SKIP() << "this build has no window front end";
#endif
  testing_support::TempDir scratch;
  // Nothing listens on display 987; stdin is no terminal, so the terminal front end stops at once.
  std::string command = "env -u WAYLAND_DISPLAY -u VELMORA_FRONTEND DISPLAY=:987 " + std::string(VELMORA_PATH) +
                        " . </dev/null >/dev/null 2>err";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  std::ifstream in(scratch.path() / "err");
  std::string err(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(err.rfind("velmora: the display :987 does not answer; using the terminal\n", 0), 0u) << err;
  EXPECT_NE(err.find("the terminal front end needs a terminal"), std::string::npos) << err;
}

}  // namespace
