// The viewer in a web page. The program runs on the browser's main thread and
// yields to it (Asyncify) wherever it waits: key reads, polls and delays. While
// it is suspended the page calls the functions below: keys in, frames out,
// and the sound's blocks, which run the machine's timer.
#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "app/catalogue.h"
#include "app/viewer.h"
#include "host/core/collection.h"
#include "host/core/key_script.h"
#include "host/core/key_map.h"
#include "host/core/look_back.h"
#include "host/core/run.h"
#include "host/web/web_audio.h"
#include "host/core/frame_painter.h"
#include "pc/clock.h"
#include "pc/dos_exec.h"
#include "pc/dos_file.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/scrollback.h"
#include "pc/settings.h"

namespace host {
namespace {

constexpr char kFontPath[] = "/velmora/font.psf";
// The page writes these after the start (web_card_fonts); a site may lack them.
constexpr char kFont8Path[] = "/velmora/font8.psf";  // 43 and 50 rows
constexpr char kFont14Path[] = "/velmora/font14.psf";  // the EGA's
constexpr char kCollectionPath[] = "/velmora/collection";
constexpr int kYieldEveryMs = 8;  // a program that only polls still lets the page run

uint8_t font[256 * kCellHeight];
uint8_t font8[256 * 8];
uint8_t font14[256 * 14];
const CardFonts fonts(font, font8, font14);
WebAudio audio;
FrameTracker tracker(fonts);
std::vector<uint8_t> rgba;
std::vector<int32_t> spans;  // count, then (first row, rows) of what web_paint painted
bool steady_shown = false;   // the last paint showed the steady phase (a screenshot)
bool fonts_came = false;     // the card's fonts came since the last paint: all of it again
// Looking back while a page waits for its key (the wheel, a swipe).
LookBack look_back;
LookedScreen looked;
PaintedFrame whole_picture;  // the whole piece, for the page's tall canvas

using Clock = std::chrono::steady_clock;

void Sleep(uint64_t micros) { emscripten_sleep(static_cast<unsigned>((micros + 999) / 1000)); }

// Suspends the program for up to `ms` milliseconds, or until the page has a
// key for it (WakeProgram): a program waiting for a key costs no wake-ups.
EM_ASYNC_JS(void, WaitForPage, (int ms), {
  await new Promise(function(resolve) {
    var timer = setTimeout(function() {
      Module.velmoraWake = null;
      resolve();
    }, ms);
    Module.velmoraWake = function() {
      clearTimeout(timer);
      Module.velmoraWake = null;
      resolve();
    };
  });
});

EM_JS(void, WakeProgram, (), {
  if (Module.velmoraWake) Module.velmoraWake();
});

// The page fetches most of the collection after the program has started: a
// file still on its way is waited for, then opened (or found missing).
EM_JS(int, FilePending, (const char* name), {
  return Module.velmoraPending && Module.velmoraPending(UTF8ToString(name)) ? 1 : 0;
});
EM_ASYNC_JS(void, WaitForFile, (const char* name), {
  await Module.velmoraPending(UTF8ToString(name));
});

void WaitUntilLoaded(std::string_view dos_name) {
  std::string name(dos_name);
  if (FilePending(name.c_str())) WaitForFile(name.c_str());
}

EM_JS(void, NotifyNoChild, (), {
  if (Module.onViewerNoChild) Module.onViewerNoChild();
});

// The page asks for an animation frame: the screen is drawn once per new frame.
EM_JS(void, NotifyFrame, (), {
  if (Module.onViewerFrame) Module.onViewerFrame();
});

// An uncompressed PSF1 font of 256 glyphs of `rows` lines into `glyphs`. Read
// with stdio: the page's program has no other use for iostreams, which would
// weigh on its download.
bool ReadPsf1(const char* path, int rows, uint8_t* glyphs) {
  std::vector<uint8_t> psf(4 + 256 * size_t(rows));
  std::FILE* in = std::fopen(path, "rb");
  size_t got = in ? std::fread(psf.data(), 1, psf.size(), in) : 0;
  if (in) std::fclose(in);
  if (got < psf.size() || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != rows) return false;
  std::copy(psf.begin() + 4, psf.end(), glyphs);
  return true;
}

// A card font of `rows` lines from its file, else the 8x16's lines where they fall.
void LoadCardFont(const char* path, int rows, uint8_t* glyphs) {
  if (ReadPsf1(path, rows, glyphs)) return;
  for (int i = 0; i < 256 * rows; ++i) glyphs[i] = font[(i / rows) * kCellHeight + (i % rows) * kCellHeight / rows];
}

// The 8x16 font, and the 8x8 and 8x14 ones.
bool LoadFont(std::string& error) {
  if (!ReadPsf1(kFontPath, kCellHeight, font)) {
    error = "the console font is missing or not a PSF1 font of 16-line glyphs";
    return false;
  }
  LoadCardFont(kFont8Path, 8, font8);
  LoadCardFont(kFont14Path, 14, font14);
  return true;
}

// Keys from the page and from its address's key script, in real time.
class WebHost : public pc::Host {
 public:
  explicit WebHost(std::vector<KeyToken> script) : script_(std::move(script), look_back, {}, [] { NotifyFrame(); }) {}

  void WaitForKey() override {
    waiting_since_ = Clock::now();
    ++waits_;
    NotifyFrame();  // the page may show the whole piece now
    while (!pc::KeyQueued()) {
      FeedScript();
      if (pc::KeyQueued()) break;
      // Until the script's next key is due; with the script done, until the
      // page passes a key (a second at most).
      int ms = 1000;
      if (deliver_at_) {
        auto due = std::chrono::ceil<std::chrono::milliseconds>(*deliver_at_ - Clock::now()).count();
        ms = static_cast<int>(std::clamp<int64_t>(due, 1, 1000));
      }
      WaitForPage(ms);
      last_yield_ = Clock::now();
    }
    waiting_since_.reset();
  }
  void FrameReady() override { NotifyFrame(); }
  void PollKeys() override {
    FeedScript();
    if (Clock::now() - last_yield_ >= std::chrono::milliseconds(kYieldEveryMs)) Yield(0);
  }

  // The page has no processes: it says so in a line (for a program entry it
  // has as the entry opened), and the viewer goes back to the list.
  void ChildNotStarted() override { NotifyNoChild(); }

  // The program waits for a key, and no key for it has come since it began.
  bool Waiting() const { return waiting_since_ && waits_ != answered_; }
  void Answered() { answered_ = waits_; }

  // Milliseconds the program has been waiting for a key with the key script
  // done; -1 while it works or the script still runs (tests wait for this).
  int IdleMs() const {
    if (!waiting_since_ || !script_.Done() || deliver_at_) return -1;
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *waiting_since_).count());
  }

 private:
  void Yield(unsigned ms) {
    emscripten_sleep(ms);
    last_yield_ = Clock::now();
  }

  // Dumps are for headless runs: the page has its own screenshots.
  void FeedScript() {
    for (;;) {
      if (deliver_at_) {
        if (Clock::now() < *deliver_at_) return;
        deliver_at_.reset();
      }
      KeyScriptPlayer::Step step = script_.Next();
      if (step.kind != KeyScriptPlayer::Step::kWait) return;  // keys pushed, or the script done
      deliver_at_ = Clock::now() + std::chrono::milliseconds(step.wait_ms);
    }
  }

  KeyScriptPlayer script_;
  std::optional<Clock::time_point> deliver_at_;
  std::optional<Clock::time_point> waiting_since_;
  uint64_t waits_ = 0, answered_ = 0;
  Clock::time_point last_yield_ = Clock::now();
};

WebHost* web_host = nullptr;

// The page says what opens (a picture's name, that a program cannot run).
EM_JS(void, NotifyEntry, (int entry, int type), {
  if (Module.onViewerEntry) Module.onViewerEntry(entry, type);
});

class EntryAnnouncer : public app::EntryObserver {
 public:
  void EntryOpening(int entry) override {
    NotifyEntry(entry, std::toupper(static_cast<unsigned char>(app::Catalogue.EntryType[entry])));
  }
};
EntryAnnouncer announcer;

// The key script after the address's #keys=: tokens as the desktop's, with
// blanks around them and in any case ("enter", "Wait:500"); a single
// character keeps its case. Sets `error` to what the visitor can do.
std::optional<std::vector<KeyToken>> AddressScript(const std::string& keys, std::string& error) {
  std::string script;
  size_t start = 0;
  do {
    size_t comma = keys.find(',', start);
    std::string word = keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    word.erase(0, std::min(word.find_first_not_of(" \t"), word.size()));
    word.erase(word.find_last_not_of(" \t") + 1);
    std::string upper = word, lower = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string unused;
    const std::string* found = nullptr;
    for (const std::string* form : {&word, &upper, &lower})
      if (!found && !word.empty() && ParseKeyScript(*form, unused)) found = form;
    if (!found && !keys.empty()) {
      error = "The address #keys=" + keys + " has the unknown key '" + word +
              "'. Use key names such as ENTER, ESC, SPACE, DOWN, F1 or wait:1000, separated by commas, "
              "or open the page without #keys=.";
      return std::nullopt;
    }
    if (found) script += (script.empty() ? "" : ",") + *found;
    start = comma == std::string::npos ? keys.size() + 1 : comma + 1;
  } while (start <= keys.size() && !keys.empty());
  return ParseKeyScript(script, error);
}

// A text page with a history waits for its key: there is something to look back at.
bool TallPageWaits() {
  return web_host && web_host->Waiting() && tracker.frame().mode == pc::kTextMode && pc::ScrollbackLines() > 0;
}

// The picture web_paint hands out, with its painted spans, as RGBA bytes.
void ToRgba(const PaintedFrame& picture, const std::vector<std::pair<int, int>>& painted) {
  rgba.resize(picture.pixels.size() * 4);
  spans.assign(1, 0);
  for (auto [first, count] : painted) {
    size_t from = size_t(first) * picture.width, to = size_t(first + count) * picture.width;
    for (size_t i = from; i < to; ++i) {
      uint32_t p = picture.pixels[i];
      rgba[4 * i] = static_cast<uint8_t>(p >> 16);
      rgba[4 * i + 1] = static_cast<uint8_t>(p >> 8);
      rgba[4 * i + 2] = static_cast<uint8_t>(p);
      rgba[4 * i + 3] = 255;
    }
    spans.push_back(first);
    spans.push_back(count);
    ++spans[0];
  }
}

// The latest frame as the user sees it: looked back at, with the mark.
const pc::VideoState& ShownFrame() {
  static pc::VideoState frame;
  pc::LatestFrame(frame);
  look_back.ShowMarked(frame);
  return frame;
}

EM_JS(void, NotifyEnded, (int code, const char* report), {
  if (Module.onViewerEnd) Module.onViewerEnd(code, UTF8ToString(report), true);
});

EM_JS(void, NotifyFailed, (const char* error), {
  if (Module.onViewerEnd) Module.onViewerEnd(2, UTF8ToString(error), false);
});

}  // namespace
}  // namespace host

// What the page calls while the program waits; none of these suspends.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(const char* code, const char* text, int modifiers) {
  host::KeyModifiers mod{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0, (modifiers & 8) != 0,
                         (modifiers & 16) != 0};
  std::vector<uint8_t> bytes = host::PcKeyBytes(host::UsageForKeyCode(code), mod);
  if (bytes.empty() && !host::TextSuppressed(mod)) bytes = host::TextBytes(text);
  if (!bytes.empty()) {
    host::look_back.Live();
    if (host::web_host) host::web_host->Answered();
  }
  host::PushKeyBytes(bytes);
  host::WakeProgram();
}

// Paints what changed of the latest frame, or of the blinking, since the
// last call, as RGBA bytes (the whole picture; `web_paint_spans` says which
// rows were painted); with `steady` everything, with the cursor and blinking
// text shown, as screenshots show them. Returns 0 when nothing changed.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_paint(double elapsed_ms, int steady) {
  using namespace host;
  BlinkPhase phase = steady ? BlinkPhase{} : BlinkPhaseAt(static_cast<uint64_t>(elapsed_ms));
  bool everything = steady || steady_shown || std::exchange(fonts_came, false);
  steady_shown = steady != 0;
  if (!looked.Update(tracker, look_back, phase, fonts, everything)) return nullptr;
  if (look_back.Looking()) {
    ToRgba(looked.picture(), {{0, looked.picture().height}});
  } else {
    ToRgba(tracker.picture(), tracker.spans());
  }
  return rgba.data();
}
EMSCRIPTEN_KEEPALIVE const int32_t* web_paint_spans() { return host::spans.data(); }

// The page wrote the card's 8x8 and 8x14 fonts: a screen in their cells is
// drawn again with them.
EMSCRIPTEN_KEEPALIVE void web_card_fonts() {
  using namespace host;
  LoadCardFont(kFont8Path, 8, font8);
  LoadCardFont(kFont14Path, 14, font14);
  fonts_came = true;
  const pc::VideoState& frame = tracker.frame();
  int height = TextGeometryOf(frame).cell_height;
  if (frame.mode != pc::kGraphicsMode && !LoadedFont(frame) && (height == 8 || height == 14)) NotifyFrame();
}
// Milliseconds until the next blink edge that shows on the screen; -1: none.
EMSCRIPTEN_KEEPALIVE int web_next_blink_ms(double elapsed_ms) {
  return static_cast<int>(host::tracker.MsToNextBlink(static_cast<uint64_t>(elapsed_ms)));
}
EMSCRIPTEN_KEEPALIVE int web_paint_width() { return host::tracker.picture().width; }
EMSCRIPTEN_KEEPALIVE int web_paint_height() { return host::tracker.picture().height; }

// The wheel or a swipe: half a screen back (+1) or forth (-1) while a text
// page with a history waits for its key; 0 (nothing done) otherwise.
EMSCRIPTEN_KEEPALIVE int web_look(int direction) {
  if (!host::TallPageWaits()) return 0;
  host::look_back.Page(direction < 0 ? -1 : 1);
  return 1;
}

// Rows of the whole piece (history and screen) while a tall page waits for
// its key, else 0. web_paint_whole paints `count` of them from `first`, as
// RGBA web_whole_width() wide and web_whole_row_height() a row (720 and 16
// for 80 columns of 9x16): the page asks band by band, so a piece of the
// whole history never needs its full size in the program's memory at once.
EMSCRIPTEN_KEEPALIVE int web_whole_rows() {
  return host::TallPageWaits() ? pc::ScrollbackLines() + host::TextGeometryOf(host::tracker.frame()).rows : 0;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* web_paint_whole(int first, int count) {
  using namespace host;
  const pc::VideoState& frame = tracker.frame();
  int columns = pc::kTextColumns;
  std::vector<uint8_t> piece = pc::WholePiece(frame, &columns);
  int rows = static_cast<int>(piece.size() / (columns * 2));
  first = std::clamp(first, 0, rows);
  count = std::clamp(count, 0, rows - first);
  PaintPieceRows(frame, piece, columns, first, count, BlinkPhase{}, fonts, whole_picture);
  ToRgba(whole_picture, {{0, whole_picture.height}});
  return rgba.data();
}

EMSCRIPTEN_KEEPALIVE int web_whole_width() {
  return pc::WidePieceWidth() * host::TextGeometryOf(host::tracker.frame()).cell_width;
}
EMSCRIPTEN_KEEPALIVE int web_whole_row_height() { return host::TextGeometryOf(host::tracker.frame()).cell_height; }

// `count` stereo frames of sound as floats, through the desktop's renderer:
// a block the page's AudioWorklet asked for (or the fallback's buffer).
EMSCRIPTEN_KEEPALIVE void web_audio_pull(float* out, int count, int rate) { host::audio.Pull(out, count, rate); }
EMSCRIPTEN_KEEPALIVE void web_run_idle(double ms) { host::audio.RunIdle(static_cast<uint64_t>(ms * 1000)); }

EMSCRIPTEN_KEEPALIVE void web_capture_begin(int max_frames) { host::audio.BeginCapture(static_cast<size_t>(max_frames)); }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_capture_data() { return host::audio.captured().data(); }
EMSCRIPTEN_KEEPALIVE int web_capture_bytes() { return static_cast<int>(host::audio.captured().size()); }
EMSCRIPTEN_KEEPALIVE int web_capture_rate() { return static_cast<int>(host::audio.captured_rate()); }
EMSCRIPTEN_KEEPALIVE int web_capture_from_pull() { return static_cast<int>(host::audio.captured_from_pull()); }
EMSCRIPTEN_KEEPALIVE int web_capture_channels() { return host::audio.captured_channels(); }

// The latest frame's text screen as the user sees it (looked back at, with
// the mark): 25 rows of 80 code page 437 characters.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_screen_text() {
  static uint8_t text[pc::kTextRows * pc::kTextColumns];
  const pc::VideoState& frame = host::ShownFrame();
  for (size_t i = 0; i < sizeof text; ++i) text[i] = frame.color_text[2 * i];
  return text;
}

// The same as the VGA holds it: character, attribute.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_screen_cells() { return host::ShownFrame().color_text.data(); }

EMSCRIPTEN_KEEPALIVE int web_idle_ms() { return host::web_host ? host::web_host->IdleMs() : -1; }

// The program waits for a key and none has come for it since (the page
// announces what the visitor can do now).
EMSCRIPTEN_KEEPALIVE int web_waiting() { return host::web_host && host::web_host->Waiting() ? 1 : 0; }

// The catalogue as the program holds it: entries 1..count, the chosen one,
// and an entry's text (its 12-character name, then its description, in code
// page 437) and type letter (P picture, A page, E program).
EMSCRIPTEN_KEEPALIVE int web_entry_count() { return app::Catalogue.EntryCount; }
EMSCRIPTEN_KEEPALIVE int web_chosen_entry() { return app::Catalogue.CurrentEntry; }
EMSCRIPTEN_KEEPALIVE const char* web_entry_text(int entry) {
  if (entry < 1 || entry > app::Catalogue.EntryCount) return "";
  return app::Catalogue.Text[entry].c_str();
}

}  // extern "C"

// argv[1]: the key script from the page's address.
int main(int argc, char** argv) {
  std::string error;
  // As `velmora FOLDER`: a folder without a catalogue or playlist gets them
  // made in memory, long names under their DOS aliases.
  std::string made_report;
  if (!host::LoadFont(error) || !pc::LoadMachineSettings([](const char* name) -> const char* { return std::getenv(name); }, error) ||
      // Programs are in the site only when its maker asked for them.
      !host::OpenFolder(host::kCollectionPath, error, made_report, true)) {
    host::NotifyFailed(error.c_str());
    return 2;
  }
  if (!made_report.empty()) std::fputs(made_report.c_str(), stderr);
  auto script = host::AddressScript(argc > 1 ? argv[1] : "", error);
  if (!script) {
    host::NotifyFailed(error.c_str());
    return 2;
  }
  pc::dos::SetOpenWaiter(&host::WaitUntilLoaded);
  // Nothing runs on the page (a line on it says so), so there is nothing to ask.
  pc::dos::SetAskBeforePrograms(false);
  pc::SetClockMode(pc::ClockMode::kReal);
  pc::SetRealSleeper(&host::Sleep);
  pc::ResetFrames();
  host::WebHost web(std::move(*script));
  host::web_host = &web;
  app::SetEntryObserver(&host::announcer);
  host::RunOutcome outcome = host::RunProgram(web);
  host::web_host = nullptr;
  host::NotifyEnded(outcome.exit_code, outcome.report.c_str());
  return outcome.exit_code;
}
