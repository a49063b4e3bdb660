#include "pc/dos_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/dos_file.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/shell_startup.h"

extern char** environ;

namespace pc::dos {
namespace {

constexpr std::string_view kCommandProcessor = "C:\\COMMAND.COM";
constexpr int kPollMs = 10;

void Emit(uint8_t byte) { ansi::Write(byte); }

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  if (shell && shell[0] == '/' && ::access(shell, X_OK) == 0) return shell;
  return "/bin/sh";
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The argument vector for the command processor, or nothing when the
// command has no effect outside the child: PROMPT only changes the child's
// copy of the environment, which ends with it.
std::vector<std::string> ShellCommand(std::string_view tail) {
  tail = Trim(tail);
  if (tail.empty()) return {UserShell()};
  if (tail.size() < 2 || tail[0] != '/' || std::toupper(static_cast<unsigned char>(tail[1])) != 'C') return {};
  std::string_view command = Trim(tail.substr(2));
  std::string_view verb = command.substr(0, command.find(' '));
  if (command.empty() || EqualsIgnoringCase(verb, "PROMPT")) return {};
  return {UserShell(), "-c", std::string(command)};
}

// A program file in the current directory, run as it is: no search path, no
// shell, so a catalogue name can never become a command. It is run from the
// descriptor that was checked, so it is the file below the folder that runs.
std::vector<std::string> ProgramCommand(std::string_view name, int& program_fd) {
  std::string relative;
  program_fd = OpenProgram(name, relative);
  if (program_fd < 0) return {};
  return {"./" + relative};
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "TERM=", 5) == 0 || std::strncmp(*e, "COLUMNS=", 8) == 0 ||
        std::strncmp(*e, "LINES=", 6) == 0 || std::strncmp(*e, "VELMORA_", 8) == 0)
      continue;
    env.emplace_back(*e);
  }
  env.emplace_back("TERM=ansi");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// A running child under a pseudo-terminal; ending it on every way out.
class Child {
 public:
  // `program_fd`: the program to run in place of argv[0]'s path, or -1.
  bool Start(std::vector<std::string> argv, std::vector<std::string> env, int program_fd) {
    std::vector<char*> argv_p = Pointers(argv);
    std::vector<char*> env_p = Pointers(env);
    // The shell and programs start where DOS's current directory is; the
    // viewer itself stays where it was started.
    bool in_folder = !CurrentFolder().empty();
    int folder_fd = CurrentFolderFd();
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (in_folder && ::fchdir(folder_fd) != 0) ::_exit(127);
      if (program_fd >= 0) {
        // A script's interpreter reads it through /dev/fd, so it stays open.
        ::fcntl(program_fd, F_SETFD, 0);
        ::fexecve(program_fd, argv_p.data(), env_p.data());
        ::_exit(127);
      }
      ::execve(argv_p[0], argv_p.data(), env_p.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGHUP);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool Exited() {
    if (!exited_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  // Copies what the child printed to the console; false once the terminal closed.
  bool Drain(bool& printed) {
    uint8_t buf[512];
    for (;;) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        printed = true;
        for (ssize_t i = 0; i < n; ++i) Emit(buf[i]);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && errno == EAGAIN;
    }
  }
  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  int master() const { return master_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
};

void SendQueuedKeys(Child& child) {
  while (KeyQueued()) {
    uint8_t first = ReadKeyByte();
    uint8_t scan = first == 0 && KeyQueued() ? ReadKeyByte() : 0;
    child.Send(KeyToTerminal(first, scan));
  }
}

void Converse(Child& child) {
  using Clock = std::chrono::steady_clock;
  // Until a child first prints, it is taken to be starting up, not reading.
  constexpr auto kStartUp = std::chrono::seconds(1);
  auto started = Clock::now();
  auto last_output = started;
  bool printed_once = false;
  for (;;) {
    struct pollfd p = {child.master(), POLLIN, 0};
    ::poll(&p, 1, kPollMs);
    bool printed = false;
    bool open = child.Drain(printed);
    if (printed) last_output = Clock::now();
    printed_once = printed_once || printed;
    PublishFrame(!printed);
    if (!open || child.Exited()) {
      child.Drain(printed);
      PublishFrame(true);
      return;
    }
    SendQueuedKeys(child);
    if (!KeyQueued() && (printed_once || Clock::now() - started >= kStartUp)) {
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_output).count();
      if (!CurrentHost().FeedChild(static_cast<uint64_t>(quiet))) ExitProgram(0);
    }
  }
}

}  // namespace

std::string KeyToTerminal(uint8_t first, uint8_t scan_code) {
  if (first == 13) return "\r";
  if (first == 8) return "\x7f";
  if (first != 0) return std::string(1, static_cast<char>(first));
  switch (scan_code) {
    case kScanUp: return "\x1b[A";
    case kScanDown: return "\x1b[B";
    case kScanRight: return "\x1b[C";
    case kScanLeft: return "\x1b[D";
    case kScanHome: return "\x1b[H";
    case kScanEnd: return "\x1b[F";
    case kScanPgUp: return "\x1b[5~";
    case kScanPgDn: return "\x1b[6~";
    case kScanInsert: return "\x1b[2~";
    case kScanDelete: return "\x1b[3~";
    case kScanF1: return "\x1bOP";
    case kScanF2: return "\x1bOQ";
    case kScanF3: return "\x1bOR";
    case kScanF4: return "\x1bOS";
    case kScanF5: return "\x1b[15~";
    case kScanF6: return "\x1b[17~";
    case kScanF7: return "\x1b[18~";
    case kScanF8: return "\x1b[19~";
    case kScanF9: return "\x1b[20~";
    case kScanF10: return "\x1b[21~";
    case kScanF11: return "\x1b[23~";
    case kScanF12: return "\x1b[24~";
    default: return "";
  }
}

void RunChildProgram(std::string_view path, std::string_view command_tail) {
  bool shell = EqualsIgnoringCase(Trim(path), kCommandProcessor);
  int program_fd = -1;
  std::vector<std::string> argv = shell ? ShellCommand(command_tail) : ProgramCommand(path, program_fd);
  if (argv.empty()) return;
  struct ProgramFile {
    int fd;
    ~ProgramFile() {
      if (fd >= 0) ::close(fd);
    }
  } program{program_fd};
  for (auto word = command_tail; !shell && !Trim(word).empty();) {
    word = Trim(word);
    size_t blank = word.find(' ');
    argv.emplace_back(word.substr(0, blank));
    word = blank == std::string_view::npos ? std::string_view{} : word.substr(blank);
  }
  std::vector<std::string> env = ChildEnvironment();
  ShellStartup startup;  // outlives the child: its files go when the session ends
  if (shell && Trim(command_tail).empty()) startup.Prepare(argv, env);
  Child child;
  if (!child.Start(std::move(argv), std::move(env), program.fd)) {
    CurrentHost().ChildNotStarted();
    return;
  }
  Converse(child);
}

void SwapRuntimeVectors() {}

}  // namespace pc::dos
