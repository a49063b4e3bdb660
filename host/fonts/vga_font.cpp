/*
 * Loads the code page 437 glyph tables the painter uses, each one once per process. The 8x16 first
 * tries a PSF1 console font, read through zlib, and falls back to rasterizing a TrueType font; the
 * 8x8 and 8x14 come only from TrueType. Rasterizing picks the size at which the full block is 8
 * pixels wide, renders each byte's Unicode glyph in monochrome and ORs its ink into one byte per
 * line, bit 7 leftmost. The results live in function-local statics behind std::call_once, so the
 * pointers handed out stay valid for the rest of the run.
 */
#include "host/fonts/vga_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "pc/cp437.h"

namespace host {
namespace {

constexpr size_t kPsf1Header = 4;
// 256 glyphs of 16 one-byte lines: 4096 bytes.
constexpr size_t kGlyphBytes = size_t{kFontGlyphs} * kFontRows;

bool ReadGzip(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
  gzFile file = gzopen(path, "rb");
  if (!file) {
    error = std::string("cannot open ") + path;
    return false;
  }
  uint8_t chunk[8192];
  int got;
  // A console font is a few KiB; anything far larger is not one.
  while ((got = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20)) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  gzclose(file);
  // got is 0 at the end of the file and negative on a read error; only the latter fails.
  if (got < 0) error = std::string("cannot read ") + path;
  return got >= 0;
}

// The pixel size at which the full block is 8 pixels across, where its outlines
// fall on whole pixels (an em may be taller than a cell: the EGA's 8x14 is
// drawn at 16); `rows` where the font does not say.
long PixelSize(FT_Face face, int rows) {
  // U+2588 is the full block, whose unscaled advance gives the cell width in font units.
  FT_UInt block = FT_Get_Char_Index(face, 0x2588);
  if (!block || FT_Load_Glyph(face, block, FT_LOAD_NO_SCALE) || face->glyph->metrics.horiAdvance <= 0) return rows;
  // Example: 2048 units per em and an advance of 1024 give 8 * 2048 / 1024 = 16; with rows 14 the
  // clamp range is 14 to 56, so 16 is kept.
  return std::clamp<long>(8L * face->units_per_EM / face->glyph->metrics.horiAdvance, rows, 4L * rows);
}

}  // namespace

std::vector<uint8_t> ParsePsf1(const std::vector<uint8_t>& bytes, std::string& error) {
  // Magic 36h 04h, a mode byte, then the glyph height.
  if (bytes.size() < kPsf1Header || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != kFontRows) {
    error = "not a PSF1 font of 16-line glyphs";
    return {};
  }
  if (bytes.size() < kPsf1Header + kGlyphBytes) {
    error = "fewer than 256 glyphs";
    return {};
  }
  // Anything after the 256 glyphs, such as a Unicode table, is dropped.
  return {bytes.begin() + kPsf1Header, bytes.begin() + kPsf1Header + kGlyphBytes};
}

std::vector<uint8_t> Psf1Of(const uint8_t* glyphs, int rows) {
  const size_t size = size_t{kFontGlyphs} * static_cast<size_t>(rows);
  // Value-initialized, so the mode byte stays 0.
  std::vector<uint8_t> bytes(kPsf1Header + size);
  bytes[0] = 0x36;
  bytes[1] = 0x04;
  bytes[3] = static_cast<uint8_t>(rows);
  std::copy(glyphs, glyphs + size, bytes.begin() + kPsf1Header);
  return bytes;
}

std::vector<uint8_t> RasterizeTrueType(const char* path, std::string& error, int rows) {
  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    error = "FreeType does not start";
    return {};
  }
  // The owners release the face and the library on every early return below; face_owner is
  // declared later, so the face is freed before the library.
  std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> library_owner(library, FT_Done_FreeType);
  FT_Face face;
  // Short-circuit: PixelSize runs only on a face that opened.
  if (FT_New_Face(library, path, 0, &face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(PixelSize(face, rows)))) {
    error = std::string("cannot read ") + path + " as a TrueType font";
    return {};
  }
  std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> face_owner(face, FT_Done_Face);
  // The ascender is in 26.6 fixed point, so the shift gives whole pixels; a glyph's row in the
  // cell is then its distance below the ascender line.
  const long baseline = face->size->metrics.ascender >> 6;
  std::vector<uint8_t> glyphs(size_t{kFontGlyphs} * static_cast<size_t>(rows));
  for (int byte = 1; byte < kFontGlyphs; ++byte) {  // byte 0 stays blank
    char32_t code_point = pc::Cp437ToUnicode(static_cast<uint8_t>(byte));
    FT_UInt index = FT_Get_Char_Index(face, code_point);
    // A single missing or unrenderable glyph rejects the whole font.
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
      error = std::string(path) + ": no glyph for code page 437 byte " + std::to_string(byte);
      return {};
    }
    const FT_GlyphSlot slot = face->glyph;
    for (unsigned y = 0; y < slot->bitmap.rows; ++y) {
      const long row = baseline - slot->bitmap_top + y;
      for (unsigned x = 0; x < slot->bitmap.width; ++x) {
        const long column = slot->bitmap_left + x;
        // The monochrome bitmap packs 8 pixels per byte, most significant bit first, with pitch
        // bytes per bitmap row.
        bool ink = slot->bitmap.buffer[y * slot->bitmap.pitch + x / 8] & (0x80 >> (x % 8));
        // Ink outside the 8-by-rows cell is dropped instead of written past the glyph.
        if (ink && row >= 0 && row < rows && column >= 0 && column < 8) {
          glyphs[static_cast<size_t>(byte * rows + row)] |= static_cast<uint8_t>(0x80 >> column);
        }
      }
    }
  }
  return glyphs;
}

const uint8_t* VgaFont(std::string& error) {
  static std::once_flag once;
  static std::vector<uint8_t> glyphs;
  static std::string failure;
  // The lambda runs once, so every later call reports the same glyphs or the same failure.
  std::call_once(once, [] {
    std::vector<uint8_t> bytes;
    std::string psf_failure;
    if (ReadGzip(VELMORA_VGA_FONT, bytes, psf_failure)) {
      glyphs = ParsePsf1(bytes, psf_failure);
      if (!glyphs.empty()) return;
      psf_failure = std::string(VELMORA_VGA_FONT) + ": " + psf_failure;
    }
    std::string ttf_failure;
    glyphs = RasterizeTrueType(VELMORA_VGA_FONT_TTF, ttf_failure);
    // failure is set only when both sources fail, joining both reasons.
    if (glyphs.empty()) failure = psf_failure + "; " + ttf_failure;
  });
  if (glyphs.empty()) {
    error = "the VGA font: " + failure + " (Debian package fonts-pc or console-data)";
    return nullptr;
  }
  return glyphs.data();
}

namespace {

// A fonts-pc font drawn at `rows` pixels, read once into `glyphs`.
const uint8_t* RasterizedOnce(std::once_flag& once, std::vector<uint8_t>& glyphs, const char* path, int rows) {
  // The reason is thrown away; null is the only sign of failure here.
  std::call_once(once, [&] {
    std::string error;
    glyphs = RasterizeTrueType(path, error, rows);
  });
  return glyphs.empty() ? nullptr : glyphs.data();
}

}  // namespace

const uint8_t* VgaFont8() {
  static std::once_flag once;
  static std::vector<uint8_t> glyphs;
  return RasterizedOnce(once, glyphs, VELMORA_VGA_FONT_8_TTF, 8);
}

const uint8_t* EgaFont14() {
  static std::once_flag once;
  static std::vector<uint8_t> glyphs;
  return RasterizedOnce(once, glyphs, VELMORA_EGA_FONT_TTF, 14);
}

// Only the 8x16's failure reaches `error`; the other two are just null.
CardFonts SystemCardFonts(std::string& error) { return {VgaFont(error), VgaFont8(), EgaFont14()}; }

}  // namespace host
