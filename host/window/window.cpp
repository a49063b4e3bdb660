#include "host/window/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/viewer.h"
#include "host/audio/audio.h"
#include "host/process/child_process.h"
#include "host/process/ending_signals.h"
#include "host/core/collection.h"
#include "host/core/look_back.h"
#include "host/core/frame_painter.h"
#include "host/fonts/vga_font.h"
#include "host/window/window_keys.h"
#include "pc/clock.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/scrollback.h"

namespace host {
namespace {

// Wakes the SDL loop from the program's thread; at most one wake is queued.
std::atomic<bool> wake_queued{false};
uint32_t wake_event = 0;

void Wake() {
  if (wake_event == 0 || wake_queued.exchange(true)) return;
  SDL_Event e{};
  e.type = wake_event;
  SDL_PushEvent(&e);
}

class WindowHost : public pc::Host {
 public:
  void WaitForKey() override {
    ++waits_;
    waiting_ = true;
    Wake();
    while (!pc::WaitForQueuedKey(50)) EndIfClosed();
    waiting_ = false;
  }
  void PollKeys() override { EndIfClosed(); }
  void FrameReady() override { Wake(); }
  bool FeedChild(uint64_t) override { return !closed_; }
  void RunChild(const pc::dos::ChildRequest& request) override { RunChildOnPty(request); }

  std::atomic<bool> closed_{false};
  // Which of the program's key waits this is, and whether it waits now.
  std::atomic<uint64_t> waits_{0};
  std::atomic<bool> waiting_{false};

 private:
  // Closing the window ends the program as ESC does.
  void EndIfClosed() {
    if (closed_) pc::ExitProgram(1);
  }
};

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// The main thread's side: events in, frames out.
class WindowScreen {
 public:
  WindowScreen(WindowHost& host, const WindowOptions& options) : host_(host), options_(options) {}

  bool Open(std::string& error) {
    int w = options_.width, h = options_.height;
    if (w <= 0 || h <= 0) DefaultSize(w, h);
    const std::string& title = CollectionTitle();
    window_.reset(SDL_CreateWindow(title.empty() ? "Velmora Viewer" : ("Velmora Viewer - " + title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) {
      error = std::string("cannot open the window: ") + SDL_GetError();
      return false;
    }
    return true;
  }

  // Sleeps until an event (a key, a window change, a new frame from the
  // program's thread) or the next blink edge that shows; draws only then.
  void Loop(const std::atomic<bool>& finished) {
    while (!finished) {
      SDL_Event e;
      int64_t blink = tracker_.MsToNextBlink(ElapsedMs());
      // Nothing blinks: a second at most, though any frame or key wakes it first.
      int timeout = blink < 0 ? 1000 : static_cast<int>(std::min<int64_t>(blink, 1000));
      if (SDL_WaitEventTimeout(&e, timeout)) {
        do Handle(e);
        while (SDL_PollEvent(&e));
      }
      Redraw();
      if (host_.closed_) EndIfStuck();
    }
  }

 private:
  static void DefaultSize(int& w, int& h) {
    SDL_DisplayMode desktop{};
    int scale = 1;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
      while ((scale + 1) * kTextWidth <= desktop.w * 9 / 10 && (scale + 1) * kTextWidth * 3 / 4 <= desktop.h * 9 / 10)
        ++scale;
    w = scale * kTextWidth;
    h = w * 3 / 4;
  }

  void Handle(const SDL_Event& e) {
    if (e.type == wake_event) {
      wake_queued = false;
    } else if (e.type == SDL_QUIT ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      if (!host_.closed_.exchange(true)) closed_at_ = std::chrono::steady_clock::now();
    } else if (e.type == SDL_WINDOWEVENT) {
      dirty_ = true;
    } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
      source_.reset();  // its pixels may be gone: made and filled again
      dirty_ = true;
    } else if (e.type == SDL_KEYDOWN) {
      KeyDown(e.key.keysym);
    } else if (e.type == SDL_MOUSEWHEEL && e.wheel.y != 0) {
      // Wheel up looks back, down comes forward again.
      if (Whole()) ScrollWhole(-kWheelLines * e.wheel.y);
      else look_back_.Page(e.wheel.y > 0 ? 1 : -1);
    } else if (e.type == SDL_TEXTINPUT && !TextSuppressed(SDL_GetModState())) {
      ToLive();
      for (uint8_t b : TextBytes(e.text.text)) pc::PushKey(b);
    }
  }

  // A program busy where it reads no key (a huge file, a child that ignores
  // its hang-up) must not keep a closed window's process alive.
  void EndIfStuck() {
    constexpr auto kGrace = std::chrono::milliseconds(700);
    if (std::chrono::steady_clock::now() - closed_at_ < kGrace) return;
    CleanUpBeforeEnding();
    SDL_Quit();
    std::_Exit(1);
  }

  void KeyDown(const SDL_Keysym& key) {
    bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    if (enter && (key.mod & KMOD_ALT)) {
      bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    if (host_.closed_) return;
    if (Whole() && WholeKey(key)) return;
    // Shift+PgUp and Shift+PgDn are the window's own: looking back.
    bool page = key.scancode == SDL_SCANCODE_PAGEUP || key.scancode == SDL_SCANCODE_PAGEDOWN;
    if (page && (key.mod & KMOD_SHIFT) && !(key.mod & (KMOD_CTRL | KMOD_ALT))) {
      look_back_.Page(key.scancode == SDL_SCANCODE_PAGEUP ? 1 : -1);
      return;
    }
    // So are Shift+Left and Shift+Right while a piece wider than the screen is kept: looking sideways.
    bool side = key.scancode == SDL_SCANCODE_LEFT || key.scancode == SDL_SCANCODE_RIGHT;
    if (side && (key.mod & KMOD_SHIFT) && !(key.mod & (KMOD_CTRL | KMOD_ALT)) && pc::WidePieceWidth() > pc::kTextColumns) {
      look_back_.Sideways(key.scancode == SDL_SCANCODE_RIGHT ? 1 : -1);
      return;
    }
    std::vector<uint8_t> bytes = KeyBytes(key.scancode, key.mod);
    if (!bytes.empty()) ToLive();
    PushKeyBytes(bytes);
  }

  // A key for the program: the live screen again, until its next wait.
  void ToLive() {
    look_back_.Live();
    dismissed_ = host_.waits_;
  }

  // VELMORA_TALL=whole: a text page taller than the screen, waiting for its key.
  bool Whole() const {
    return options_.tall == Tall::kWhole && host_.waiting_ && host_.waits_ != dismissed_ &&
           tracker_.frame().mode == pc::kTextMode && pc::ScrollbackLines() > 0;
  }

  // The arrows, PgUp, PgDn (Shift or not), Home and End scroll the whole piece.
  bool WholeKey(const SDL_Keysym& key) {
    if (key.mod & (KMOD_CTRL | KMOD_ALT)) return false;
    int page = std::max(WholeRowsShown() - 1, 1);
    switch (key.scancode) {
      case SDL_SCANCODE_UP: ScrollWhole(-1); return true;
      case SDL_SCANCODE_DOWN: ScrollWhole(1); return true;
      case SDL_SCANCODE_PAGEUP: ScrollWhole(-page); return true;
      case SDL_SCANCODE_PAGEDOWN: ScrollWhole(page); return true;
      case SDL_SCANCODE_HOME: ScrollWhole(-kAllRows); return true;
      case SDL_SCANCODE_END: ScrollWhole(kAllRows); return true;
      default: return false;
    }
  }

  void ScrollWhole(int rows) {
    int top = std::clamp(whole_top_ + rows, 0, std::max(piece_rows_ - WholeRowsShown(), 0));
    whole_changed_ = whole_changed_ || top != whole_top_;
    whole_top_ = top;
  }

  // Text rows the window holds with the piece across its width (the last perhaps in part).
  int WholeRowsShown() const {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
    if (out_w <= 0) return pc::kTextRows;
    const TextGeometry geometry = TextGeometryOf(tracker_.frame());
    const int64_t across = int64_t{piece_columns_} * geometry.cell_width, row = int64_t{out_w} * geometry.cell_height;
    return static_cast<int>(std::clamp<int64_t>((out_h * across + row - 1) / row, 1, kMaxWholeRows));
  }

  uint64_t ElapsedMs() const {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

  void Redraw() {
    BlinkPhase phase = BlinkPhaseAt(ElapsedMs());
    bool whole = Whole();
    if (whole != whole_) {
      whole_ = whole;
      whole_top_ = 0;  // a piece is seen from its first line, as a gallery shows it
      whole_changed_ = true;
    }
    if (whole_) return RedrawWhole(phase);
    bool painted = looked_.Update(tracker_, look_back_, phase, fonts_, whole_changed_);
    whole_changed_ = false;
    if (!painted && !dirty_) return;
    dirty_ = false;
    Present(painted);
    if (options_.after_present) options_.after_present(window_.get(), tracker_.painted());
  }

  void RedrawWhole(BlinkPhase phase) {
    bool painted = tracker_.Update(phase);
    if (painted || whole_changed_ || dirty_) {
      std::vector<uint8_t> piece = pc::WholePiece(tracker_.frame(), &piece_columns_);
      piece_rows_ = static_cast<int>(piece.size() / (size_t(piece_columns_) * 2));
      ScrollWhole(0);
      PaintPieceRows(tracker_.frame(), piece, piece_columns_, whole_top_, std::min(WholeRowsShown(), piece_rows_), phase,
                     fonts_, whole_picture_);
    }
    if (!painted && !whole_changed_ && !dirty_) return;
    whole_changed_ = dirty_ = false;
    Present(true);
    if (options_.after_present) options_.after_present(window_.get(), tracker_.painted());
  }

  // The texture holds the VGA's own pixels; the renderer enlarges it to the
  // viewport (nearest pixel: crisp, on the GPU's side where there is one).
  bool FitTexture() {
    const PaintedFrame& picture = Shown();
    if (!source_ || source_w_ != picture.width || source_h_ != picture.height) {
      source_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      picture.width, picture.height));
      if (source_) {
        SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(source_.get(), SDL_BLENDMODE_NONE);  // opaque: a copy, no blending
      }
      source_w_ = picture.width;
      source_h_ = picture.height;
      return source_ && SDL_UpdateTexture(source_.get(), nullptr, picture.pixels.data(), picture.width * 4) == 0;
    }
    return true;
  }

  // What the window shows: the tracker's picture, the one looked back at or the whole piece.
  const PaintedFrame& Shown() const {
    return whole_ ? whole_picture_ : look_back_.Looking() ? looked_.picture() : tracker_.picture();
  }
  bool Own() const { return look_back_.Looking() || whole_; }

  // The whole piece fills the window's width, from its top, however wide it is.
  Viewport View(int out_w, int out_h, const PaintedFrame& picture) const {
    if (!whole_) return ViewportFor(out_w, out_h, picture.width);
    return {0, 0, out_w, static_cast<int>(int64_t{picture.height} * out_w / std::max(picture.width, 1))};
  }

  // `painted`: the tracker repainted its spans since the last present (all of
  // it while looking back).
  void Present(bool painted) {
    const PaintedFrame& picture = Shown();
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
    Viewport view = View(out_w, out_h, picture);
    // Black around the picture; where it fills the window (4:3) there is nothing around it.
    if (view.x > 0 || view.y > 0 || view.width < out_w || view.height < out_h) {
      SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
      SDL_RenderClear(renderer_.get());
    }
    bool fresh = !source_ || source_w_ != picture.width || source_h_ != picture.height;
    if (FitTexture()) {
      if (painted && !fresh) {
        std::vector<std::pair<int, int>> whole{{0, picture.height}};
        for (auto [first, count] : Own() ? whole : tracker_.spans()) {
          SDL_Rect rows{0, first, picture.width, count};
          SDL_UpdateTexture(source_.get(), &rows, &picture.pixels[size_t(first) * picture.width], picture.width * 4);
        }
      }
      SDL_Rect dest{view.x, view.y, view.width, view.height};
      SDL_RenderCopy(renderer_.get(), source_.get(), nullptr, &dest);
    }
    SDL_RenderPresent(renderer_.get());
  }

  WindowHost& host_;
  const WindowOptions& options_;
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> source_;
  int source_w_ = 0, source_h_ = 0;
  std::string font_error_;
  CardFonts fonts_ = SystemCardFonts(font_error_);  // read before the window opens
  FrameTracker tracker_{fonts_};
  LookBack look_back_;
  LookedScreen looked_;
  static constexpr int kWheelLines = 3;
  static constexpr int kAllRows = pc::kScrollbackLines + pc::kTextRows;
  static constexpr int kMaxWholeRows = 256;  // a texture of 4096 rows, which nearly every renderer takes
  uint64_t dismissed_ = 0;  // the wait a key for the program ended
  bool whole_ = false;
  bool whole_changed_ = false;
  int whole_top_ = 0;
  int piece_rows_ = 0;
  int piece_columns_ = pc::kTextColumns;
  PaintedFrame whole_picture_;
  bool dirty_ = true;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point closed_at_;
};

bool HaveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

}  // namespace

std::string StartVideo() {
  bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (chosen || HaveDisplay()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return SDL_GetCurrentVideoDriver();
    std::cerr << "velmora: no video (" << SDL_GetError() << "), the window is not shown\n";
  } else {
    std::cerr << "velmora: no display, the window is not shown\n";
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return ok ? SDL_GetCurrentVideoDriver() : "";
}

bool RunInWindow(const std::function<void()>& program, const WindowOptions& options, RunOutcome& outcome,
                 std::string& error) {
  if (!VgaFont(error)) return false;
  if (StartVideo().empty()) {
    error = std::string("no video driver: ") + SDL_GetError();
    return false;
  }
  wake_event = SDL_RegisterEvents(1);
  WindowHost host;
  bool opened;
  {
    WindowScreen screen(host, options);
    opened = screen.Open(error);
    if (opened) {
      // Frame numbers start again at each machine reset: a frame left from an
      // earlier run must not pass for this run's first.
      pc::ResetFrames();
      std::atomic<bool> finished{false};
      std::thread runner([&] {
        outcome = RunProgram(host, program);
        finished = true;
        Wake();
      });
      screen.Loop(finished);
      runner.join();
    }
  }
  wake_event = 0;
  wake_queued = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return opened;
}

int RunWindow() {
  pc::SetClockMode(pc::ClockMode::kReal);
  RunOutcome outcome;
  std::string error;
  WindowOptions options;
  options.tall = TallSetting();
  bool ran = RunInWindow(
      [] {
        StartAudio();  // the audio thread drives the timer, so the music plays
        app::RunViewer();
      },
      options, outcome, error);
  SDL_Quit();
  if (!ran) {
    std::cerr << "velmora: " << error << "\n";
    return 2;
  }
  std::fputs(outcome.report.c_str(), stdout);
  std::fflush(stdout);
  return outcome.exit_code;
}

}  // namespace host
