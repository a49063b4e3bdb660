/*
 * Runs the program with no screen or speakers, driving it from the VELMORA_KEYS script.
 * ParseKeyScript turns the comma-separated words into tokens, and HeadlessHost hands them out as
 * the program blocks in WaitForKey or polls in PollKeys, moving the virtual clock on for waits and
 * for polls that find no key. A dump writes the text screen (characters as UTF-8, then attributes
 * in hex) or the 320x200 graphics screen as a PPM to the VELMORA_SCREEN file. The run ends when a
 * blocking read finds the script spent, or when polling goes on idle_limit_us_ past its end.
 * FeedChild plays the same tokens to a child program on the real clock.
 */
#include "host/headless.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

#include "host/run.h"
#include "host/wav_recorder.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/vga.h"
#include "pc/sound.h"
#include "pc/video.h"

namespace host {
namespace {

// Each poll that finds no key moves the virtual clock on by this much, so a program spinning on
// the keyboard still reaches a pending wait and the idle limit.
constexpr uint64_t kPollCostUs = 100;          // virtual time one empty poll takes

const std::map<std::string, std::vector<uint8_t>>& NamedKeys() {
  // Extended keys are two bytes, 0 and then the scan code.
  static const std::map<std::string, std::vector<uint8_t>> keys = {
      {"ENTER", {13}},         {"ESC", {27}},           {"SPACE", {' '}},        {"PLUS", {'+'}},
      {"MINUS", {'-'}},        {"COMMA", {','}},        {"UP", {0, pc::kScanUp}}, {"DOWN", {0, pc::kScanDown}},
      {"LEFT", {0, pc::kScanLeft}}, {"RIGHT", {0, pc::kScanRight}}, {"DEL", {0, pc::kScanDelete}},
      {"HOME", {0, pc::kScanHome}}, {"END", {0, pc::kScanEnd}},   {"PGUP", {0, pc::kScanPgUp}},
      {"PGDN", {0, pc::kScanPgDn}}, {"F11", {0, pc::kScanF11}},   {"F12", {0, pc::kScanF12}},
  };
  return keys;
}

std::optional<KeyToken> ParseToken(const std::string& word) {
  KeyToken t;
  // Any single printable ASCII character other than space stands for itself; a comma can never
  // reach here because commas split the words, hence COMMA and SPACE.
  if (word.size() == 1 && word[0] > ' ' && word[0] < 127) {
    t.bytes = {static_cast<uint8_t>(word[0])};
    return t;
  }
  if (word == "dump") {
    t.kind = KeyToken::kDump;
    return t;
  }
  // At most 14 characters leaves at most 9 digits, so stoull cannot overflow; "wait:" alone is
  // rejected.
  if (word.rfind("wait:", 0) == 0 && word.size() > 5 && word.size() <= 14 &&
      word.find_first_not_of("0123456789", 5) == std::string::npos) {
    t.kind = KeyToken::kWait;
    t.wait_ms = std::stoull(word.substr(5));
    return t;
  }
  if (auto it = NamedKeys().find(word); it != NamedKeys().end()) {
    t.bytes = it->second;
    return t;
  }
  // F1 to F10 take consecutive scan codes from kScanF1; F11 and F12 were already matched in the
  // table, and F0 or F99 fall through to the error.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'F' && word.find_first_not_of("0123456789", 1) == std::string::npos) {
    int n = std::stoi(word.substr(1));
    if (n >= 1 && n <= 10) {
      t.bytes = {0, static_cast<uint8_t>(pc::kScanF1 + n - 1)};
      return t;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<KeyToken>> ParseKeyScript(const std::string& script, std::string& error) {
  std::vector<KeyToken> tokens;
  size_t start = 0;
  // An empty script gives no tokens. An empty word, as in "a,,b" or a trailing comma (start then
  // equals size), fails as an unknown token.
  while (start <= script.size() && !script.empty()) {
    size_t comma = script.find(',', start);
    std::string word = script.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    auto token = ParseToken(word);
    if (!token) {
      error = "VELMORA_KEYS: unknown key token '" + word + "'";
      return std::nullopt;
    }
    tokens.push_back(*token);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return tokens;
}

std::string TextScreenDump() {
  const uint8_t* text = pc::TextMemory(pc::kColorTextSegment);
  std::string out;
  for (int row = 0; row < pc::kTextRows; ++row) {
    // Rows are 80 cells of two bytes each: the character, then its attribute.
    for (int col = 0; col < pc::kTextColumns; ++col) pc::AppendCp437AsUtf8(out, text[(row * 80 + col) * 2]);
    out += '\n';
  }
  out += '\n';
  char hex[3];
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int col = 0; col < pc::kTextColumns; ++col) {
      std::snprintf(hex, sizeof hex, "%02X", text[(row * 80 + col) * 2 + 1]);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::string GraphicsScreenDump() {
  const pc::VideoState& v = pc::Video();
  // A binary PPM header; each pixel's palette index is turned into RGB through the DAC.
  std::string out = "P6\n320 200\n255\n";
  for (uint8_t pixel : v.graphics) {
    pc::Rgb8 c = pc::DacColor(v, pixel);
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  return out;
}

// Mode 0x13 is dumped as the picture; every other mode is dumped as text.
std::string ScreenDump() { return pc::Video().mode == 0x13 ? GraphicsScreenDump() : TextScreenDump(); }

HeadlessHost::HeadlessHost(std::vector<KeyToken> tokens, std::string screen_path, uint64_t idle_limit_us)
    : tokens_(std::move(tokens)), screen_path_(std::move(screen_path)), idle_limit_us_(idle_limit_us) {}

void HeadlessHost::WaitForKey() { Feed(true); }

void HeadlessHost::PollKeys() {
  Feed(false);
  if (!pc::KeyQueued()) pc::Wait(kPollCostUs);
}

// Consumes tokens until one key token has been pushed. A wait sets deliver_at_us_: a blocking call
// sleeps on the virtual clock until then, while a poll returns and retries on a later poll.
// Example: for "a,wait:500,b", the first poll pushes 'a'; the next sets the delivery time 500000
// us ahead and returns; polls then keep returning until the clock reaches it, and then 'b' is
// pushed. Dumps are written as they are passed.
void HeadlessHost::Feed(bool blocking) {
  for (;;) {
    uint64_t now = pc::NowMicros();
    if (deliver_at_us_) {
      if (now < *deliver_at_us_) {
        if (!blocking) return;
        pc::Wait(*deliver_at_us_ - now);
      }
      deliver_at_us_.reset();
    }
    if (next_ == tokens_.size()) {
      // Nothing would ever answer a blocking read once the script is spent, so the run ends at
      // once.
      if (blocking) EndRun();
      // Set only the first time the script is found spent, so the idle limit counts from then.
      if (!exhausted_at_us_) exhausted_at_us_ = now;
      if (now - *exhausted_at_us_ >= idle_limit_us_) EndRun();
      return;
    }
    const KeyToken& t = tokens_[next_++];
    switch (t.kind) {
      case KeyToken::kWait:
        deliver_at_us_ = now + t.wait_ms * 1000;
        break;
      case KeyToken::kDump:
        WriteScreen();
        break;
      case KeyToken::kKeys:
        for (uint8_t b : t.bytes) pc::PushKey(b);
        return;
    }
  }
}

// A child lives in real time: wait:N waits real milliseconds, and each key
// goes once the child has been quiet a moment, that is, when it is reading.
bool HeadlessHost::FeedChild(uint64_t quiet_ms) {
  // Keys go in only after the child has been quiet for kReadingMs. The result is false only once
  // the script is spent and the child has been quiet for kFinishedMs; until then it is true.
  constexpr uint64_t kReadingMs = 50;
  constexpr uint64_t kFinishedMs = 300;
  auto now = std::chrono::steady_clock::now();
  if (child_deliver_at_ && now < *child_deliver_at_) return true;
  child_deliver_at_.reset();
  if (quiet_ms < kReadingMs) return true;
  while (next_ < tokens_.size()) {
    const KeyToken& t = tokens_[next_++];
    switch (t.kind) {
      case KeyToken::kWait:
        child_deliver_at_ = now + std::chrono::milliseconds(t.wait_ms);
        return true;
      case KeyToken::kDump:
        WriteScreen();
        break;
      case KeyToken::kKeys:
        for (uint8_t b : t.bytes) pc::PushKey(b);
        return true;
    }
  }
  return quiet_ms < kFinishedMs;
}

void HeadlessHost::EndRun() { pc::ExitProgram(0); }

void HeadlessHost::WriteScreen() const {
  if (screen_path_.empty()) return;
  // A fresh stream each time overwrites the file, so it holds the latest dump.
  std::ofstream(screen_path_, std::ios::binary) << ScreenDump();
}

int RunHeadless() {
  const char* keys = std::getenv("VELMORA_KEYS");
  const char* screen = std::getenv("VELMORA_SCREEN");
  std::string error;
  auto tokens = ParseKeyScript(keys ? keys : "", error);
  if (!tokens) {
    std::cerr << error << "\n";
    return 2;
  }
  // Waits and poll costs then move the machine's own clock instead of taking real time.
  pc::SetClockMode(pc::ClockMode::kVirtual);
  HeadlessHost headless(std::move(*tokens), screen ? screen : "");
  std::optional<WavRecorder> wav;
  if (const char* wav_path = std::getenv("VELMORA_WAV"); wav_path && *wav_path) {
    wav.emplace(wav_path);
    pc::SetSoundSink(&*wav);
  }
  RunOutcome outcome = RunProgram(headless);
  pc::SetSoundSink(nullptr);
  if (wav) {
    // End rewrites the WAV header; if the file could not be opened, its message goes to stderr.
    wav->End();
    if (!wav->error().empty()) std::cerr << wav->error() << "\n";
  }
  // Written once more after the run, so the file holds the final screen even when the script has
  // no dump.
  headless.WriteScreen();
  // The run-time error line, if any, goes to stdout; the exit status is the program's own.
  std::fputs(outcome.report.c_str(), stdout);
  std::fflush(stdout);
  return outcome.exit_code;
}

}  // namespace host
