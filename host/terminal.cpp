#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/viewer.h"
#include "host/audio.h"
#include "host/child_process.h"
#include "host/ending_signals.h"
#include "host/run.h"
#include "host/terminal_keys.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/vga.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kUpperHalf = 223;      // ▀
constexpr int kBlinkHalfPeriodMs = 267;  // VGA text blink: about 1.9 Hz
constexpr int kEscapeWaitMs = 30;        // a lone ESC is taken once no more bytes follow
constexpr uint8_t kCtrlC = 3;
constexpr int kAnswerWaitMs = 500;  // for the terminal's answer to the picture question
constexpr char kAsk256ColorRegisters[] = "\x1b[?1;3;256S";

// The machine's colour of a DAC register, packed as 0xRRGGBB.
uint32_t PackedDacColor(const pc::VideoState& frame, int reg) {
  const pc::Rgb8 c = pc::DacColor(frame, reg);
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// Mode 13h as half blocks: each cell shows the mean colour of a 4x4 block of
// pixels in its upper and one in its lower half.
uint32_t MeanColor(const pc::VideoState& frame, int x0, int y0) {
  unsigned sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + 4; ++y) {
    for (int x = x0; x < x0 + 4; ++x) {
      uint32_t rgb = PackedDacColor(frame, frame.graphics[y * 320 + x]);
      for (int c = 0; c < 3; ++c) sum[c] += (rgb >> (16 - 8 * c)) & 0xFF;
    }
  }
  return ((sum[0] / 16) << 16) | ((sum[1] / 16) << 8) | (sum[2] / 16);
}

// Glyphs that some terminals draw two cells wide; the cursor is placed anew
// after them.
bool WidthMayVary(char32_t c) { return c >= 0x100 && (c < 0x2500 || c > 0x259F); }

constexpr int kDefaultCellWidth = 10;  // pixels, where the terminal does not say
constexpr int kDefaultCellHeight = 20;
constexpr int kLargestCell = 64;
constexpr char kDeleteKittyImages[] = "\x1b_Ga=d\x1b\\";

}  // namespace

std::array<TerminalPainter::Cell, pc::kTextColumns * pc::kTextRows> TerminalPainter::Compose(
    const pc::VideoState& frame, bool blink_on) {
  std::array<Cell, pc::kTextColumns * pc::kTextRows> cells;
  if (frame.mode == 0x13) {
    for (int row = 0; row < pc::kTextRows; ++row) {
      for (int col = 0; col < pc::kTextColumns; ++col) {
        cells[row * 80 + col] = {kUpperHalf, MeanColor(frame, col * 4, row * 8),
                                 MeanColor(frame, col * 4, row * 8 + 4)};
      }
    }
    return cells;
  }
  const auto& text = frame.mode == 7 ? frame.mono_text : frame.color_text;
  for (int i = 0; i < pc::kTextColumns * pc::kTextRows; ++i) {
    uint8_t attr = text[i * 2 + 1];
    uint32_t background = PackedDacColor(frame, pc::TextColorRegister((attr >> 4) & 7));
    bool hidden = (attr & 0x80) && !blink_on;
    uint32_t foreground = hidden ? background : PackedDacColor(frame, pc::TextColorRegister(attr & 15));
    cells[i] = {text[i * 2], foreground, background};
  }
  return cells;
}

TerminalPainter::TerminalPainter(TerminalColors colors, PictureMode pictures, bool linux_console) : colors_(colors) {
  if (pictures != PictureMode::kHalfBlocks) pictures_.emplace(pictures, colors, linux_console);
}

void TerminalPainter::SetSize(int columns, int rows, int pixel_width, int pixel_height) {
  columns_ = columns;
  rows_ = rows;
  // Cells of a plausible size only; else that of common fonts.
  int width = pixel_width / std::max(columns, 1), height = pixel_height / std::max(rows, 1);
  bool known = width >= 2 && width <= kLargestCell && height >= 2 && height <= kLargestCell;
  cell_width_ = known ? width : kDefaultCellWidth;
  cell_height_ = known ? height : kDefaultCellHeight;
  Invalidate();
}

void TerminalPainter::Invalidate() {
  valid_ = false;
  showing_ = Showing::kNothing;
  pen_foreground_.clear();
  pen_background_.clear();
  at_col_ = at_row_ = -1;
  cursor_shown_ = -1;
}

// Blank in the default colours, pictures included.
std::string TerminalPainter::Clear() {
  std::string out = "\x1b[0m\x1b[2J";
  if (pictures_ && pictures_->mode() == PictureMode::kKitty) out += kDeleteKittyImages;
  pen_foreground_.clear();
  pen_background_.clear();
  at_col_ = at_row_ = -1;
  return out;
}

void TerminalPainter::HideCursor(std::string& out) {
  if (cursor_shown_ != 0) out += "\x1b[?25l";
  cursor_shown_ = 0;
}

// To a cell of the 80x25 screen, centred in the terminal.
void TerminalPainter::MoveTo(std::string& out, int col, int row) const {
  int left = (columns_ - pc::kTextColumns) / 2, top = (rows_ - pc::kTextRows) / 2;
  out += "\x1b[" + std::to_string(top + row + 1) + ';' + std::to_string(left + col + 1) + 'H';
}

void TerminalPainter::DrawCell(std::string& out, int col, int row, const Cell& cell) {
  if (col != at_col_ || row != at_row_) MoveTo(out, col, row);
  std::string foreground = SgrForeground(cell.foreground, colors_);
  std::string background = SgrBackground(cell.background, colors_);
  bool new_fg = pen_foreground_ != foreground;
  bool new_bg = pen_background_ != background;
  if (new_fg || new_bg) {
    out += "\x1b[";
    if (new_fg) out += foreground;
    if (new_fg && new_bg) out += ';';
    if (new_bg) out += background;
    out += 'm';
    pen_foreground_ = std::move(foreground);
    pen_background_ = std::move(background);
  }
  pc::AppendCp437AsUtf8(out, cell.character);
  bool known = col + 1 < pc::kTextColumns && !WidthMayVary(pc::Cp437ToUnicode(cell.character));
  at_col_ = known ? col + 1 : -1;
  at_row_ = known ? row : -1;
}

void TerminalPainter::PlaceCursor(std::string& out, const pc::VideoState& frame, bool drew) {
  bool visible = frame.mode != 0x13 && (frame.cursor_start & 0x20) == 0 && frame.cursor_start <= frame.cursor_end &&
                 frame.cursor_col < pc::kTextColumns && frame.cursor_row < pc::kTextRows;
  int shape = !visible ? 0 : frame.cursor_end - frame.cursor_start >= 4 ? 2 : 1;
  if (!visible) {
    HideCursor(out);
    return;
  }
  if (drew || cursor_col_ != frame.cursor_col || cursor_row_ != frame.cursor_row || cursor_shown_ <= 0) {
    MoveTo(out, frame.cursor_col, frame.cursor_row);
    at_col_ = frame.cursor_col;
    at_row_ = frame.cursor_row;
  }
  if (cursor_shown_ != shape) out += shape == 2 ? "\x1b[1 q\x1b[?25h" : "\x1b[3 q\x1b[?25h";
  cursor_shown_ = shape;
  cursor_col_ = frame.cursor_col;
  cursor_row_ = frame.cursor_row;
}

std::string TerminalPainter::Paint(const pc::VideoState& frame, bool blink_on) {
  if (columns_ < pc::kTextColumns || rows_ < pc::kTextRows) return PaintSizeMessage();
  if (frame.mode == 0x13 && pictures_) return PaintPicture(frame);
  return PaintCells(frame, blink_on);
}

std::string TerminalPainter::PaintCells(const pc::VideoState& frame, bool blink_on) {
  std::string out;
  if (showing_ != Showing::kCells) {
    out += Clear();
    valid_ = false;
    showing_ = Showing::kCells;
  }
  auto cells = Compose(frame, blink_on);
  bool drew = false;
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int col = 0; col < pc::kTextColumns; ++col) {
      const Cell& cell = cells[row * pc::kTextColumns + col];
      if (valid_ && shown_[row * pc::kTextColumns + col] == cell) continue;
      if (!drew) HideCursor(out);
      drew = true;
      DrawCell(out, col, row, cell);
    }
  }
  shown_ = cells;
  valid_ = true;
  PlaceCursor(out, frame, drew);
  return out;
}

// Pixel pictures keep off the last row: an image that reaches it would
// scroll the screen.
std::string TerminalPainter::PaintPicture(const pc::VideoState& frame) {
  std::string out;
  if (showing_ != Showing::kPicture) {
    out += Clear();
    pictures_->Forget();
    showing_ = Showing::kPicture;
  }
  bool pixels = pictures_->mode() == PictureMode::kSixel || pictures_->mode() == PictureMode::kKitty;
  std::string picture =
      pictures_->Paint(frame, PictureAreaFor(columns_, rows_ - (pixels ? 1 : 0), cell_width_, cell_height_));
  HideCursor(out);
  if (picture.empty()) return out;
  pen_foreground_.clear();
  pen_background_.clear();
  at_col_ = at_row_ = -1;
  return out + picture;
}

std::string TerminalPainter::PaintSizeMessage() {
  if (showing_ == Showing::kSizeMessage) return "";
  showing_ = Showing::kSizeMessage;
  std::string out = Clear();
  HideCursor(out);
  const std::string lines[] = {
      "Make the terminal at least " + std::to_string(pc::kTextColumns) + 'x' + std::to_string(pc::kTextRows),
      "(it is " + std::to_string(columns_) + 'x' + std::to_string(rows_) + " now)",
  };
  int top = std::max(0, (rows_ - 2) / 2);
  for (int i = 0; i < 2 && top + i < rows_; ++i) {
    std::string line = lines[i].substr(0, static_cast<size_t>(std::max(columns_, 0)));
    int left = std::max(0, (columns_ - static_cast<int>(line.size())) / 2);
    out += "\x1b[" + std::to_string(top + i + 1) + ';' + std::to_string(left + 1) + 'H' + line;
  }
  return out;
}

namespace {

// What the signal handlers need to put the terminal back; set before they are
// installed, then only read.
termios saved_termios;
std::atomic<bool> terminal_taken{false};
std::atomic<bool> resized{false};
int wake_pipe[2] = {-1, -1};
int saved_stderr = -1;
int stderr_log = -1;

// CAN ends any escape sequence cut off by a signal.
constexpr char kTakeTerminal[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
constexpr char kGiveBackTerminal[] = "\x18\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void Wake() {
  char b = 1;
  [[maybe_unused]] ssize_t n = write(wake_pipe[1], &b, 1);
}

// While the screen is ours, what libraries print to stderr (sound drivers
// do) goes to a file and is shown once the terminal is given back.
void HoldStderr() {
  FILE* log = std::tmpfile();
  if (!log) return;
  stderr_log = dup(fileno(log));
  std::fclose(log);
  saved_stderr = dup(STDERR_FILENO);
  if (stderr_log < 0 || saved_stderr < 0 || dup2(stderr_log, STDERR_FILENO) < 0) saved_stderr = -1;
}

// Async-signal-safe.
void ReleaseStderr() {
  if (saved_stderr < 0) return;
  dup2(saved_stderr, STDERR_FILENO);
  char buffer[512];
  off_t at = 0;
  for (ssize_t n; (n = pread(stderr_log, buffer, sizeof buffer, at)) > 0; at += n) {
    WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(n));
  }
}

// Async-signal-safe.
void GiveBackTerminal() {
  if (!terminal_taken.exchange(false)) return;
  WriteAll(STDOUT_FILENO, kGiveBackTerminal, sizeof kGiveBackTerminal - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  ReleaseStderr();
}

// Ctrl-C, SIGTERM, a hang-up or a crash: the terminal first, then the signal's
// own ending (the handler is reset, the signal delivered again).
void OnFatalSignal(int signal_number) {
  GiveBackTerminal();
  CleanUpBeforeEnding();
  raise(signal_number);
}

void OnResize(int) {
  int saved_errno = errno;
  resized = true;
  Wake();
  errno = saved_errno;
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void InstallSignalHandlers() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  for (int s : kFatalSignals) sigaction(s, &action, nullptr);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

void RestoreSignalHandlers() {
  for (int s : kFatalSignals) signal(s, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
}

// Raw keys: Ctrl-C is read as a key (see PushKeys), Ctrl-Z too (a stopped
// viewer would leave the terminal raw).
bool TakeTerminal() {
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
  termios raw = saved_termios;
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  InstallSignalHandlers();
  terminal_taken = true;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    GiveBackTerminal();
    return false;
  }
  WriteAll(STDOUT_FILENO, kTakeTerminal, sizeof kTakeTerminal - 1);
  HoldStderr();
  return true;
}

void ReadTerminalSize(TerminalPainter& painter) {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    painter.SetSize(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel);
  } else {
    painter.Invalidate();
  }
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

class TerminalHost : public pc::Host {
 public:
  void WaitForKey() override {
    while (!pc::WaitForQueuedKey(100)) {
      if (input_ended_) pc::ExitProgram(0);
    }
  }
  void PollKeys() override {
    if (input_ended_) pc::ExitProgram(0);
  }
  // Called about every 10 ms while a child program runs and no key waits.
  void RunChild(const pc::dos::ChildRequest& request) override { RunChildOnPty(request); }
  bool FeedChild(uint64_t) override {
    child_fed_at_ms_ = SteadyMs();
    return !input_ended_;
  }
  void FrameReady() override { Wake(); }
  void Bell() override {
    bell_ = true;
    Wake();
  }
  bool ChildRunning() const { return SteadyMs() - child_fed_at_ms_ < 300; }

  std::atomic<bool> input_ended_{false};
  std::atomic<bool> bell_{false};
  std::atomic<int64_t> child_fed_at_ms_{0};
};

// Ctrl-C goes to a child program as its key; otherwise it interrupts the
// viewer like SIGINT.
void PushKeys(const std::vector<uint8_t>& keys, const TerminalHost& host) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0 && i + 1 < keys.size()) {
      pc::PushExtendedKey(keys[++i]);
    } else if (keys[i] == kCtrlC && !host.ChildRunning()) {
      raise(SIGINT);
    } else {
      pc::PushKey(keys[i]);
    }
  }
}

// The main thread's work while the program runs: keys in, frames out.
class TerminalLoop {
 public:
  TerminalLoop(TerminalHost& host, TerminalPainter painter)
      : host_(host), painter_(std::move(painter)), frame_(std::make_unique<pc::VideoState>()) {
    ReadTerminalSize(painter_);
  }

  void Run(const std::atomic<bool>& finished) {
    while (!finished) {
      // After the end of input only the wake pipe is watched.
      pollfd fds[2] = {{host_.input_ended_ ? -1 : STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      int ready = poll(fds, 2, decoder_.Pending() ? kEscapeWaitMs : 50);
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadKeys();
      if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
      FlushLoneEscape();
      Redraw();
    }
  }

 private:
  void ReadKeys() {
    char buffer[256];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      host_.input_ended_ = true;
      return;
    }
    last_input_ = Clock::now();
    std::vector<uint8_t> keys;
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), keys);
    PushKeys(keys, host_);
  }

  void FlushLoneEscape() {
    if (!decoder_.Pending() || Clock::now() - last_input_ < std::chrono::milliseconds(kEscapeWaitMs)) return;
    std::vector<uint8_t> keys;
    decoder_.Flush(keys);
    PushKeys(keys, host_);
  }

  static void DrainWakePipe() {
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
  }

  void Redraw() {
    std::string out;
    if (resized.exchange(false)) {
      ReadTerminalSize(painter_);  // the painter then clears and redraws
      painted_ = 0;
    }
    if (host_.bell_.exchange(false)) out += '\a';
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    bool blink_on = (ms / kBlinkHalfPeriodMs) % 2 == 0;
    uint64_t number = pc::LatestFrameNumber();
    if (number != 0 && (number != painted_ || blink_on != blink_on_ || painted_ == 0)) {
      painted_ = pc::LatestFrame(*frame_);
      blink_on_ = blink_on;
      if (painted_ == 0) painter_.Invalidate();
      out += painter_.Paint(*frame_, blink_on);
    }
    WriteAll(STDOUT_FILENO, out.data(), out.size());
  }

  TerminalHost& host_;
  KeyDecoder decoder_;
  TerminalPainter painter_;
  std::unique_ptr<pc::VideoState> frame_;
  uint64_t painted_ = 0;
  bool blink_on_ = true;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_input_ = Clock::now();
};

// What the terminal and the user's settings allow; false with `error` for a
// setting that is not understood.
struct TerminalSetup {
  TerminalColors colors;
  std::optional<PictureMode> pictures;  // none: ask the terminal
  bool linux_console = false;
};

bool ReadSetup(TerminalSetup& setup, std::string& error) {
  const char* term = std::getenv("TERM");
  auto colors = DetectTerminalColors(term, std::getenv("COLORTERM"), std::getenv("VELMORA_COLORS"), error);
  if (!colors || !ParsePictureSetting(std::getenv("VELMORA_GRAPHICS"), setup.pictures, error)) return false;
  setup.colors = *colors;
  std::string_view name = term ? term : "";
  setup.linux_console = name == "linux" || name.starts_with("linux-");
  if (!setup.pictures) {
    PictureMode known = PictureModeFromEnvironment(environ, name);
    // The Linux console shows no pixels and would print the question.
    if (known != PictureMode::kSymbols || setup.linux_console) setup.pictures = known;
  }
  return true;
}

// Sixel or kitty where the terminal says it can; the answer comes as input
// bytes before any key.
PictureMode AskTerminalForPictures() {
  WriteAll(STDOUT_FILENO, kPictureQuery, sizeof kPictureQuery - 1);
  std::string answer;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  PictureAnswer heard;
  while (!heard.complete && answer.size() < 4096 && Clock::now() < deadline) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 20) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
    heard = ReadPictureAnswer(answer);
  }
  if (heard.kitty) return PictureMode::kKitty;
  return heard.sixel ? PictureMode::kSixel : PictureMode::kSymbols;
}

bool OpenWakePipe() {
  if (pipe(wake_pipe) != 0) return false;
  for (int fd : wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

}  // namespace

int RunTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "velmora: the terminal front end needs a terminal; use VELMORA_FRONTEND=headless\n";
    return 2;
  }
  TerminalSetup setup;
  std::string error;
  if (!ReadSetup(setup, error)) {
    std::cerr << "velmora: " << error << '\n';
    return 2;
  }
  if (!OpenWakePipe() || !TakeTerminal()) {
    std::cerr << "velmora: cannot set up the terminal\n";
    return 2;
  }
  PictureMode pictures = setup.pictures ? *setup.pictures : AskTerminalForPictures();
  // Sixel terminals may start with few colour registers (xterm as a VT340:
  // 16); a picture needs 256.
  if (pictures == PictureMode::kSixel) WriteAll(STDOUT_FILENO, kAsk256ColorRegisters, sizeof kAsk256ColorRegisters - 1);
  pc::SetClockMode(pc::ClockMode::kReal);
  TerminalHost host;
  RunOutcome outcome;
  std::atomic<bool> finished{false};
  std::thread program([&] {
    outcome = RunProgram(host, [] {
      StartAudio();  // the audio thread drives the timer, so the music plays
      app::RunViewer();
    });
    finished = true;
    Wake();
  });
  TerminalLoop(host, TerminalPainter(setup.colors, pictures, setup.linux_console)).Run(finished);
  program.join();
  GiveBackTerminal();
  RestoreSignalHandlers();
  std::fputs(outcome.report.c_str(), stdout);
  std::fflush(stdout);
  return outcome.exit_code;
}

}  // namespace host
