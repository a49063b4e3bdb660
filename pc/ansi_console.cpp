/*
 * Interprets bytes written to the console as ANSI escape sequences: Write drives a small state
 * machine (text, ESC seen, CSI parameters, quoted string) held in one file-wide AnsiState, and
 * each finished sequence goes to Execute, which moves the BIOS cursor, erases, or changes the
 * driver's colours. Glyphs go straight into the text memory of mode 3 or 7 with the attribute
 * built from those colours; in other modes only the cursor moves. ConsoleDevice is the CON handle
 * that feeds Write, and ReadCharWithEcho echoes keys through the same path.
 */
#include "pc/ansi_console.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "pc/control_chars.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/scrollback.h"
#include "pc/video.h"

namespace pc::ansi {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlZ = 26;
// Parameters past the sixteenth are dropped and each value saturates at 9999, so a long run of
// digits cannot overflow the int.
constexpr int kMaxParams = 16;
constexpr int kMaxParamValue = 9999;
// A quoted string longer than this is taken as one that never closes.
constexpr int kMaxQuoted = 128;
constexpr int kLastColumn = kTextColumns - 1;
constexpr int kLastRow = kTextRows - 1;

enum class Parse { kText, kEscape, kCsi, kQuoted };

struct AnsiState {
  // Colours in PC order (0 black, 1 blue, ... 7 light grey).
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool concealed = false;
  bool wrap = true;
  uint8_t saved_col = 0;
  uint8_t saved_row = 0;

  Parse parse = Parse::kText;
  std::array<int, kMaxParams> params{};
  int param_count = 0;
  uint8_t private_marker = 0;
  // The byte that opened the string; only the same byte closes it.
  uint8_t quote = 0;
  int quoted_length = 0;
  bool odd = false;  // intermediate bytes: a sequence DOS does not know
};

// Reset returns all of this to its defaults, ResetParser only the parse fields.
AnsiState state;

// ANSI colour numbers (red first) to the PC's (blue first).
constexpr uint8_t kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t* Screen() {
  switch (Video().mode) {
    case 3:
      return TextMemory(kColorTextSegment);
    case 7:
      return TextMemory(kMonoTextSegment);
    default:
      return nullptr;  // graphics: no glyphs drawn here, the cursor still moves
  }
}

// Each cell is two bytes, glyph then attribute, with rows laid end to end.
uint8_t* Cell(uint8_t* screen, int col, int row) { return screen + (row * kTextColumns + col) * 2; }

// Blanks take the current Attribute, so an erase paints the colours in force, background included.
void Fill(int from_cell, int to_cell) {  // inclusive, row-major cell numbers
  uint8_t* screen = Screen();
  if (!screen) return;
  for (int i = from_cell; i <= to_cell; ++i) {
    screen[i * 2] = ' ';
    screen[i * 2 + 1] = Attribute();
  }
}

// In text mode the top row goes to the scrollback before the memmove overwrites it; the freed last
// row is then blanked.
void ScrollScreen() {
  uint8_t* screen = Screen();
  if (!screen) return;
  if (Video().mode == kTextMode) KeepScrolledLine(screen);
  std::memmove(screen, Cell(screen, 0, 1), (kTextBytes - kTextColumns * 2));
  Fill(kLastRow * kTextColumns, kTextRows * kTextColumns - 1);
}

void LineFeed() {
  VideoState& v = Video();
  // The screen scrolls only when the cursor is on the last row, and the cursor stays pinned there.
  if (v.cursor_row >= kLastRow) {
    ScrollScreen();
    v.cursor_row = kLastRow;
  } else {
    ++v.cursor_row;
  }
}

void PutGlyph(uint8_t c) {
  VideoState& v = Video();
  if (uint8_t* screen = Screen()) {
    uint8_t* cell = Cell(screen, v.cursor_col, v.cursor_row);
    cell[0] = c;
    cell[1] = Attribute();
  }
  // On the last column with wrap off the cursor stays put, so further glyphs overwrite that same
  // cell.
  if (v.cursor_col < kLastColumn) {
    ++v.cursor_col;
  } else if (state.wrap) {
    v.cursor_col = 0;
    LineFeed();
  }
}

void Tab() {
  // At least one space is always written, then it stops at the next multiple of 8 or on reaching
  // the last column; from column 3 it writes five spaces to land on 8.
  do {
    PutGlyph(' ');
  } while (Video().cursor_col % 8 != 0 && Video().cursor_col < kLastColumn);
}

void PutText(uint8_t c) {
  // Carriage return, line feed, tab and the other controls go to the shared WriteControl with this
  // driver's LineFeed and Tab and column 0 as the left edge.
  if (WriteControl(c, ControlMoves{0, &LineFeed, &Tab})) return;
  switch (c) {
    case kCtrlZ:
      break;  // cooked console output ends at Ctrl-Z; nothing is drawn
    case kEsc:
      state.parse = Parse::kEscape;
      break;
    default:
      PutGlyph(c);
  }
}

int Param(int index, int fallback) {
  // A missing parameter and an explicit 0 both give the fallback, so ESC[0A moves up one line just
  // like ESC[A.
  int v = index < state.param_count ? state.params[index] : 0;
  return v == 0 ? fallback : v;
}

// Moves are clamped into the screen: ESC[99A from row 3 lands on row 0.
void MoveCursor(int col, int row) {
  Video().cursor_col = static_cast<uint8_t>(std::clamp(col, 0, kLastColumn));
  Video().cursor_row = static_cast<uint8_t>(std::clamp(row, 0, kLastRow));
}

void EraseDisplay() {
  const VideoState& v = Video();
  int here = v.cursor_row * kTextColumns + v.cursor_col;
  // 0 erases from the cursor to the end, 1 from the start through the cursor, 2 the whole screen
  // and homes the cursor; other values do nothing.
  switch (Param(0, 0)) {
    case 0:
      Fill(here, kTextRows * kTextColumns - 1);
      break;
    case 1:
      Fill(0, here);
      break;
    case 2:
      Fill(0, kTextRows * kTextColumns - 1);
      MoveCursor(0, 0);
      break;
    default:
      break;
  }
}

void EraseLine() {
  const VideoState& v = Video();
  int start = v.cursor_row * kTextColumns;
  int here = start + v.cursor_col;
  switch (Param(0, 0)) {
    case 0:
      Fill(here, start + kLastColumn);
      break;
    case 1:
      Fill(start, here);
      break;
    case 2:
      Fill(start, start + kLastColumn);
      break;
    default:
      break;
  }
}

// Colour codes pick through kPcColor; 39 and 49 restore the default grey foreground and black
// background separately.
void SelectRendition(int code) {
  if (code >= 30 && code <= 37) {
    state.foreground = kPcColor[code - 30];
  } else if (code >= 40 && code <= 47) {
    state.background = kPcColor[code - 40];
  } else {
    switch (code) {
      case 0:
        state.foreground = 7;
        state.background = 0;
        state.bold = state.blink = state.reverse = state.concealed = false;
        break;
      case 1: state.bold = true; break;
      case 5:
      case 6: state.blink = true; break;
      case 7: state.reverse = true; break;
      case 8: state.concealed = true; break;
      case 22: state.bold = false; break;
      case 25: state.blink = false; break;
      case 27: state.reverse = false; break;
      case 28: state.concealed = false; break;
      case 39: state.foreground = 7; break;
      case 49: state.background = 0; break;
      default: break;  // underline and the rest: no such thing on a colour text screen
    }
  }
}

void SelectRenditions() {
  // ESC[m with no parameters acts as ESC[0m, a full reset.
  if (state.param_count == 0) SelectRendition(0);
  for (int i = 0; i < state.param_count; ++i) SelectRendition(state.params[i]);
}

void SetModes(bool on) {
  // Line wrap (mode 7), and with '?' mode 33, the art terminals' iCE colours:
  // bright backgrounds in place of blink. Video mode switches from a page are
  // not followed.
  constexpr int kIceColors = 33;
  for (int i = 0; i < state.param_count; ++i) {
    if (state.params[i] == 7) state.wrap = on;
    // '?33h' turns BIOS blink off so attribute bit 7 gives a bright background; '?33l' turns blink
    // back on.
    if (state.params[i] == kIceColors && state.private_marker == '?') BiosSetBlink(!on);
  }
}

void Execute(uint8_t final_byte) {
  VideoState& v = Video();
  // A sequence with intermediate bytes is consumed to its final byte and ignored.
  if (state.odd) return;
  // With any private marker only h and l are acted on, and SetModes still applies mode 7 whatever
  // the marker.
  if (state.private_marker != 0) {
    if (final_byte == 'h' || final_byte == 'l') SetModes(final_byte == 'h');
    return;
  }
  switch (final_byte) {
    case 'A': MoveCursor(v.cursor_col, v.cursor_row - Param(0, 1)); break;
    case 'B': MoveCursor(v.cursor_col, v.cursor_row + Param(0, 1)); break;
    case 'C': MoveCursor(v.cursor_col + Param(0, 1), v.cursor_row); break;
    case 'D': MoveCursor(v.cursor_col - Param(0, 1), v.cursor_row); break;
    case 'H':
    // Row comes first and column second, both 1-based: ESC[5;10H puts the cursor at column 9, row
    // 4 counted from 0.
    case 'f': MoveCursor(Param(1, 1) - 1, Param(0, 1) - 1); break;
    case 'J': EraseDisplay(); break;
    case 'K': EraseLine(); break;
    case 'm': SelectRenditions(); break;
    // Only one position is saved; a second 's' overwrites the first.
    case 's':
      state.saved_col = v.cursor_col;
      state.saved_row = v.cursor_row;
      break;
    case 'u': MoveCursor(state.saved_col, state.saved_row); break;
    case 'h':
    case 'l': SetModes(final_byte == 'h'); break;
    // Status reports (n) would type into the keyboard and key redefinition
    // (p) would change what keys do: neither is followed.
    default: break;
  }
}

void StartSequence() {
  state.parse = Parse::kCsi;
  // Parameters are cleared at each new sequence so digits accumulate from 0.
  state.params.fill(0);
  state.param_count = 0;
  state.private_marker = 0;
  state.odd = false;
}

void AddDigit(uint8_t c) {
  // A digit before any ';' opens the first parameter.
  if (state.param_count == 0) state.param_count = 1;
  // Once ';' has pushed the count to kMaxParams+1, further digits are dropped; within a parameter,
  // 12345 saturates to 9999.
  if (state.param_count > kMaxParams) return;
  int& p = state.params[state.param_count - 1];
  p = std::min(p * 10 + (c - '0'), kMaxParamValue);
}

void SequenceByte(uint8_t c) {
  if (std::isdigit(c)) {
    AddDigit(c);
  } else if (c == ';') {
    if (state.param_count == 0) state.param_count = 1;
    // The count may reach kMaxParams+1 here as an overflow mark.
    if (state.param_count <= kMaxParams) ++state.param_count;
  } else if ((c == '=' || c == '?' || c == '>' || c == '<') && state.param_count == 0) {
    state.private_marker = c;
  } else if (c == '"' || c == '\'') {
    state.quote = c;
    state.quoted_length = 0;
    state.parse = Parse::kQuoted;
  } else if (c >= 0x20 && c <= 0x2F) {
    state.odd = true;
  } else if (c >= 0x40 && c <= 0x7E) {
    // Clamps the overflow mark so Param and the loops never index past the array.
    state.param_count = std::min(state.param_count, kMaxParams);
    state.parse = Parse::kText;
    Execute(c);
  } else {
    // A control or other byte breaks the sequence off and is handled as text.
    state.parse = Parse::kText;
    PutText(c);
  }
}

// Key redefinition strings: skipped, but a quote that never closes must not
// swallow the rest of the output.
void QuotedByte(uint8_t c) {
  // A control byte ends both the string and its sequence and is output as text.
  if (c < 0x20) {
    state.parse = Parse::kText;
    PutText(c);
  } else if (c == state.quote) {
    state.parse = Parse::kCsi;
  } else if (++state.quoted_length > kMaxQuoted) {
    // Past kMaxQuoted bytes the string and its sequence are abandoned and later bytes are text
    // again; the byte that crossed the limit is not drawn.
    state.parse = Parse::kText;
  }
}

}  // namespace

// Bits 0-2 are the foreground, bit 3 is bold as bright, bits 4-6 the background, bit 7 blink.
// Reverse swaps the colours before bold is added, and concealed paints the foreground in the
// background colour. ESC[1;31;44m gives 0x10 | 4 | 8 = 0x1C.
uint8_t Attribute() {
  uint8_t fg = state.reverse ? state.background : state.foreground;
  uint8_t bg = state.reverse ? state.foreground : state.background;
  if (state.concealed) fg = bg;
  return static_cast<uint8_t>((state.blink ? 0x80 : 0) | bg << 4 | fg | (state.bold ? 8 : 0));
}

void Write(uint8_t byte) {
  switch (state.parse) {
    case Parse::kText:
      PutText(byte);
      break;
    case Parse::kEscape:
      // Only ESC [ starts a sequence; any other byte after ESC is not one.
      if (byte == '[') {
        StartSequence();
      } else {
        // Not a sequence: the ESC shows as its glyph and the byte as itself.
        state.parse = Parse::kText;
        PutGlyph(kEsc);
        PutText(byte);
      }
      break;
    case Parse::kCsi:
      SequenceByte(byte);
      break;
    case Parse::kQuoted:
      QuotedByte(byte);
      break;
  }
}

void Write(std::string_view bytes) {
  for (char c : bytes) Write(static_cast<uint8_t>(c));
}

// Back to grey on black, wrap on, saved cursor at 0,0 and the parser reading text.
void Reset() { state = AnsiState{}; }

void ResetParser() {
  // A default-built state supplies the ground values, so they always match the field initialisers.
  const AnsiState ground;
  state.parse = ground.parse;
  state.params = ground.params;
  state.param_count = ground.param_count;
  state.private_marker = ground.private_marker;
  state.quote = ground.quote;
  state.quoted_length = ground.quoted_length;
  state.odd = ground.odd;
}

}  // namespace pc::ansi

namespace pc::dos {

int ConsoleDevice::Open(std::string_view name) {
  // The name up to the first space or colon is the device, case ignored: "con", "CON:" and "Con x"
  // all open it.
  std::string_view device = name.substr(0, name.find_first_of(" :"));
  if (device.size() != 3 || std::toupper(device[0]) != 'C' || std::toupper(device[1]) != 'O' ||
      std::toupper(device[2]) != 'N') {
    return kFileNotFound;
  }
  open_ = true;
  return 0;
}

int ConsoleDevice::Write(uint8_t byte) {
  // Writes and closes need a successful Open first.
  if (!open_) return kInvalidHandle;
  ansi::Write(byte);
  return 0;
}

int ConsoleDevice::Close() {
  if (!open_) return kInvalidHandle;
  open_ = false;
  return 0;
}

uint8_t ReadCharWithEcho() {
  uint8_t key = ReadKeyByte();
  // A zero byte leads an extended key and is not echoed; the scan code read by the next call is.
  if (key != 0) ansi::Write(key);
  return key;
}

}  // namespace pc::dos
