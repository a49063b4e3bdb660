/*
 * Makes a temporary folder of startup files so the user's shell defines every other capitalisation
 * of exit as exit, then still reads the user's own startup files. Prepare picks the file by the
 * base name of argv[0] and points bash at it with --rcfile, zsh with ZDOTDIR and POSIX shells with
 * ENV. The folder's name lives in a fixed buffer with an atomic flag, so a signal handler can
 * remove it by fixed file names without allocating. The destructor removes the whole folder once
 * the session ends.
 */
#include "host/process/shell_startup.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace host {
namespace {

// exit's fifteen other spellings; the shells' own word stays theirs.
std::string ExitDefinitions() {
  std::string text;
  // Each mask from 1 to 15 picks which of the four letters become capitals, so mask 5 (bits 0 and
  // 2) gives "ExIt"; mask 0 would be plain exit and is skipped.
  for (int mask = 1; mask < 16; ++mask) {
    std::string name = "exit";
    for (int i = 0; i < 4; ++i) {
      if (mask & (1 << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
    }
    text += name + "() { exit \"$@\"; }\n";
  }
  return text;
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsPosixShell(std::string_view name) {
  return name == "sh" || name == "dash" || name == "ash" || name == "ksh" || name == "mksh";
}

bool Names(const std::string& entry, std::string_view name) {
  // The name must be followed by '=', so "HOMEDIR=x" does not count as HOME, while "HOME=" with an
  // empty value does.
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

std::optional<std::string> Variable(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& entry : env) {
    if (Names(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

void SetVariable(std::vector<std::string>& env, std::string_view name, const std::string& value) {
  std::string entry = std::string(name) + "=" + value;
  // The first entry with that name is replaced in place; only when there is none is one appended.
  for (auto& e : env) {
    if (Names(e, name)) {
      e = entry;
      return;
    }
  }
  env.push_back(entry);
}

// Shell text that gives `name` back the value it had, or unsets it.
std::string Restore(std::string_view name, const std::optional<std::string>& value) {
  std::string n(name);
  // An empty value is still set and exported; only an absent variable is unset.
  return value ? n + "=" + ShellQuote(*value) + "; export " + n + "\n" : "unset " + n + "\n";
}

std::string BashRc() {
  return ExitDefinitions() + "if [ -r ~/.bashrc ]; then . ~/.bashrc; fi\n";
}

// The user's own ENV file is read after ours, by the name it expands to.
std::string EnvFile(const std::optional<std::string>& user_env, const std::vector<std::string>& env) {
  std::string text = ExitDefinitions() + Restore("ENV", user_env);
  if (user_env && !user_env->empty()) {
    std::string file = ShellQuote(ExpandEnvValue(*user_env, env));
    text += "if [ -r " + file + " ]; then . " + file + "; fi\n";
  }
  return text;
}

// Every file Prepare can write must be listed, or the handler's rmdir finds the folder not empty.
constexpr const char* kStartupFiles[] = {"bashrc", ".zshenv", ".zshrc", "env.sh"};

// The folder for the signal handlers; empty while there is none.
char startup_folder[4096];
std::atomic<bool> startup_folder_set{false};

bool NameCharacter(char c, bool first) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

// zsh reads .zshenv, then .zshrc, from ZDOTDIR: each reads the user's own
// from where it would have been; ours stays in place only between the two.
std::string ZshEnv(const std::optional<std::string>& user_zdotdir, const std::string& folder) {
  return Restore("ZDOTDIR", user_zdotdir) +
         "[[ -r ${ZDOTDIR:-$HOME}/.zshenv ]] && builtin source ${ZDOTDIR:-$HOME}/.zshenv\n"
         "if [[ -o interactive ]]; then\n"
         "  typeset -g _velmora_zdotdir_set=${+ZDOTDIR} _velmora_zdotdir=${ZDOTDIR-}\n"
         "  ZDOTDIR=" + ShellQuote(folder) + "\n"
         "fi\n";
}

std::string ZshRc() {
  return ExitDefinitions() +
         "if (( _velmora_zdotdir_set )); then ZDOTDIR=$_velmora_zdotdir; else unset ZDOTDIR; fi\n"
         "unset _velmora_zdotdir _velmora_zdotdir_set\n"
         "[[ -r ${ZDOTDIR:-$HOME}/.zshrc ]] && builtin source ${ZDOTDIR:-$HOME}/.zshrc\n";
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ExpandEnvValue(const std::string& value, const std::vector<std::string>& env) {
  std::string out;
  size_t i = 0;
  // Only a lone leading ~ or ~/ becomes HOME, so ~user stays as written; without HOME the ~ itself
  // is kept.
  if (value.starts_with("~") && (value.size() == 1 || value[1] == '/')) {
    out = Variable(env, "HOME").value_or("~");
    i = 1;
  }
  while (i < value.size()) {
    bool braced = value[i] == '$' && i + 1 < value.size() && value[i + 1] == '{';
    size_t start = i + (braced ? 2 : 1);
    size_t end = start;
    while (value[i] == '$' && end < value.size() && NameCharacter(value[end], end == start)) ++end;
    bool closed = !braced || (end < value.size() && value[end] == '}');
    // An unclosed "${HOME" is copied character by character; a variable not in env expands to
    // nothing.
    if (value[i] != '$' || end == start || !closed) {
      out += value[i++];
      continue;
    }
    out += Variable(env, value.substr(start, end - start)).value_or("");
    i = end + (braced ? 1 : 0);
  }
  return out;
}

void RemoveShellStartupFiles() {
  // The exchange lets only one caller remove the folder; after it, only copying loops, unlink and
  // rmdir run.
  if (!startup_folder_set.exchange(false)) return;
  // The 16 extra bytes leave room for the slash, the longest name and the terminator.
  char path[sizeof startup_folder + 16];
  size_t length = 0;
  while (startup_folder[length] != '\0') {
    path[length] = startup_folder[length];
    ++length;
  }
  for (const char* name : kStartupFiles) {
    size_t k = length;
    path[k++] = '/';
    for (const char* c = name; *c; ++c) path[k++] = *c;
    path[k] = '\0';
    ::unlink(path);
  }
  path[length] = '\0';
  ::rmdir(path);
}

ShellStartup::~ShellStartup() {
  if (folder_.empty()) return;
  // Cleared first, so a signal during remove_all finds no folder to work on.
  startup_folder_set = false;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool ShellStartup::MakeFolder() {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  std::string pattern = (temp / "velmora-shell-XXXXXX").string();
  if (pattern.size() >= sizeof startup_folder) return false;
  // Made in the handlers' own buffer, known to them before it exists: a signal
  // at any moment finds the name (or no folder to remove).
  pattern.copy(startup_folder, pattern.size());
  startup_folder[pattern.size()] = '\0';
  startup_folder_set = true;
  // mkdtemp fills in the XXXXXX in the handler's buffer itself; a signal before that finds only
  // the pattern, and removing it fails harmlessly.
  if (::mkdtemp(startup_folder) == nullptr) {
    startup_folder_set = false;
    return false;
  }
  folder_ = startup_folder;
  return true;
}

bool ShellStartup::WriteFile(const char* name, const std::string& text) const {
  std::ofstream file(std::filesystem::path(folder_) / name, std::ios::binary);
  file << text;
  // False when the file could not be opened or written; Prepare then points the shell at nothing.
  return static_cast<bool>(file.flush());
}

void ShellStartup::Prepare(std::vector<std::string>& argv, std::vector<std::string>& env) {
  std::string_view name = BaseName(argv.at(0));
  bool bash = name == "bash";
  bool zsh = name == "zsh";
  if (!bash && !zsh && !IsPosixShell(name)) return;
  if (!MakeFolder()) return;
  if (bash && WriteFile("bashrc", BashRc())) {
    // The rcfile goes right after the shell's name, ahead of any other argument.
    argv.insert(argv.begin() + 1, {"--rcfile", folder_ + "/bashrc"});
  } else if (zsh && WriteFile(".zshenv", ZshEnv(Variable(env, "ZDOTDIR"), folder_)) && WriteFile(".zshrc", ZshRc())) {
    SetVariable(env, "ZDOTDIR", folder_);
  } else if (!bash && !zsh && WriteFile("env.sh", EnvFile(Variable(env, "ENV"), env))) {
    SetVariable(env, "ENV", folder_ + "/env.sh");
  }
}

}  // namespace host
