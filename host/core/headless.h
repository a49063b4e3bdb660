#pragma once
// The headless front end: keys from a script, time on the virtual clock, the
// screen written to a file. For tests and scripts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/key_script.h"
#include "host/core/look_back.h"
#include "pc/dos_exec.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace host {

// The screen as text: 25 lines of 80 characters (UTF-8), an empty line, then
// 25 lines of 160 hex digits of the attributes.
std::string TextScreenDump();
std::string TextScreenDump(const pc::VideoState& video);
// Mode 13h as a binary PPM (P6, 320x200) in the DAC's colours.
std::string GraphicsScreenDump();
// The dump for the current mode: the picture in mode 13h, the text otherwise.
std::string ScreenDump();

// How a headless run starts child programs: the desktop hands in its
// pseudo-terminal (host/child); without a runner none starts.
using ChildRunner = void (*)(const pc::dos::ChildRequest& request);
void SetChildRunner(ChildRunner runner);

class HeadlessHost : public pc::Host {
 public:
  // With no keys left, a program that only polls ends after `idle_limit_us`
  // of virtual time.
  HeadlessHost(std::vector<KeyToken> tokens, std::string screen_path, uint64_t idle_limit_us = 60'000'000);
  void WaitForKey() override;
  void PollKeys() override;
  bool FeedChild(uint64_t quiet_ms) override;
  void RunChild(const pc::dos::ChildRequest& request) override;
  // Writes the screen to the screen file, if one was named.
  void WriteScreen();
  std::string LookBackDump();
  // Where the keys have looked back to (SPGUP, SPGDN).
  const LookBack& look_back() const { return look_back_; }

 private:
  void Feed(bool blocking);
  [[noreturn]] void EndRun();

  LookBack look_back_;
  KeyScriptPlayer script_;
  std::string screen_path_;
  uint64_t idle_limit_us_;
  std::optional<uint64_t> deliver_at_us_;
  std::optional<uint64_t> exhausted_at_us_;
  std::optional<std::chrono::steady_clock::time_point> child_deliver_at_;
};

// The whole headless run from the environment; returns the exit status.
int RunHeadless();

}  // namespace host
