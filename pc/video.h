#pragma once
// Video memory, the VGA DAC and the BIOS video services.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pc {

// The two modes the machine shows: 80x25 colour text, and mode 13h, 320x200
// pixels of 256 colours, a byte each.
constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;                                 // what mode 3 shows
constexpr int kTextBytes = kTextColumns * kTextRows * 2;
constexpr int kMaxTextRows = 50;                              // with an 8-line font
constexpr int kMaxTextBytes = kTextColumns * kMaxTextRows * 2;  // text memory held of each page
constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr int kGraphicsBytes = kGraphicsWidth * kGraphicsHeight;
constexpr uint16_t kColorTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;

// A font loaded into the character generator (INT 10h AX=1110h): `height`
// rows a character (1..32), 256 or 512 characters (with 512, attribute bit 3
// picks the second half), one byte a row, bit 7 the leftmost dot. A font with
// no bitmap is the card's own glyphs of that height (AX=1111h 8x14, 1112h 8x8,
// 1114h 8x16), which front ends draw from their own fonts.
struct CharacterFont {
  int height = 16;
  int characters = 256;
  std::vector<uint8_t> bitmap;  // characters x height bytes
};

struct VideoState {
  // B800:0000, character then attribute; the first `text_rows` rows show.
  std::array<uint8_t, kMaxTextBytes> color_text{};
  std::array<uint8_t, kMaxTextBytes> mono_text{};  // B000:0000, only a mode 7 adapter shows it
  std::array<uint8_t, kGraphicsBytes> graphics{};  // A000:0000 in mode 13h
  std::array<uint8_t, 768> dac{};                  // 256 registers of 6-bit red, green, blue
  uint8_t mode = kTextMode;                        // BIOS data area 0040:0049
  uint8_t cursor_col = 0;                          // page 0 cursor, 0-based
  uint8_t cursor_row = 0;
  uint8_t cursor_start = 6;  // scan lines; bit 5 of the start hides the cursor
  uint8_t cursor_end = 7;
  // The attribute controller's blink enable (mode control bit 3): on, bit 7
  // of an attribute blinks; off, it brightens the background (16 colours).
  bool blink = true;
  // What a piece of art may set and a mode set puts back: a font of its own
  // (none: the card's own), 8 or 9 dots a character (the sequencer's clocking
  // mode), and the rows the text mode shows (25, or 43 and 50 with an 8-line
  // font).
  std::shared_ptr<const CharacterFont> font;
  uint8_t char_width = 9;
  uint8_t text_rows = kTextRows;
};

// The machine's video state; written only on the program's thread.
VideoState& Video();

// Text memory at a segment: B000h or B800h; any other segment gives B800h.
// Whoever asks may write anywhere in it, so the whole page counts as written
// (pc/frame then compares just that page with the last frame).
uint8_t* TextMemory(uint16_t segment);
// Mode 13h memory; all its rows count as written, as above.
uint8_t* GraphicsMemory();

// What was written since the last frame was taken, marked by the code that
// writes (video, console, VGA ports), so that pc/frame looks only there and
// front ends redraw only what changed. The cursor and the mode are a few bytes
// that pc/frame compares itself. Program's thread only.
struct VideoMarks {
  uint64_t color_rows = 0;                  // bit r: text row r of B800h
  uint64_t mono_rows = 0;                   // bit r: text row r of B000h
  std::array<uint64_t, 4> graphics_rows{};  // bit y: row y of mode 13h (200 bits)
  bool dac = false;
  bool Any() const;
};
VideoMarks& Marks();
// For pc's own writers, which mark the rows they write themselves.
uint8_t* UnmarkedTextMemory(uint16_t segment);
void MarkTextRows(uint16_t segment, int first_row, int last_row);
void MarkGraphicsRows(int first_row, int last_row);
void MarkDac();
// Everything: a mode set, a reset, or a writer that cannot say.
void MarkAllVideo();

// BIOS video services.
void BiosSetVideoMode(uint8_t mode);                     // 00h: 3, 7 or 13h
void BiosSetCursorShape(uint8_t start, uint8_t end);     // 01h
void BiosSetCursorPosition(uint8_t col, uint8_t row);    // 02h, page 0
uint8_t BiosReadCharAtCursor();                          // 08h, page 0
void BiosSetDacBlock(int first, int count, const uint8_t* rgb);  // 1012h
void BiosReadDacBlock(int first, int count, uint8_t* rgb);       // 1017h
void BiosSetBlink(bool on);                                      // 1003h, BL = 1 blink, 0 bright backgrounds
// 1110h with a font of its own, 1111h/1112h/1114h with one of the card's
// (no bitmap): loads `font` into the character generator and sets the rows
// the screen shows, 25, or 43 or 50 for a font of 8 lines or fewer (other
// counts give 25). False, and nothing changed, for a font out of its limits.
bool BiosLoadFont(std::shared_ptr<const CharacterFont> font, int rows = kTextRows);
// The card's own 8-line font with 43 or 50 rows, 14 lines with 25 (as an EGA).
std::shared_ptr<const CharacterFont> CardFont(int height);
// The sequencer's clocking mode: 8 or 9 dots a character (anything else: 9).
void SetCharacterWidth(int dots);
// The rows the text mode shows now (25, 43 or 50).
int ShownTextRows(const VideoState& state);

// The DAC contents a mode set loads.
void LoadStandardPalette();

// DAC register that shows text colour 0..15 (0-5, 20, 7, 56-63 on a VGA).
int TextColorRegister(int color);

bool CursorVisible();

// Whether attribute `attr` blinks, and its background colour 0..15, in `state`.
inline bool AttrBlinks(const VideoState& state, uint8_t attr) { return state.blink && (attr & 0x80); }
inline int AttrBackground(const VideoState& state, uint8_t attr) { return (attr >> 4) & (state.blink ? 7 : 15); }

void ResetVideo();

}  // namespace pc
