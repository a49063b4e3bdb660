/*
 * Turns a DOS exec call into a host request: the command processor path becomes the user's shell
 * or a shell command, and any other path becomes a program file opened below the current folder.
 * RunChildProgram builds the request, lets the host run it, then closes the descriptor it opened;
 * KeyToTerminal translates PC keys for the child's terminal.
 */
#include "pc/dos_exec.h"

#include <unistd.h>

#include <cctype>

#include "pc/dos_file.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

constexpr std::string_view kCommandProcessor = "C:\\COMMAND.COM";

bool ask_before_programs = true;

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

// The command processor's request, or false when the command has no effect
// outside the child: PROMPT only changes the child's copy of the
// environment, which ends with it.
bool ShellRequest(std::string_view tail, ChildRequest& request) {
  tail = Trim(tail);
  if (tail.empty()) {
    request.kind = ChildRequest::Kind::kShell;
    return true;
  }
  // Anything other than an empty tail or /C runs nothing; the command may touch the switch, so
  // "/cdir" and "/c dir" both give "dir".
  if (tail.size() < 2 || tail[0] != '/' || std::toupper(static_cast<unsigned char>(tail[1])) != 'C') return false;
  std::string_view command = Trim(tail.substr(2));
  std::string_view verb = command.substr(0, command.find(' '));
  // The verb is matched whole and regardless of case: "/C prompt $p$g" runs nothing, and neither
  // does an empty command.
  if (command.empty() || EqualsIgnoringCase(verb, "PROMPT")) return false;
  request.kind = ChildRequest::Kind::kShellCommand;
  request.command = std::string(command);
  return true;
}

// A program file below the current folder, run from the descriptor that was
// checked, so it is that file that runs; its arguments are the tail's words.
bool ProgramRequest(std::string_view name, std::string_view tail, ChildRequest& request) {
  std::string relative;
  request.program_fd = OpenProgram(name, relative);
  if (request.program_fd < 0) return false;
  request.kind = ChildRequest::Kind::kProgram;
  request.program_name = "./" + relative;
  // Words are split on blanks only, with no quoting, and runs of blanks collapse because each step
  // trims: "  a  b " gives a and b.
  for (auto word = Trim(tail); !word.empty(); word = Trim(word)) {
    size_t blank = word.find(' ');
    request.arguments.emplace_back(word.substr(0, blank));
    word = blank == std::string_view::npos ? std::string_view{} : word.substr(blank);
  }
  return true;
}

}  // namespace

std::string KeyToTerminal(uint8_t first, uint8_t scan_code) {
  if (first == 13) return "\r";
  // Backspace goes out as DEL (7Fh), and every other nonzero character goes out as itself.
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
    // An extended key with no sequence here sends nothing.
    default: return "";
  }
}

void RunChildProgram(std::string_view path, std::string_view command_tail) {
  ChildRequest request;
  // The path is compared trimmed and regardless of case, so " c:\command.com" also starts the
  // shell.
  bool shell = EqualsIgnoringCase(Trim(path), kCommandProcessor);
  bool run = shell ? ShellRequest(command_tail, request) : ProgramRequest(path, command_tail, request);
  if (run) CurrentHost().RunChild(request);
  // On a failed open, program_fd holds minus the DOS error, so only a descriptor that was really
  // opened is closed, after the host call returns.
  if (request.program_fd >= 0) ::close(request.program_fd);
}

void SetAskBeforePrograms(bool ask) { ask_before_programs = ask; }
bool AskBeforePrograms() { return ask_before_programs; }

void SwapRuntimeVectors() {}

}  // namespace pc::dos
