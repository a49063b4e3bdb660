/*
 * Holds the machine's one video state and the marks that tell the frame builder which text rows,
 * graphics rows and DAC contents changed, and implements the BIOS video services on top of them.
 * Writers either take memory through TextMemory or GraphicsMemory, which mark every row, or take
 * the unmarked memory and mark the rows they write themselves. Mode sets, font loads and changes
 * of character width mark everything, since they change how the whole screen is drawn.
 */
#include "pc/video.h"

#include <algorithm>

#include "pc/scrollback.h"

namespace pc {
namespace {

VideoState video;
VideoMarks marks;

// The low 50 bits are set, one for each text row.
constexpr uint64_t kAllTextRows = (uint64_t{1} << kMaxTextRows) - 1;

// Blanks in light grey on black. Made once and copied: every machine reset
// clears both text pages.
void FillText(std::array<uint8_t, kMaxTextBytes>& text) {
  static const std::array<uint8_t, kMaxTextBytes> blank = [] {
    std::array<uint8_t, kMaxTextBytes> page{};
    for (int i = 0; i < kMaxTextBytes; i += 2) {
      page[i] = ' ';
      page[i + 1] = 0x07;
    }
    return page;
  }();
  text = blank;
}

}  // namespace

VideoState& Video() { return video; }

uint8_t* UnmarkedTextMemory(uint16_t segment) {
  return segment == kMonoTextSegment ? video.mono_text.data() : video.color_text.data();
}

uint8_t* TextMemory(uint16_t segment) {
  MarkTextRows(segment, 0, kMaxTextRows - 1);
  return UnmarkedTextMemory(segment);
}

uint8_t* GraphicsMemory() {
  MarkGraphicsRows(0, 199);
  return video.graphics.data();
}

bool VideoMarks::Any() const {
  return color_rows != 0 || mono_rows != 0 || dac || (graphics_rows[0] | graphics_rows[1] | graphics_rows[2] | graphics_rows[3]) != 0;
}

VideoMarks& Marks() { return marks; }

void MarkTextRows(uint16_t segment, int first_row, int last_row) {
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, kMaxTextRows - 1);
  if (first_row > last_row) return;
  // Shifting right clears the rows above last_row, and the mask clears those below first_row: rows
  // 2..4 give binary 11100.
  uint64_t bits = (kAllTextRows >> (kMaxTextRows - 1 - last_row)) & ~((uint64_t{1} << first_row) - 1);
  (segment == kMonoTextSegment ? marks.mono_rows : marks.color_rows) |= bits;
}

void MarkGraphicsRows(int first_row, int last_row) {
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, 199);
  // Row y goes to word y / 64, bit y % 64, so row 199 lands in word 3, bit 7.
  for (int y = first_row; y <= last_row; ++y) marks.graphics_rows[y / 64] |= uint64_t{1} << (y % 64);
}

void MarkDac() { marks.dac = true; }

void MarkAllVideo() {
  marks.color_rows = marks.mono_rows = kAllTextRows;
  marks.graphics_rows.fill(~uint64_t{0});
  marks.dac = true;
}

void LoadStandardPalette() {
  // Registers 0..63 hold the EGA colours rgbRGB (low bits 2/3 intensity,
  // high bits 1/3); the 16 text colours point into them.
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int low_bit, int high_bit) {
      // Each component is 42 for its 2/3 bit plus 21 for its 1/3 bit, within 0..63. Register 20
      // (binary 010100) gives red 42, green 21 and blue 0.
      return static_cast<uint8_t>(((i >> low_bit) & 1) * 42 + ((i >> high_bit) & 1) * 21);
    };
    video.dac[i * 3 + 0] = level(2, 5);
    video.dac[i * 3 + 1] = level(1, 4);
    video.dac[i * 3 + 2] = level(0, 3);
  }
  // Above 63: a grey ramp, so a picture without a palette still shows something.
  for (int i = 64; i < 256; ++i) {
    // Spreads registers 64..255 evenly over 0..63: register 64 gets 0 and register 255 gets 63.
    auto v = static_cast<uint8_t>((i - 64) * 63 / 191);
    std::fill_n(&video.dac[i * 3], 3, v);
  }
  MarkDac();
}

int TextColorRegister(int color) {
  static constexpr int kRegisters[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  return kRegisters[color & 15];
}

void BiosSetVideoMode(uint8_t mode) {
  video.mode = mode;
  ClearScrollback();
  if (mode == kGraphicsMode) {
    video.graphics.fill(0);
  } else {
    // Only the page of the new mode is cleared: the mono page for mode 7, and the colour page for
    // any other text mode.
    FillText(mode == 7 ? video.mono_text : video.color_text);
  }
  MarkAllVideo();
  video.cursor_col = 0;
  video.cursor_row = 0;
  video.cursor_start = 6;
  video.cursor_end = 7;
  video.blink = true;
  video.font = nullptr;
  video.char_width = 9;
  video.text_rows = kTextRows;
  LoadStandardPalette();
}

void BiosSetBlink(bool on) { video.blink = on; }

bool BiosLoadFont(std::shared_ptr<const CharacterFont> font, int rows) {
  if (!font || font->height < 1 || font->height > 32 || (font->characters != 256 && font->characters != 512)) return false;
  if (!font->bitmap.empty() && font->bitmap.size() != static_cast<size_t>(font->characters) * font->height) return false;
  bool short_cells = font->height <= 8;
  video.font = std::move(font);
  // 43 or 50 rows are allowed only with cells of 8 lines or fewer, and anything else gives 25. The
  // cursor row is then pulled back inside the rows shown.
  video.text_rows = static_cast<uint8_t>(short_cells && (rows == 43 || rows == 50) ? rows : kTextRows);
  video.cursor_row = std::min<uint8_t>(video.cursor_row, video.text_rows - 1);
  MarkAllVideo();
  return true;
}

std::shared_ptr<const CharacterFont> CardFont(int height) {
  auto font = std::make_shared<CharacterFont>();
  font->height = height;
  return font;
}

void SetCharacterWidth(int dots) {
  video.char_width = dots == 8 ? 8 : 9;
  MarkAllVideo();
}

int ShownTextRows(const VideoState& state) { return std::clamp<int>(state.text_rows, 1, kMaxTextRows); }

void BiosSetCursorShape(uint8_t start, uint8_t end) {
  video.cursor_start = start;
  video.cursor_end = end;
}

void BiosSetCursorPosition(uint8_t col, uint8_t row) {
  video.cursor_col = std::min<uint8_t>(col, kTextColumns - 1);
  // With 25 rows shown, asking for row 40 puts the cursor on row 24.
  video.cursor_row = std::min<uint8_t>(row, ShownTextRows(video) - 1);
}

uint8_t BiosReadCharAtCursor() {
  const uint8_t* text = UnmarkedTextMemory(video.mode == 7 ? kMonoTextSegment : kColorTextSegment);
  // Reads without marking, since nothing is written; each cell is two bytes, character first.
  return text[(video.cursor_row * kTextColumns + video.cursor_col) * 2];
}

void BiosSetDacBlock(int first, int count, const uint8_t* rgb) {
  // Stops at register 255, so a block that runs past the end is cut short instead of being written
  // beyond the DAC.
  for (int i = 0; i < count && first + i < 256; ++i) {
    for (int c = 0; c < 3; ++c) video.dac[(first + i) * 3 + c] = rgb[i * 3 + c] & 63;
  }
  MarkDac();
}

void BiosReadDacBlock(int first, int count, uint8_t* rgb) {
  for (int i = 0; i < count && first + i < 256; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = video.dac[(first + i) * 3 + c];
  }
}

// The cursor is hidden when bit 5 of the start is set, or when the start line lies below the end
// line.
bool CursorVisible() { return (video.cursor_start & 0x20) == 0 && video.cursor_start <= video.cursor_end; }

void ResetVideo() {
  video = VideoState{};
  ClearScrollback();
  FillText(video.color_text);
  FillText(video.mono_text);
  LoadStandardPalette();
  MarkAllVideo();
}

}  // namespace pc
