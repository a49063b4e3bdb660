#include "host/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/process/shell_startup.h"
#include "pc/ansi_console.h"
#include "pc/dos_file.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

extern char** environ;

namespace host {
namespace {

constexpr int kPollMs = 10;

void Emit(uint8_t byte) { pc::ansi::Write(byte); }

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  if (shell && shell[0] == '/' && ::access(shell, X_OK) == 0) return shell;
  return "/bin/sh";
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

// In the child after the fork: every descriptor but the standard three (the
// pseudo-terminal) and `keep` closes, whatever opened it and however.
void CloseInherited(int keep) {
  constexpr unsigned kFirst = 3;
  auto close_from_to = [](unsigned first, unsigned last) {
    if (first > last || ::close_range(first, last, 0) == 0) return;
    // Kernels before 5.9: one at a time, as far as descriptors can go.
    long most = ::sysconf(_SC_OPEN_MAX);
    unsigned end = std::min<unsigned>(last, most > 0 ? static_cast<unsigned>(most) - 1 : 1023);
    for (unsigned fd = first; fd <= end; ++fd) ::close(static_cast<int>(fd));
  };
  if (keep < static_cast<int>(kFirst)) {
    close_from_to(kFirst, ~0U);
    return;
  }
  close_from_to(kFirst, static_cast<unsigned>(keep) - 1);
  close_from_to(static_cast<unsigned>(keep) + 1, ~0U);
}

// Runs the checked program file. A binary needs nothing more of its
// descriptor; a script's interpreter reads it through /dev/fd, which the
// kernel refuses (ENOENT) while the descriptor closes on exec: only then is it
// left open for the script.
[[noreturn]] void RunProgramFile(int program_fd, char* const* argv, char* const* env) {
  ::fexecve(program_fd, argv, env);
  if (errno == ENOENT) {
    ::fcntl(program_fd, F_SETFD, 0);
    ::fexecve(program_fd, argv, env);
  }
  ::_exit(127);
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
    bool in_folder = !pc::dos::CurrentFolder().empty();
    int folder_fd = pc::dos::CurrentFolderFd();
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (in_folder && ::fchdir(folder_fd) != 0) ::_exit(127);
      CloseInherited(program_fd);
      if (program_fd >= 0) RunProgramFile(program_fd, argv_p.data(), env_p.data());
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
  while (pc::KeyQueued()) {
    uint8_t first = pc::ReadKeyByte();
    uint8_t scan = first == 0 && pc::KeyQueued() ? pc::ReadKeyByte() : 0;
    child.Send(pc::dos::KeyToTerminal(first, scan));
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
    pc::PublishFrame(!printed);
    if (!open || child.Exited()) {
      child.Drain(printed);
      pc::PublishFrame(true);
      return;
    }
    SendQueuedKeys(child);
    if (!pc::KeyQueued() && (printed_once || Clock::now() - started >= kStartUp)) {
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_output).count();
      if (!pc::CurrentHost().FeedChild(static_cast<uint64_t>(quiet))) pc::ExitProgram(0);
    }
  }
}


// The argument vector: the shell's, or the program's under its name in the folder.
std::vector<std::string> Arguments(const pc::dos::ChildRequest& request) {
  using Kind = pc::dos::ChildRequest::Kind;
  if (request.kind == Kind::kShell) return {UserShell()};
  if (request.kind == Kind::kShellCommand) return {UserShell(), "-c", request.command};
  std::vector<std::string> argv = {request.program_name};
  argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
  return argv;
}

}  // namespace

void RunChildOnPty(const pc::dos::ChildRequest& request) {
  std::vector<std::string> argv = Arguments(request);
  std::vector<std::string> env = ChildEnvironment();
  ShellStartup startup;  // outlives the child: its files go when the session ends
  if (request.kind == pc::dos::ChildRequest::Kind::kShell) startup.Prepare(argv, env);
  Child child;
  int program_fd = request.kind == pc::dos::ChildRequest::Kind::kProgram ? request.program_fd : -1;
  if (!child.Start(std::move(argv), std::move(env), program_fd)) {
    pc::CurrentHost().ChildNotStarted();
    return;
  }
  Converse(child);
}

}  // namespace host
