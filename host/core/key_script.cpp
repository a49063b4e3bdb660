/*
 * Parses a comma-separated key script into tokens and plays them one step at a time.
 * ParseKeyScript splits at commas and passes each word to ParseToken; a single unknown word fails
 * the whole script with a message. KeyScriptPlayer::Next walks the tokens in order, running dump
 * and look tokens in place and stopping at the first wait or key token, so each call pushes at
 * most one token's keys.
 */
#include "host/core/key_script.h"

#include <map>

#include "pc/keyboard.h"

namespace host {
namespace {

const std::map<std::string, std::vector<uint8_t>>& NamedKeys() {
  // Built once on first use; extended keys are stored as 0 followed by the scan code.
  static const std::map<std::string, std::vector<uint8_t>> keys = {
      {"ENTER", {13}},         {"ESC", {27}},           {"SPACE", {' '}},        {"PLUS", {'+'}},
      {"MINUS", {'-'}},        {"COMMA", {','}},        {"UP", {0, pc::kScanUp}}, {"DOWN", {0, pc::kScanDown}},
      {"LEFT", {0, pc::kScanLeft}}, {"RIGHT", {0, pc::kScanRight}}, {"DEL", {0, pc::kScanDelete}},
      {"HOME", {0, pc::kScanHome}}, {"END", {0, pc::kScanEnd}},   {"PGUP", {0, pc::kScanPgUp}},
      {"PGDN", {0, pc::kScanPgDn}}, {"F11", {0, pc::kScanF11}},   {"F12", {0, pc::kScanF12}},
  };
  return keys;
}

std::optional<KeyToken> ParseToken(const std::string& word) {
  KeyToken t;
  // A single printable ASCII character is its own byte ("A" gives 65); this is checked before the
  // named keys.
  if (word.size() == 1 && word[0] > ' ' && word[0] < 127) {
    t.bytes = {static_cast<uint8_t>(word[0])};
    return t;
  }
  if (word == "dump") {
    t.kind = KeyToken::kDump;
    return t;
  }
  if (word == "SPGUP" || word == "SPGDN") {
    t.kind = KeyToken::kLook;
    t.look = word == "SPGUP" ? 1 : -1;
    return t;
  }
  if (word == "SLEFT" || word == "SRIGHT") {
    t.kind = KeyToken::kLook;
    t.sideways = word == "SRIGHT" ? 1 : -1;
    return t;
  }
  // "wait:" followed by 1 to 9 digits, so the number always fits stoull; "wait:" alone is
  // rejected.
  if (word.rfind("wait:", 0) == 0 && word.size() > 5 && word.size() <= 14 &&
      word.find_first_not_of("0123456789", 5) == std::string::npos) {
    t.kind = KeyToken::kWait;
    t.wait_ms = std::stoull(word.substr(5));
    return t;
  }
  if (auto it = NamedKeys().find(word); it != NamedKeys().end()) {
    t.bytes = it->second;
    return t;
  }
  // F1..F10 take consecutive scan codes from F1's (F11 and F12 already matched the named table);
  // F0 or F13 and up fail.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'F' && word.find_first_not_of("0123456789", 1) == std::string::npos) {
    int n = std::stoi(word.substr(1));
    if (n >= 1 && n <= 10) {
      t.bytes = {0, static_cast<uint8_t>(pc::kScanF1 + n - 1)};
      return t;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<KeyToken>> ParseKeyScript(const std::string& script, std::string& error) {
  std::vector<KeyToken> tokens;
  size_t start = 0;
  // An empty script gives no tokens; an empty word, as from "a,,b" or a trailing comma, fails as
  // an unknown token.
  while (start <= script.size() && !script.empty()) {
    size_t comma = script.find(',', start);
    std::string word = script.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    auto token = ParseToken(word);
    if (!token) {
      error = "VELMORA_KEYS: unknown key token '" + word + "'";
      return std::nullopt;
    }
    tokens.push_back(*token);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return tokens;
}

KeyScriptPlayer::KeyScriptPlayer(std::vector<KeyToken> tokens, LookBack& look_back, std::function<void()> dump,
                                 std::function<void()> looked)
    : tokens_(std::move(tokens)), look_back_(look_back), dump_(std::move(dump)), looked_(std::move(looked)) {}

KeyScriptPlayer::Step KeyScriptPlayer::Next() {
  // next_ persists between calls, so each call resumes after the last token it consumed.
  while (next_ < tokens_.size()) {
    const KeyToken& t = tokens_[next_++];
    switch (t.kind) {
      case KeyToken::kWait:
        return {Step::kWait, t.wait_ms};
      case KeyToken::kDump:
        if (dump_) dump_();
        break;
      case KeyToken::kLook:
        if (t.look) look_back_.Page(t.look);
        if (t.sideways) look_back_.Sideways(t.sideways);
        if (looked_) looked_();
        break;
      case KeyToken::kKeys:
        // Any key token first returns the view to the live screen.
        look_back_.Live();
        for (uint8_t b : t.bytes) pc::PushKey(b);
        return {Step::kKeys};
    }
  }
  // Once every token is consumed, this and every later call report the end.
  return {Step::kEnd};
}

}  // namespace host
