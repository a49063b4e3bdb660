/*
 * Runs a program with no window: keys come from a parsed script played by KeyScriptPlayer, time
 * runs on the virtual clock, and the screen is written to a file as a text or PPM dump. WaitForKey
 * and PollKeys share Feed, which waits out pending script pauses, lets the player push the next
 * keys, and ends the run once the script is spent: at once if the program is blocking for a key,
 * otherwise after idle_limit_us_ of virtual polling. Child programs are fed in real time through
 * FeedChild. RunHeadless reads the environment, switches to the virtual clock before building the
 * host, optionally records sound, and writes the final screen after the run.
 */
#include "host/core/headless.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

#include "host/core/run.h"
#include "host/core/wav_recorder.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/vga.h"
#include "pc/sound.h"
#include "pc/video.h"

namespace host {
namespace {

// PollKeys charges this much virtual time when no key is queued, so a program that polls in a loop
// still moves the clock toward script waits and the idle limit.
constexpr uint64_t kPollCostUs = 100;          // virtual time one empty poll takes

// Null means RunChild reports ChildNotStarted instead of starting anything.
ChildRunner child_runner = nullptr;

}  // namespace

void SetChildRunner(ChildRunner runner) { child_runner = runner; }

std::string TextScreenDump() { return TextScreenDump(pc::Video()); }

std::string TextScreenDump(const pc::VideoState& video) {
  // Text memory holds cell pairs, character then attribute, so cell (row, col) has its character
  // at (row * kTextColumns + col) * 2; with 80 columns, row 1 column 0 is byte 160 and its
  // attribute is byte 161.
  const uint8_t* text = video.color_text.data();
  const int rows = pc::ShownTextRows(video);
  std::string out;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < pc::kTextColumns; ++col) pc::AppendCp437AsUtf8(out, text[(row * pc::kTextColumns + col) * 2]);
    out += '\n';
  }
  out += '\n';
  // Two hex digits plus the terminator snprintf writes.
  char hex[3];
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < pc::kTextColumns; ++col) {
      std::snprintf(hex, sizeof hex, "%02X", text[(row * pc::kTextColumns + col) * 2 + 1]);
      out += hex;
    }
    out += '\n';
  }
  // Bit 7 of the attributes above means a bright background, not blink.
  if (!video.blink) out += "bright backgrounds\n";
  // What the cells are drawn with, where it is not the card's 9x16 on 25 rows.
  if (video.font) {
    out += video.font->bitmap.empty() ? "card font: " : "loaded font: ";
    out += std::to_string(video.font->height) + " lines, " + std::to_string(video.font->characters) + " characters\n";
  }
  if (video.char_width == 8) out += "8-dot cells\n";
  if (rows != pc::kTextRows) out += std::to_string(rows) + " rows\n";
  return out;
}

std::string GraphicsScreenDump() {
  const pc::VideoState& v = pc::Video();
  // A P6 header (magic, width, height, maximum 255), followed by three raw bytes per pixel, each
  // colour looked up through the DAC.
  std::string out = "P6\n" + std::to_string(pc::kGraphicsWidth) + " " + std::to_string(pc::kGraphicsHeight) + "\n255\n";
  for (uint8_t pixel : v.graphics) {
    pc::Rgb8 c = pc::DacColor(v, pixel);
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  return out;
}

std::string ScreenDump() { return pc::Video().mode == pc::kGraphicsMode ? GraphicsScreenDump() : TextScreenDump(); }

// The script's dump callback writes the screen, so a "dump" token snapshots it mid-run; look_back_
// is declared before script_, so the reference the player keeps is to an already constructed
// member.
HeadlessHost::HeadlessHost(std::vector<KeyToken> tokens, std::string screen_path, uint64_t idle_limit_us)
    : script_(std::move(tokens), look_back_, [this] { WriteScreen(); }),
      screen_path_(std::move(screen_path)),
      idle_limit_us_(idle_limit_us) {}

void HeadlessHost::RunChild(const pc::dos::ChildRequest& request) {
  if (child_runner) {
    child_runner(request);
  } else {
    ChildNotStarted();
  }
}

void HeadlessHost::WaitForKey() { Feed(true); }

void HeadlessHost::PollKeys() {
  Feed(false);
  // Only when Feed left nothing in the queue does the poll cost virtual time.
  if (!pc::KeyQueued()) pc::Wait(kPollCostUs);
}

void HeadlessHost::Feed(bool blocking) {
  for (;;) {
    uint64_t now = pc::NowMicros();
    if (deliver_at_us_) {
      // A pending script pause: a poll returns with nothing, while a blocking read advances the
      // virtual clock to the deadline.
      if (now < *deliver_at_us_) {
        if (!blocking) return;
        pc::Wait(*deliver_at_us_ - now);
      }
      deliver_at_us_.reset();
      // Reads the clock again, since the wait may have moved it.
      continue;  // the clock has moved on
    }
    KeyScriptPlayer::Step step = script_.Next();
    if (step.kind == KeyScriptPlayer::Step::kKeys) return;
    if (step.kind == KeyScriptPlayer::Step::kWait) {
      // Script pauses are in milliseconds: wait:250 at now = 1,000,000 µs sets the deadline to
      // 1,250,000 µs.
      deliver_at_us_ = now + step.wait_ms * 1000;
      continue;
    }
    // The script is spent; a blocking read would wait forever, so the run ends here.
    if (blocking) EndRun();
    // Counts from the first poll that found the script spent; with the default limit, 60 s of
    // virtual polling later the run ends.
    if (!exhausted_at_us_) exhausted_at_us_ = now;
    if (now - *exhausted_at_us_ >= idle_limit_us_) EndRun();
    return;
  }
}

// A child lives in real time: wait:N waits real milliseconds, and each key
// goes once the child has been quiet a moment, that is, when it is reading.
bool HeadlessHost::FeedChild(uint64_t quiet_ms) {
  constexpr uint64_t kReadingMs = 50;
  constexpr uint64_t kFinishedMs = 300;
  auto now = std::chrono::steady_clock::now();
  if (child_deliver_at_ && now < *child_deliver_at_) return true;
  child_deliver_at_.reset();
  // A key goes only once the child has been quiet at least 50 ms; until then, true with nothing
  // sent.
  if (quiet_ms < kReadingMs) return true;
  KeyScriptPlayer::Step step = script_.Next();
  // A wait sets a real-time deadline and sends no key.
  if (step.kind == KeyScriptPlayer::Step::kWait) child_deliver_at_ = now + std::chrono::milliseconds(step.wait_ms);
  if (step.kind != KeyScriptPlayer::Step::kEnd) return true;
  // Script spent: true until the child has been quiet 300 ms or more, then false.
  return quiet_ms < kFinishedMs;
}

void HeadlessHost::EndRun() { pc::ExitProgram(0); }

void HeadlessHost::WriteScreen() {
  if (screen_path_.empty()) return;
  // Rewrites the whole file on each call; while looking back it holds the looked-back text, not
  // the live screen.
  std::ofstream(screen_path_, std::ios::binary) << (look_back_.Looking() ? LookBackDump() : ScreenDump());
}

// While looking back: the text dump of what the user sees, then where it is.
std::string HeadlessHost::LookBackDump() {
  // Works on a copy so Show changes only what is dumped, never the live video state.
  pc::VideoState shown = pc::Video();
  look_back_.Show(shown);
  return TextScreenDump(shown) + look_back_.Mark(pc::ShownTextRows(shown)) + "\n";
}

int RunHeadless() {
  const char* keys = std::getenv("VELMORA_KEYS");
  const char* screen = std::getenv("VELMORA_SCREEN");
  std::string error;
  auto tokens = ParseKeyScript(keys ? keys : "", error);
  if (!tokens) {
    std::cerr << error << "\n";
    // A script that does not parse ends the run before anything starts, with status 2.
    return 2;
  }
  // Set before the host exists, so every timestamp it takes is virtual.
  pc::SetClockMode(pc::ClockMode::kVirtual);
  HeadlessHost headless(std::move(*tokens), screen ? screen : "");
  std::optional<WavRecorder> wav;
  if (const char* wav_path = std::getenv("VELMORA_WAV"); wav_path && *wav_path) {
    wav.emplace(wav_path);
    pc::SetSoundSink(&*wav);
  }
  RunOutcome outcome = RunProgram(headless);
  // Detached before End so no further sound reaches a finished recorder.
  pc::SetSoundSink(nullptr);
  if (wav) {
    wav->End();
    if (!wav->error().empty()) std::cerr << wav->error() << "\n";
  }
  // The final screen is written after the run, then the run's report goes to stdout.
  headless.WriteScreen();
  std::fputs(outcome.report.c_str(), stdout);
  std::fflush(stdout);
  return outcome.exit_code;
}

}  // namespace host
