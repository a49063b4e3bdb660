#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include <utility>
#include <vector>

#include "app/viewer.h"
#include "host/audio/audio.h"
#include "host/fonts/vga_font.h"
#include "host/process/child_process.h"
#include "host/process/ending_signals.h"
#include "host/core/look_back.h"
#include "host/core/run.h"
#include "host/terminal/terminal_ascii.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_painter.h"
#include "pc/clock.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/scrollback.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlinkHalfPeriodMs = 267;  // VGA text blink: about 1.9 Hz
constexpr int kEscapeWaitMs = 30;        // a lone ESC is taken once no more bytes follow
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlZ = 26;
constexpr int kAnswerWaitMs = 500;  // for the terminal's answer to the picture question
constexpr char kAsk256ColorRegisters[] = "\x1b[?1;3;256S";

// What the signal handlers need to put the terminal back; set before they are
// installed, then only read.
termios saved_termios;
std::atomic<bool> terminal_taken{false};
std::atomic<bool> resized{false};
std::atomic<bool> stop_asked{false};  // Ctrl-Z or SIGTSTP: the main loop stops the process
std::atomic<bool> continued{false};   // SIGCONT: the terminal is taken again
int wake_pipe[2] = {-1, -1};
int saved_stderr = -1;
int stderr_log = -1;

// CAN ends any escape sequence cut off by a signal. Pastes come marked
// (bracketed paste), so that they are never taken as keys.
constexpr char kTakeTerminal[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[0m\x1b[2J\x1b[H";
constexpr char kGiveBackTerminal[] =
    "\x18\x1b(B\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?2004l\x1b[?1006l\x1b[?1000l\x1b[?1049l";
// Mouse reports (SGR form) for the wheel, only while there is a history to
// look back through: they take the terminal's own selection meanwhile.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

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
  stderr_log = fcntl(fileno(log), F_DUPFD_CLOEXEC, 0);
  std::fclose(log);
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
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

// The main loop gives the terminal back before the process stops, and takes
// it again after.
void OnStop(int) {
  int saved_errno = errno;
  stop_asked = true;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  continued = true;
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
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
}

void RestoreSignalHandlers() {
  for (int s : kFatalSignals) signal(s, SIG_DFL);
  for (int s : {SIGWINCH, SIGTSTP, SIGCONT}) signal(s, SIG_DFL);
}

termios RawMode() {
  termios raw = saved_termios;
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Raw keys: Ctrl-C is read as a key (see PushKeys), Ctrl-Z too (the viewer
// gives the terminal back before it stops).
bool TakeTerminal() {
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
  termios raw = RawMode();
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

// The cell size the terminal told when asked (0: not asked or not told), for
// terminals whose size ioctl gives no pixels.
CellSize asked_cell;

bool PixelsKnown(const winsize& size) { return size.ws_xpixel > 0 && size.ws_ypixel > 0; }

void ReadTerminalSize(TerminalPainter& painter) {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    if (!PixelsKnown(size) && asked_cell.width > 0) {
      painter.SetSize(size.ws_col, size.ws_row, size.ws_col * asked_cell.width, size.ws_row * asked_cell.height);
      return;
    }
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
    waiting_ = true;
    Wake();
    while (!pc::WaitForQueuedKey(100)) {
      if (input_ended_) pc::ExitProgram(0);
    }
    waiting_ = false;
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
  std::atomic<bool> waiting_{false};  // for a key, in WaitForKey
  std::atomic<int64_t> child_fed_at_ms_{0};
};

// Ctrl-C and Ctrl-Z go to a child program as its keys; otherwise they
// interrupt or suspend the viewer like SIGINT and SIGTSTP.
void PushKeys(const std::vector<uint8_t>& keys, const TerminalHost& host) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0 && i + 1 < keys.size()) {
      pc::PushExtendedKey(keys[++i]);
    } else if (keys[i] == kCtrlC && !host.ChildRunning()) {
      raise(SIGINT);
    } else if (keys[i] == kCtrlZ && !host.ChildRunning()) {
      raise(SIGTSTP);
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

  // `early_input`: what arrived while the terminal was asked about pictures.
  // It is typed once the program has started (its machine reset empties the
  // key queue), at its first frame.
  void Run(const std::atomic<bool>& finished, std::string early_input) {
    while (!finished) {
      if (!early_input.empty() && pc::LatestFrameNumber() > 0) TakeInput(std::exchange(early_input, {}));
      // After the end of input only the wake pipe is watched.
      pollfd fds[2] = {{host_.input_ended_ ? -1 : STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      int ready = poll(fds, 2, decoder_.Pending() ? kEscapeWaitMs : 50);
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadKeys();
      if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
      if (stop_asked.exchange(false)) Suspend();
      if (continued.exchange(false)) Resume();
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
    TakeInput(std::string_view(buffer, static_cast<size_t>(n)));
  }

  void TakeInput(std::string_view input) {
    last_input_ = Clock::now();
    std::vector<uint8_t> keys;
    decoder_.TakeSidewaysKeys(pc::WidePieceWidth() > pc::kTextColumns);
    decoder_.Feed(input, keys);
    Look(keys);
    PushKeys(keys, host_);
  }

  // Any key returns to the live screen; Shift+PgUp/PgDn (and on a wide
  // piece Shift+Left/Right) move the view.
  void Look(const std::vector<uint8_t>& keys) {
    if (!keys.empty()) look_back_.Live();
    if (int pages = decoder_.TakeLook()) look_back_.Page(pages);
    if (int steps = decoder_.TakeSideways()) look_back_.Sideways(steps);
  }

  void FlushLoneEscape() {
    if (!decoder_.Pending() || Clock::now() - last_input_ < std::chrono::milliseconds(kEscapeWaitMs)) return;
    std::vector<uint8_t> keys;
    decoder_.Flush(keys);
    Look(keys);
    PushKeys(keys, host_);
  }

  // The terminal as the shell had it, then the process stops (the default
  // action, so the shell sees it stopped); every thread stops with it, the
  // sound too. SIGCONT wakes it here.
  void Suspend() {
    if (!terminal_taken) return;
    WriteAll(STDOUT_FILENO, kGiveBackTerminal, sizeof kGiveBackTerminal - 1);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
    terminal_taken = false;
    mouse_on_ = false;
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnStop;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    Resume();
  }

  // Raw mode again (the shell may have changed the terminal meanwhile: its
  // settings are the ones to give back) and the whole screen drawn anew.
  void Resume() {
    continued = false;
    if (!terminal_taken) {
      tcgetattr(STDIN_FILENO, &saved_termios);
      terminal_taken = true;
    }
    termios raw = RawMode();
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    WriteAll(STDOUT_FILENO, kTakeTerminal, sizeof kTakeTerminal - 1);
    resized = true;  // the size may have changed too; the painter forgets the screen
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
    if (number != 0 && (number != painted_ || blink_on != blink_on_ || painted_ == 0 || look_back_.View() != looked_)) {
      painted_ = pc::LatestFrame(*frame_);
      blink_on_ = blink_on;
      if (painted_ == 0) painter_.Invalidate();
      if (look_back_.Looking()) {
        *shown_ = *frame_;
        look_back_.ShowMarked(*shown_);
      }
      looked_ = look_back_.View();
      out += painter_.Paint(look_back_.Looking() ? *shown_ : *frame_, blink_on);
    }
    SwitchMouse(out);
    WriteAll(STDOUT_FILENO, out.data(), out.size());
  }

  // The wheel looks back: reports on while a text page with a history waits
  // for its key, off otherwise.
  void SwitchMouse(std::string& out) {
    bool wanted = host_.waiting_ && frame_->mode == 3 && pc::ScrollbackLines() > 0;
    if (wanted != mouse_on_) out += wanted ? kMouseOn : kMouseOff;
    mouse_on_ = wanted;
  }

  TerminalHost& host_;
  KeyDecoder decoder_;
  TerminalPainter painter_;
  std::unique_ptr<pc::VideoState> frame_;
  std::unique_ptr<pc::VideoState> shown_ = std::make_unique<pc::VideoState>();  // frame_ as looked back at
  LookBack look_back_;
  std::pair<int, int> looked_{};
  uint64_t painted_ = 0;
  bool blink_on_ = true;
  bool mouse_on_ = false;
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

// tmux and screen show a graphics question they do not know as the pane's
// title; they answer the device attributes themselves (tmux with sixel where
// it passes sixel on). Their environment names them, unless ssh or sudo left
// it behind; their answer to the first question names them too.
bool InMultiplexer(std::string_view term) {
  return std::getenv("TMUX") || std::getenv("STY") || term.starts_with("screen") || term.starts_with("tmux");
}

// Sends `question` and reads until its primary device attributes come (or the
// wait ends), appending all that is read to `input`.
PictureAnswer Ask(std::string_view question, std::string& input) {
  WriteAll(STDOUT_FILENO, question.data(), question.size());
  const size_t start = input.size();
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  PictureAnswer heard;
  while (!heard.complete && input.size() - start < 4096 && Clock::now() < deadline) {
    pollfd ready = {STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    input.append(buffer, static_cast<size_t>(n));
    heard = ReadPictureAnswer(std::string_view(input).substr(start));
  }
  return heard;
}

// Sixel or kitty where the terminal says it can. Everything read meanwhile is
// left in `input`: keys typed before the answer go on to the key decoder,
// which drops the answers themselves. A terminal that does not answer, and a
// multiplexer, hear no graphics query.
PictureMode AskTerminalForPictures(bool multiplexer_named, std::string& input) {
  const PictureAnswer first = Ask(kTerminalQuery, input);
  const PictureMode fallback = first.sixel ? PictureMode::kSixel : PictureMode::kSymbols;
  if (!first.complete || first.multiplexer || multiplexer_named) return fallback;
  return Ask(kKittyQuery, input).kitty ? PictureMode::kKitty : fallback;
}

// Pixel pictures need the cell size: from the size ioctl, else from the
// terminal's answer; without either, symbols.
PictureMode LearnCellSize(PictureMode pictures, std::string& input) {
  if (pictures != PictureMode::kSixel && pictures != PictureMode::kKitty) return pictures;
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return pictures;
  if (PixelsKnown(size)) return pictures;
  const size_t start = input.size();
  Ask(kCellSizeQuery, input);
  asked_cell = ReadCellSize(std::string_view(input).substr(start), size.ws_col, size.ws_row);
  return asked_cell.width > 0 ? pictures : PictureMode::kSymbols;
}

// A terminal smaller than the screen is asked to grow (xterm starts at 80x24);
// where it does not, the painter makes do.
void AskForScreenSize() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
  if (size.ws_col >= pc::kTextColumns && size.ws_row >= pc::kTextRows) return;
  std::string ask = "\x1b[8;" + std::to_string(std::max<int>(size.ws_row, pc::kTextRows)) + ';' +
                    std::to_string(std::max<int>(size.ws_col, pc::kTextColumns)) + 't';
  WriteAll(STDOUT_FILENO, ask.data(), ask.size());
}

bool OpenWakePipe() {
  return pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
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
  if (!setup.linux_console) AskForScreenSize();
  std::string early_input;
  const char* term = std::getenv("TERM");
  PictureMode pictures =
      setup.pictures ? *setup.pictures : AskTerminalForPictures(InMultiplexer(term ? term : ""), early_input);
  pictures = LearnCellSize(pictures, early_input);
  // Symbol art is UTF-8; the half blocks go through the painter's ASCII.
  const bool ascii = LocaleIsNotUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (ascii && pictures == PictureMode::kSymbols) pictures = PictureMode::kHalfBlocks;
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
  TerminalPainter painter(setup.colors, pictures, setup.linux_console);
  painter.SetAscii(ascii);
  std::string font_error;  // without the card's fonts a page's own shows in the codes it has
  painter.SetCardFonts(SystemCardFonts(font_error));
  TerminalLoop(host, std::move(painter)).Run(finished, early_input);
  program.join();
  GiveBackTerminal();
  RestoreSignalHandlers();
  std::fputs(outcome.report.c_str(), stdout);
  std::fflush(stdout);
  return outcome.exit_code;
}

}  // namespace host
