#pragma once
// The velmora-collect command over the collect/ library: its options, what it
// tells the user, and the catalogue and playlist written into the folder.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace collect {

enum ExitCode { kExitOk = 0, kExitRefused = 1, kExitBadArguments = 2 };

struct Options {
  bool force = false;
  bool dry_run = false;
  bool rename = false;
  bool convert = false;
  bool programs = false;  // list executable files too
  bool help = false;
  bool version = false;
  std::filesystem::path folder = ".";
};

// Where the tool talks. Answers to --rename come from `in`.
struct Terminal {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool in_is_terminal = false;
  bool err_is_terminal = false;
};

// Arguments without the program name. False with `error` set on a bad one.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);
const char* Usage();

// The whole run; returns the exit code.
int RunCollect(const Options& options, Terminal& terminal);

}  // namespace collect
