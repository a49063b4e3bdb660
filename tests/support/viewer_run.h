#pragma once
// Runs the whole viewer headless in the current directory with a key script,
// and reads the resulting screen back cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "host/core/headless.h"
#include "host/core/run.h"
#include "host/process/child_process.h"
#include "pc/clock.h"
#include "pc/video.h"

namespace testing_support {

// Headless runs start child programs as `velmora` does: on a pseudo-terminal.
inline const bool kChildrenOnPty = (host::SetChildRunner(&host::RunChildOnPty), true);

struct ViewerRun {
  int exit_code = -1;
  std::string report;
  pc::VideoState video;  // the machine's video state when the run ended

  uint8_t Char(int col, int row) const { return video.color_text[((row - 1) * 80 + (col - 1)) * 2]; }
  uint8_t Attr(int col, int row) const { return video.color_text[((row - 1) * 80 + (col - 1)) * 2 + 1]; }
  std::string Text(int col, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(Char(col + i, row));
    return s;
  }
};

inline ViewerRun RunViewerWithKeys(const std::string& keys) {
  std::string error;
  auto tokens = host::ParseKeyScript(keys, error);
  EXPECT_TRUE(tokens.has_value()) << error;
  pc::SetClockMode(pc::ClockMode::kVirtual);
  host::HeadlessHost headless(tokens.value_or(std::vector<host::KeyToken>{}), "");
  host::RunOutcome outcome = host::RunProgram(headless);
  ViewerRun run;
  run.exit_code = outcome.exit_code;
  run.report = outcome.report;
  run.video = pc::Video();
  return run;
}

// One catalogue record: 47 characters of text, then the type letter.
inline std::string Record(const std::string& name, const std::string& description, char type) {
  std::string text = name;
  text.resize(12, ' ');
  text += description;
  text.resize(47, ' ');
  return text + type;
}

}  // namespace testing_support
