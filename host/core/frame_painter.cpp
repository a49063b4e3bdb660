/*
 * Paints the emulated screen into ARGB pixel buffers: text modes cell by cell from a loaded, card
 * or stretched font, with blinking characters and the cursor, and the graphics mode through a
 * 256-entry DAC lookup. FrameTracker pulls the latest frame from pc, works out which rows changed
 * (written text, cursor moves, blinking rows on a phase flip), repaints only those and records the
 * changed pixel spans. A first paint, a DAC change or a change of font, cell width or row count
 * repaints the whole picture. LookedScreen repaints a copy of the tracker's frame with LookBack's
 * marks while looking back. Blink timing counts VGA frames at 70 Hz, and ViewportFor fits the
 * picture to the window at 4:3.
 */
#include "host/core/frame_painter.h"

#include <algorithm>
#include <array>
#include <memory>

#include "pc/vga.h"

namespace host {
namespace {

// Alpha is always opaque: {0x12, 0x34, 0x56} gives 0xFF123456.
uint32_t Argb(pc::Rgb8 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// A character byte and an attribute byte for each column.
constexpr size_t kRowBytes = pc::kTextColumns * 2;
// A 43-row EGA screen of 8-line cells is 344 lines, padded to this height.
constexpr int kEgaLines = 350;

// The ninth column repeats the eighth for the line-drawing characters, so
// that their lines join; it is blank for everything else.
bool NinthColumnRepeats(uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

// Where a character's lines are: line y of glyph g at bitmap[g * stride + line[y]].
struct Glyphs {
  // Bytes of a glyph start here; stride is the bytes per glyph.
  const uint8_t* bitmap;
  int stride;
  int height;
  // Indexed by painted line; 32 entries, the most lines FrameFont allows a font.
  std::array<uint8_t, 32> line;
  bool second_half;  // 512 characters: attribute bit 3 picks the second 256
  int width;         // 8 or 9 dots
};

// Glyphs of `height` lines from a font of `stride` lines a glyph, each line
// taken from where it falls (a card font of another height, stretched).
Glyphs Stretched(const uint8_t* bitmap, int stride, int height, bool second_half, int width) {
  Glyphs glyphs{bitmap, stride, height, {}, second_half, width};
  for (int y = 0; y < height; ++y) glyphs.line[y] = static_cast<uint8_t>(y * stride / height);
  return glyphs;
}

// A loaded font is used at its own height; otherwise the card's 8- or 14-line font where the cell
// height matches it, else the VGA font stretched from kCellHeight lines.
Glyphs GlyphsOf(const pc::VideoState& frame, const CardFonts& fonts) {
  const TextGeometry geometry = TextGeometryOf(frame);
  const int height = geometry.cell_height, width = geometry.cell_width;
  if (const pc::CharacterFont* font = LoadedFont(frame))
    return Stretched(font->bitmap.data(), height, height, font->characters == 512, width);
  if (height == 8 && fonts.small) return Stretched(fonts.small, 8, 8, false, width);
  if (height == 14 && fonts.ega) return Stretched(fonts.ega, 14, 14, false, width);
  return Stretched(fonts.vga, kCellHeight, height, false, width);
}

// `pitch`: pixels from one line of the picture to the next.
void PaintCell(const pc::VideoState& frame, const Glyphs& glyphs, const uint8_t* cell, bool text_on, uint32_t* top_left,
               int pitch) {
  uint8_t ch = cell[0], attr = cell[1];
  uint32_t fg = Argb(pc::TextForeground(frame, attr));
  uint32_t bg = Argb(pc::TextBackground(frame, attr));
  // A blinking character in its off phase paints entirely in the background colour.
  if (pc::AttrBlinks(frame, attr) && !text_on) fg = bg;
  // With a 512-character font, attribute bit 3 selects glyphs 256 to 511.
  const int index = glyphs.second_half && (attr & 0x08) ? ch + 256 : ch;
  const uint8_t* glyph = &glyphs.bitmap[size_t(index) * glyphs.stride];
  const bool ninth = glyphs.width == 9, repeats = ninth && NinthColumnRepeats(ch);
  for (int y = 0; y < glyphs.height; ++y) {
    uint32_t* row = top_left + y * pitch;
    const uint8_t bits = glyph[glyphs.line[y]];
    for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) ? fg : bg;
    // For 0xC0 to 0xDF the ninth dot copies the eighth (bit 0), so 0xC4's horizontal line runs
    // through the gap.
    if (ninth) row[8] = repeats && (bits & 1) ? fg : bg;
  }
}

// The cursor takes the character's colour over its scan lines.
void PaintCursor(const pc::VideoState& frame, const TextGeometry& geometry, const uint8_t* text, PaintedFrame& out) {
  if (!CursorShown(frame)) return;
  // Scan lines are the low 5 bits of the cursor registers, the end clipped to the cell's last
  // line.
  int first = frame.cursor_start & 0x1F, last = std::min(frame.cursor_end & 0x1F, geometry.cell_height - 1);
  // The attribute byte of the cell under the cursor gives the cursor's colour.
  uint32_t fg = Argb(pc::TextForeground(frame, text[(frame.cursor_row * pc::kTextColumns + frame.cursor_col) * 2 + 1]));
  for (int y = first; y <= last; ++y) {
    uint32_t* row = &out.pixels[size_t(frame.cursor_row * geometry.cell_height + y) * out.width +
                                size_t(frame.cursor_col) * geometry.cell_width];
    std::fill(row, row + geometry.cell_width, fg);
  }
}

const uint8_t* ShownText(const pc::VideoState& frame) {
  // Mode 7 reads the monochrome text buffer, every other mode the colour one.
  return frame.mode == 7 ? frame.mono_text.data() : frame.color_text.data();
}

int ShownRows(const pc::VideoState& frame) {
  // Only the text mode has a variable row count; other modes use pc::kTextRows.
  return frame.mode == pc::kTextMode ? pc::ShownTextRows(frame) : pc::kTextRows;
}

FrameRows AllRows(int count) {
  FrameRows rows;
  for (int r = 0; r < count; ++r) rows.Set(r);
  return rows;
}

// One row of cells, `columns` of them, into the picture at line `top`.
void PaintCellRow(const pc::VideoState& frame, const Glyphs& glyphs, const uint8_t* cells, int columns, bool text_on,
                  PaintedFrame& out, int top) {
  // `top` is a pixel line, not a text row.
  uint32_t* line = &out.pixels[size_t(top) * out.width];
  for (int col = 0; col < columns; ++col) PaintCell(frame, glyphs, &cells[col * 2], text_on, line + col * glyphs.width, out.width);
}

// Rows past the text memory show as blank cells on black.
const uint8_t* BlankRow() {
  // Built once: spaces with attribute 0, which paint as blank cells.
  static const std::array<uint8_t, kRowBytes> blank = [] {
    std::array<uint8_t, kRowBytes> row{};
    for (size_t i = 0; i < row.size(); i += 2) row[i] = ' ';
    return row;
  }();
  return blank.data();
}

void PaintText(const pc::VideoState& frame, BlinkPhase phase, const CardFonts& fonts, const FrameRows& rows,
               PaintedFrame& out) {
  const TextGeometry geometry = TextGeometryOf(frame);
  const Glyphs glyphs = GlyphsOf(frame, fonts);
  // The buffer is reset (to black) only on a size change; otherwise the rows not asked for keep
  // their earlier pixels.
  if (out.width != geometry.width || out.height != geometry.height) {
    out.width = geometry.width;
    out.height = geometry.height;
    out.pixels.assign(size_t(out.width) * out.height, Argb({0, 0, 0}));  // an EGA's lines below its 43 rows stay black
  }
  const uint8_t* text = ShownText(frame);
  for (int row = 0; row < geometry.rows; ++row) {
    if (!rows.Has(row)) continue;
    // Rows the geometry shows beyond text memory are painted blank.
    const uint8_t* cells = row < kTextMemoryRows ? &text[row * kRowBytes] : BlankRow();
    PaintCellRow(frame, glyphs, cells, pc::kTextColumns, phase.text_on, out, row * geometry.cell_height);
  }
  // The cursor is painted after its row, so it lies over the character.
  if (phase.cursor_on && rows.Has(frame.cursor_row)) PaintCursor(frame, geometry, text, out);
}

void PaintGraphics(const pc::VideoState& frame, const FrameRows& rows, PaintedFrame& out) {
  out.width = pc::kGraphicsWidth;
  out.height = pc::kGraphicsHeight;
  out.pixels.resize(frame.graphics.size());
  uint32_t colours[256];
  // Each frame's DAC colours are converted once, then each pixel is a table lookup.
  for (int i = 0; i < 256; ++i) colours[i] = Argb(pc::DacColor(frame, i));
  for (int y = 0; y < pc::kGraphicsHeight; ++y) {
    if (!rows.Has(y)) continue;
    auto from = frame.graphics.begin() + y * pc::kGraphicsWidth;
    std::transform(from, from + pc::kGraphicsWidth, out.pixels.begin() + y * pc::kGraphicsWidth, [&](uint8_t v) { return colours[v]; });
  }
}

// Pixels from the VGA's frame count at 70 Hz to milliseconds, rounded up.
uint64_t MsAtFrame(uint64_t frame) { return (frame * 1000 + 69) / 70; }

}  // namespace

BlinkPhase BlinkPhaseAt(uint64_t elapsed_ms) {
  // Frames truncate: 500 ms is 35 frames. Even halves of each period are the on phases.
  uint64_t frames = elapsed_ms * 70 / 1000;
  return {(frames / 8) % 2 == 0, (frames / 16) % 2 == 0};
}

int64_t MsToNextBlink(uint64_t elapsed_ms, bool cursor, bool text) {
  uint64_t frames = elapsed_ms * 70 / 1000;
  int64_t next = -1;
  for (auto [asked, period] : {std::pair{cursor, 8}, std::pair{text, 16}}) {
    if (!asked) continue;
    // At 100 ms (frame 7): the cursor's next flip is frame 8 at 115 ms, 15 ms away; text's is
    // frame 16 at 229 ms, 129 ms away; 15 is returned.
    auto ms = static_cast<int64_t>(MsAtFrame((frames / period + 1) * period) - elapsed_ms);
    if (next < 0 || ms < next) next = ms;
  }
  // -1 when neither the cursor nor any text blinks.
  return next;
}

const pc::CharacterFont* FrameFont(const pc::VideoState& frame) {
  const pc::CharacterFont* font = frame.font.get();
  // A font counts only with 1 to 32 lines, 256 or 512 characters, and a bitmap that is empty or
  // holds every glyph. An empty bitmap still sets the cell height while glyphs come from a card
  // font.
  if (!font || font->height < 1 || font->height > 32 || (font->characters != 256 && font->characters != 512) ||
      (!font->bitmap.empty() && font->bitmap.size() < size_t(font->characters) * size_t(font->height)))
    return nullptr;
  return font;
}

const pc::CharacterFont* LoadedFont(const pc::VideoState& frame) {
  const pc::CharacterFont* font = FrameFont(frame);
  return font && !font->bitmap.empty() ? font : nullptr;
}

TextGeometry TextGeometryOf(const pc::VideoState& frame) {
  TextGeometry geometry;
  geometry.rows = ShownRows(frame);
  // Only a character width of exactly 8 gives 8-dot cells; any other value gives kCellWidth.
  geometry.cell_width = frame.char_width == 8 ? 8 : kCellWidth;
  const pc::CharacterFont* font = FrameFont(frame);
  // Without a font, a screen of pc::kTextRows rows has kCellHeight-line cells and any other row
  // count 8-line cells.
  geometry.cell_height = font ? font->height : geometry.rows == pc::kTextRows ? kCellHeight : 8;
  geometry.width = pc::kTextColumns * geometry.cell_width;
  geometry.height = geometry.rows * geometry.cell_height;
  if (geometry.rows == 43) geometry.height = std::max(geometry.height, kEgaLines);
  return geometry;
}

uint64_t BlinkingRows(const pc::VideoState& frame) {
  if (frame.mode == pc::kGraphicsMode) return 0;
  const uint8_t* text = ShownText(frame);
  uint64_t rows = 0;
  // One bit per row that holds a blinking attribute; the scan of a row stops at its first one.
  for (int row = 0; row < std::min(ShownRows(frame), kTextMemoryRows); ++row)
    for (int col = 0; col < pc::kTextColumns; ++col)
      if (pc::AttrBlinks(frame, text[row * kRowBytes + col * 2 + 1])) {
        rows |= uint64_t{1} << row;
        break;
      }
  return rows;
}

bool CursorShown(const pc::VideoState& frame) {
  // Bit 5 of the cursor start register hides the cursor, as does a start line past the clipped end
  // line.
  return frame.mode != pc::kGraphicsMode && !(frame.cursor_start & 0x20) && frame.cursor_col < pc::kTextColumns &&
         frame.cursor_row < std::min(ShownRows(frame), kTextMemoryRows) &&
         (frame.cursor_start & 0x1F) <= std::min(frame.cursor_end & 0x1F, TextGeometryOf(frame).cell_height - 1);
}

void PaintFrame(const pc::VideoState& frame, BlinkPhase phase, const CardFonts& fonts, PaintedFrame& out) {
  if (frame.mode == pc::kGraphicsMode) {
    PaintGraphics(frame, AllRows(pc::kGraphicsHeight), out);
  } else {
    // Width 0 makes PaintText reallocate and clear the buffer, so every line is painted anew.
    out.width = 0;  // every line painted anew
    PaintText(frame, phase, fonts, AllRows(kMaxTextRows), out);
  }
}

void PaintPieceRows(const pc::VideoState& frame, const std::vector<uint8_t>& piece, int columns, int first,
                    int count, BlinkPhase phase, const CardFonts& fonts, PaintedFrame& out) {
  const Glyphs glyphs = GlyphsOf(frame, fonts);
  columns = std::max(columns, 1);
  const size_t row_bytes = size_t(columns) * 2;
  // A partial trailing row of `piece` is ignored; rows before it (negative `first`) or past it
  // paint blank.
  const int piece_rows = static_cast<int>(piece.size() / row_bytes);
  std::vector<uint8_t> blank(row_bytes, 0);
  for (size_t i = 0; i < row_bytes; i += 2) blank[i] = ' ';
  out.width = columns * glyphs.width;
  out.height = std::max(count, 0) * glyphs.height;
  out.pixels.resize(size_t(out.width) * out.height);
  for (int row = 0; row < count; ++row) {
    int from = first + row;
    const uint8_t* cells = from >= 0 && from < piece_rows ? &piece[size_t(from) * row_bytes] : blank.data();
    PaintCellRow(frame, glyphs, cells, columns, phase.text_on, out, row * glyphs.height);
  }
}

void PaintFrameRows(const pc::VideoState& frame, BlinkPhase phase, const CardFonts& fonts, const FrameRows& rows,
                    PaintedFrame& out) {
  bool graphics = frame.mode == pc::kGraphicsMode;
  const TextGeometry geometry = TextGeometryOf(frame);
  int width = graphics ? pc::kGraphicsWidth : geometry.width, height = graphics ? pc::kGraphicsHeight : geometry.height;
  // A picture of another size cannot be patched row by row, so it is painted whole.
  if (out.width != width || out.height != height || out.pixels.size() != size_t(width) * height) {
    PaintFrame(frame, phase, fonts, out);
  } else if (graphics) {
    PaintGraphics(frame, rows, out);
  } else {
    PaintText(frame, phase, fonts, rows, out);
  }
}

bool FrameTracker::Update(BlinkPhase phase, bool everything) {
  // An empty picture has never been painted, so the first call paints all of it.
  bool all = everything || picture_.pixels.empty();
  FrameRows rows;
  uint64_t latest = pc::LatestFrameNumber();
  if (latest != painted_ || all) {
    int old_cursor_row = frame_.cursor_row;
    const pc::CharacterFont* old_font = frame_.font.get();
    const int old_width = frame_.char_width, old_rows = frame_.text_rows;
    pc::FrameChanges changes;
    // Brings frame_ up to date from the frame painted last and reports what changed since.
    painted_ = pc::LatestFrame(frame_, painted_, changes);
    // These alter every row's colours or the picture's geometry.
    all = all || changes.all || changes.dac || frame_.font.get() != old_font || frame_.char_width != old_width ||
          frame_.text_rows != old_rows;
    if (frame_.mode == pc::kGraphicsMode) {
      rows.bits = changes.graphics_rows;
    } else {
      rows.bits[0] = changes.text_rows;
      // A hidden cursor moving about (as text is written) repaints nothing.
      if (changes.cursor) {
        // The old cursor row is repainted to erase the cursor only if it was shown.
        if (cursor_shown_ && old_cursor_row < kMaxTextRows) rows.Set(old_cursor_row);
        if (CursorShown(frame_)) rows.Set(frame_.cursor_row);
      }
    }
    if (changes.text_rows != 0 || all) blinking_rows_ = BlinkingRows(frame_);
    cursor_shown_ = CursorShown(frame_);
  }
  // A text blink flip repaints only the rows holding blinking attributes.
  if (phase.text_on != phase_.text_on) rows.bits[0] |= blinking_rows_;
  if (phase.cursor_on != phase_.cursor_on && cursor_shown_) rows.Set(frame_.cursor_row);
  phase_ = phase;
  spans_.clear();
  if (all) {
    PaintFrame(frame_, phase, fonts_, picture_);
    // Spans are (first pixel line, line count).
    spans_.emplace_back(0, picture_.height);
    return true;
  }
  if (!rows.Any()) return false;
  PaintFrameRows(frame_, phase, fonts_, rows, picture_);
  const TextGeometry geometry = TextGeometryOf(frame_);
  int count = frame_.mode == pc::kGraphicsMode ? pc::kGraphicsHeight : geometry.rows;
  int height = frame_.mode == pc::kGraphicsMode ? 1 : geometry.cell_height;
  for (int r = 0; r < count;) {
    if (!rows.Has(r)) {
      ++r;
      continue;
    }
    int first = r;
    while (r < count && rows.Has(r)) ++r;
    // Consecutive rows merge: text rows 2 and 3 with 16-line cells give the span (32, 32).
    spans_.emplace_back(first * height, (r - first) * height);
  }
  return true;
}

bool LookedScreen::Update(FrameTracker& tracker, LookBack& look, BlinkPhase phase, const CardFonts& fonts,
                          bool everything) {
  // Returning to the live screen after moving the view repaints the tracker's picture whole, as it
  // may be stale.
  bool moved = look.View() != looked_;
  looked_ = look.View();
  bool painted = tracker.Update(phase, everything || (moved && !look.Looking()));
  if (!look.Looking()) return painted;
  // While looking, the marked copy is repainted only when the tracker painted, the view moved, or
  // everything is asked for.
  if (!painted && !moved && !everything) return false;
  *frame_ = tracker.frame();
  look.ShowMarked(*frame_);
  PaintFrame(*frame_, phase, fonts, picture_);
  return true;
}

int64_t FrameTracker::MsToNextBlink(uint64_t elapsed_ms) const {
  return host::MsToNextBlink(elapsed_ms, cursor_shown_, blinking_rows_ != 0);
}

Viewport ViewportFor(int window_width, int window_height, int source_width) {
  int w = std::max(window_width, 1), h = std::max(window_height, 1);
  // The largest whole multiple fitting both the width and the height widened to 4:3. A 1920×1080
  // window and 640 source: min(3, 2) = 2, so 1280×960 at (320, 60). Below 1, the picture fills
  // min(w, h·4/3).
  int scale = std::min(w / source_width, h * 4 / 3 / source_width);
  int width = scale >= 1 ? scale * source_width : std::min(w, h * 4 / 3);
  int height = width * 3 / 4;
  return {(w - width) / 2, (h - height) / 2, width, height};
}

}  // namespace host
