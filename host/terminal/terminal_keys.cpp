#include "host/terminal/terminal_keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace host {
namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kLongestSequence = 32;  // anything longer is noise
constexpr size_t kLongestAnswer = 4096;    // a terminal answer, string sequences included

// The scan codes of one key alone and with Shift, Ctrl or Alt held.
using ExtendedKey = pc::ModifiedScan;

constexpr ExtendedKey kUp = pc::kUpKey;
constexpr ExtendedKey kDown = pc::kDownKey;
constexpr ExtendedKey kLeft = pc::kLeftKey;
constexpr ExtendedKey kRight = pc::kRightKey;
constexpr ExtendedKey kHome = pc::kHomeKey;
constexpr ExtendedKey kEnd = pc::kEndKey;
constexpr ExtendedKey kPgUp = pc::kPgUpKey;
constexpr ExtendedKey kPgDn = pc::kPgDnKey;
constexpr ExtendedKey kInsert = pc::kInsertKey;
constexpr ExtendedKey kDelete = pc::kDeleteKey;

ExtendedKey FunctionKey(int n) { return pc::FunctionKeyScan(n); }  // 1..12

enum Modifier { kShift = 1, kAlt = 2, kCtrl = 4 };

void EmitScan(std::vector<uint8_t>& keys, uint8_t scan) {
  keys.push_back(0);
  keys.push_back(scan);
}

void Emit(std::vector<uint8_t>& keys, const ExtendedKey& key, int modifiers) {
  if (modifiers & kAlt) return EmitScan(keys, key.alt);
  if (modifiers & kCtrl) return EmitScan(keys, key.ctrl);
  if (modifiers & kShift) return EmitScan(keys, key.shift);
  EmitScan(keys, key.plain);
}

// Keys named by the final letter of ESC [ ... or ESC O ...
bool KeyForLetter(char final, ExtendedKey& key) {
  switch (final) {
    case 'A': key = kUp; return true;
    case 'B': key = kDown; return true;
    case 'C': key = kRight; return true;
    case 'D': key = kLeft; return true;
    case 'H': key = kHome; return true;
    case 'F': key = kEnd; return true;
    case 'P': case 'Q': case 'R': case 'S': key = FunctionKey(final - 'P' + 1); return true;
    default: return false;
  }
}

// Keys named by the number of ESC [ n ~ (xterm, VT220, rxvt, the Linux console).
bool KeyForNumber(int number, ExtendedKey& key) {
  switch (number) {
    case 1: case 7: key = kHome; return true;
    case 2: key = kInsert; return true;
    case 3: key = kDelete; return true;
    case 4: case 8: key = kEnd; return true;
    case 5: key = kPgUp; return true;
    case 6: key = kPgDn; return true;
    case 11: case 12: case 13: case 14: case 15: key = FunctionKey(number - 10); return true;
    case 17: case 18: case 19: case 20: case 21: key = FunctionKey(number - 11); return true;
    case 23: case 24: key = FunctionKey(number - 12); return true;
    default: return false;
  }
}

// Alt with a letter or digit gives 0 and the key's scan code on a PC.
bool AltScanCode(char c, uint8_t& scan) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'z') {
    scan = pc::kLetterScan[lower - 'a'];
    return true;
  }
  if (c >= '0' && c <= '9') scan = pc::AltDigitScan(c);
  return c >= '0' && c <= '9';
}

// Splits "n;m" into the key number (default 1) and the modifier bits.
void ParseParameters(std::string_view params, int& number, int& modifiers) {
  int values[2] = {1, 1};
  for (int i = 0; i < 2 && !params.empty(); ++i) {
    size_t semicolon = params.find(';');
    std::string_view field = params.substr(0, semicolon);
    if (!field.empty()) std::from_chars(field.data(), field.data() + field.size(), values[i]);
    params = semicolon == std::string_view::npos ? std::string_view{} : params.substr(semicolon + 1);
  }
  number = values[0];
  modifiers = values[1] > 1 ? (values[1] - 1) & 7 : 0;
}

// The wheel's buttons in a mouse report (64 up, 65 down), the modifier bits
// (4, 8, 16) aside: +1 a step back, -1 a step forward, 0 anything else.
int WheelLook(int button) {
  int plain = button & ~(4 | 8 | 16);
  return plain == 64 ? 1 : plain == 65 ? -1 : 0;
}

// A mouse report in xterm's SGR form: `params` "<b;x;y", final M or m.
int SgrMouseLook(std::string_view params, char final) {
  if (final != 'M') return 0;
  int button = -1;
  std::from_chars(params.data() + 1, params.data() + params.size(), button);
  return WheelLook(button);
}

// ESC [ params final. `sequence` starts after the '['; returns its length
// through the final byte, or 0 when it is not complete yet. Shift+PgUp and
// Shift+PgDn (ESC [ 5 ; 2 ~, ESC [ 6 ; 2 ~), the same with Ctrl (; 5) and the
// mouse wheel are no keys: they add to `look`; with `sideways`, so do
// Shift+Right and Shift+Left (ESC [ 1 ; 2 C, D) to it. Other mouse reports
// are dropped.
size_t DecodeCsi(std::string_view sequence, std::vector<uint8_t>& keys, int& look, int* sideways) {
  if (!sequence.empty() && sequence[0] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (sequence.size() < 2) return 0;
    if (sequence[1] >= 'A' && sequence[1] <= 'E') Emit(keys, FunctionKey(sequence[1] - 'A' + 1), 0);
    return 2;
  }
  if (!sequence.empty() && sequence[0] == 'M') {  // a mouse report of old: ESC [ M b x y, each + 32
    if (sequence.size() < 4) return 0;
    look += WheelLook(static_cast<uint8_t>(sequence[1]) - 32);
    return 4;
  }
  size_t end = 0;
  while (end < sequence.size() && (sequence[end] < 0x40 || sequence[end] > 0x7E)) ++end;
  if (end == sequence.size()) return 0;
  std::string_view params = sequence.substr(0, end);
  char final = sequence[end];
  if (params.starts_with('<')) look += SgrMouseLook(params, final);
  if (params.find_first_not_of("0123456789;") != std::string_view::npos) return end + 1;  // not a key
  int number = 1, modifiers = 0;
  ParseParameters(params, number, modifiers);
  ExtendedKey key;
  if (final == '~' && (number == 5 || number == 6) && (modifiers == kShift || modifiers == kCtrl)) {
    look += number == 5 ? 1 : -1;
    return end + 1;
  }
  if (sideways && (final == 'C' || final == 'D') && number == 1 && modifiers == kShift) {
    *sideways += final == 'C' ? 1 : -1;
    return end + 1;
  }
  if (final == '~' && KeyForNumber(number, key)) Emit(keys, key, modifiers);
  if (final != '~' && KeyForLetter(final, key)) Emit(keys, key, modifiers);
  if (final == 'Z') EmitScan(keys, 15);  // Shift+Tab
  return end + 1;
}

// ESC O [modifier] final.
size_t DecodeSs3(std::string_view sequence, std::vector<uint8_t>& keys) {
  size_t end = 0;
  while (end < sequence.size() && std::isdigit(static_cast<unsigned char>(sequence[end]))) ++end;
  if (end == sequence.size()) return 0;
  int modifiers = 0;
  if (end > 0) modifiers = std::max(0, (sequence[end - 1] - '0') - 1) & 7;
  ExtendedKey key;
  if (KeyForLetter(sequence[end], key)) Emit(keys, key, modifiers);
  if (sequence[end] == 'M') keys.push_back(13);  // keypad Enter
  return end + 1;
}

size_t Utf8Length(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// A terminal's answer as a string: APC (a kitty graphics reply), OSC or DCS,
// ended by ST (ESC \) or BEL. Returns its length, 0 when not complete.
size_t StringSequenceLength(std::string_view p) {
  for (size_t i = 2; i < p.size(); ++i) {
    if (p[i] == 7) return i + 1;
    if (p[i] == kEsc && i + 1 < p.size() && p[i + 1] == '\\') return i + 2;
  }
  return 0;
}

bool StartsStringSequence(char c) { return c == '_' || c == ']' || c == 'P'; }

// Bracketed paste: the terminal marks what is pasted.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

// A paste is no keys: dropped up to its end mark (all that came so far but
// what may be the start of a cut-off mark).
size_t KeyDecoder::DropPasted() {
  std::string_view p = pending_;
  size_t end = p.find(kPasteEnd);
  if (end != std::string_view::npos) {
    pasting_ = false;
    return end + kPasteEnd.size();
  }
  return p.size() >= kPasteEnd.size() ? p.size() - kPasteEnd.size() + 1 : 0;
}

size_t KeyDecoder::DecodeOne(bool flushing, std::vector<uint8_t>& keys) {
  if (pasting_) return DropPasted();
  std::string_view p = pending_;
  if (p.starts_with(kPasteStart)) {
    pasting_ = true;
    return kPasteStart.size();
  }
  auto lead = static_cast<uint8_t>(p[0]);
  if (lead == kEsc) {
    if (p.size() == 1) {
      if (!flushing) return 0;
      keys.push_back(27);
      return 1;
    }
    // Answers to the terminal questions are never keys, wherever they arrive;
    // one never completed is Alt and a key after all (Alt+P sends ESC P).
    if (StartsStringSequence(p[1])) {
      if (size_t length = StringSequenceLength(p)) return length;
      if (!flushing) return p.size() > kLongestAnswer ? p.size() : 0;
    }
    size_t used = 0;
    if (p[1] == '[') used = DecodeCsi(p.substr(2), keys, look_, take_sideways_ ? &sideways_ : nullptr);
    if (p[1] == 'O') used = DecodeSs3(p.substr(2), keys);
    if (used > 0) return used + 2;
    if ((p[1] == '[' || p[1] == 'O') && !flushing) {
      return p.size() > kLongestSequence ? p.size() : 0;
    }
    uint8_t scan = 0;
    if (AltScanCode(p[1], scan)) {
      EmitScan(keys, scan);
      return 2;
    }
    keys.push_back(27);  // ESC, then whatever followed it on its own
    return 1;
  }
  if (lead >= 0xC0) {
    size_t length = Utf8Length(lead);
    if (p.size() < length && !flushing) return 0;
    std::u32string decoded = pc::DecodeUtf8(p.substr(0, std::min(length, p.size())));
    if (auto b = pc::UnicodeToCp437(decoded.empty() ? U'\uFFFD' : decoded[0]); b && *b >= 0x80) keys.push_back(*b);
    return std::min(length, p.size());
  }
  if (lead == 127 || lead == 8) {
    keys.push_back(8);  // Backspace
  } else if (lead == 0) {
    EmitScan(keys, 3);  // Ctrl+2 / Ctrl+@
  } else if (lead < 0x80) {
    keys.push_back(lead);
  }
  return 1;
}

void KeyDecoder::Feed(std::string_view input, std::vector<uint8_t>& keys) {
  pending_.append(input);
  while (!pending_.empty()) {
    size_t used = DecodeOne(false, keys);
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

void KeyDecoder::Flush(std::vector<uint8_t>& keys) {
  while (!pending_.empty()) {
    size_t used = DecodeOne(true, keys);
    if (used == 0) return;  // a paste's end mark, cut off
    pending_.erase(0, used);
  }
}

}  // namespace host
