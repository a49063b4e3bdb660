#pragma once
// The interactive command processor is the user's own shell, where the
// "Type 'EXIT'" the viewer shows would be "not found". Before it starts, a
// private folder of start-up files makes EXIT, in any case, end the session:
// bash gets an rc file that reads ~/.bashrc first, zsh a ZDOTDIR whose files
// read the user's own, and the POSIX shells (dash, sh, ksh) an ENV file.
// Other shells start as they are. Nothing is written to the user's home; the
// folder goes when this object does.
#include <string>
#include <vector>

namespace host {

class ShellStartup {
 public:
  ShellStartup() = default;
  ShellStartup(const ShellStartup&) = delete;
  ShellStartup& operator=(const ShellStartup&) = delete;
  ~ShellStartup();

  // Adds to the shell's arguments (argv[0] is its path) and environment what
  // it needs; leaves both alone when the folder cannot be made.
  void Prepare(std::vector<std::string>& argv, std::vector<std::string>& env);

 private:
  bool MakeFolder();
  bool WriteFile(const char* name, const std::string& text) const;

  std::string folder_;
};

// `text` as one single-quoted word of the POSIX shell language.
std::string ShellQuote(const std::string& text);

// The value of ENV as the shell reads it: $NAME, ${NAME} and a leading ~
// replaced from `env`, nothing run. (The shell would expand it as a word;
// handing it to eval would run any command substitution in it too.)
std::string ExpandEnvValue(const std::string& value, const std::vector<std::string>& env);

// Removes the start-up folder of a shell still running. Async-signal-safe:
// for the handlers of the signals that end the viewer, where no destructor runs.
void RemoveShellStartupFiles();

}  // namespace host
