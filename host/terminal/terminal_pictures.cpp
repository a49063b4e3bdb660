/*
 * Turns a picture of 8-bit colour indices (a mode 13h frame or a text page painted as pixels) into
 * terminal output, and reads the terminal's replies to choose a protocol and a cell size.
 * PictureAreaFor fits a 4:3 area centred in the terminal's cells. ScalePicture and
 * ScalePictureIndexed resample into it by nearest neighbour, as RGBA for libchafa or as palette
 * places for the sixel encoder. PictureEncoder::Paint chooses between those two paths and sends
 * nothing when the picture and area equal the last ones sent. The setting and environment
 * functions decide the PictureMode the encoder is built with.
 */
#include "host/terminal/terminal_pictures.h"

#include <chafa.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "host/terminal/terminal_sixel.h"
#include "pc/vga.h"
#include "pc/video.h"

namespace host {
namespace {

// PictureAreaFor caps the area's width here, and the height follows at 3/4 of it.
constexpr int kLargestWidth = 2560;  // pixels; larger pictures only cost time

// libchafa's objects, released by their own unref functions.
struct ChafaRelease {
  void operator()(ChafaCanvasConfig* p) const { chafa_canvas_config_unref(p); }
  void operator()(ChafaCanvas* p) const { chafa_canvas_unref(p); }
  void operator()(ChafaTermInfo* p) const { chafa_term_info_unref(p); }
  void operator()(ChafaSymbolMap* p) const { chafa_symbol_map_unref(p); }
};
template <typename T>
using ChafaPtr = std::unique_ptr<T, ChafaRelease>;

ChafaPtr<ChafaTermInfo> TermInfoFor(const char* term) {
  // A one-entry environment makes the database detect by this TERM alone. variable outlives the
  // call that reads envp.
  std::string variable = std::string("TERM=") + term;
  char* envp[] = {variable.data(), nullptr};
  return ChafaPtr<ChafaTermInfo>(chafa_term_db_detect(chafa_term_db_get_default(), envp));
}

// The sequences of the user's terminal, with those of the chosen protocol
// added where its database entry lacks them (VELMORA_GRAPHICS chose it).
ChafaPtr<ChafaTermInfo> TermInfoForMode(PictureMode mode) {
  ChafaPtr<ChafaTermInfo> info(chafa_term_db_detect(chafa_term_db_get_default(), environ));
  // The supplement adds to info only the sequences it lacks, so the user's terminal keeps its own
  // where it has them.
  if (mode == PictureMode::kSixel) chafa_term_info_supplement(info.get(), TermInfoFor("foot").get());
  if (mode == PictureMode::kKitty) chafa_term_info_supplement(info.get(), TermInfoFor("xterm-kitty").get());
  return info;
}

ChafaCanvasMode CanvasMode(const TerminalColors& colors) {
  switch (colors.depth) {
    case ColorDepth::k24bit: return CHAFA_CANVAS_MODE_TRUECOLOR;
    case ColorDepth::k256: return CHAFA_CANVAS_MODE_INDEXED_240;  // the cube and the grey ramp
    case ColorDepth::k16: break;
  }
  // INDEXED_16_8 keeps backgrounds to the first eight of the sixteen colours; it is used where
  // bright_as_bold is set.
  return colors.bright_as_bold ? CHAFA_CANVAS_MODE_INDEXED_16_8 : CHAFA_CANVAS_MODE_INDEXED_16;
}

// Block symbols; on the Linux console only those its font is sure to hold.
ChafaPtr<ChafaSymbolMap> SymbolMap(bool linux_console) {
  ChafaPtr<ChafaSymbolMap> map(chafa_symbol_map_new());
  if (linux_console) {
    // These are space, upper half, lower half, full block, left half and right half.
    for (gunichar c : {0x20, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590}) chafa_symbol_map_add_by_range(map.get(), c, c);
  } else {
    chafa_symbol_map_add_by_tags(map.get(),
                                 static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  }
  return map;
}

ChafaPixelMode PixelMode(PictureMode mode) {
  if (mode == PictureMode::kSixel) return CHAFA_PIXEL_MODE_SIXELS;
  if (mode == PictureMode::kKitty) return CHAFA_PIXEL_MODE_KITTY;
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

std::string MoveTo(int col, int row) { return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H'; }

// The picture's colours as distinct ones (the same colour twice becomes one)
// and, for each, its distinct colour's place.
std::vector<pc::Rgb8> DistinctColours(const SourcePicture& picture, std::array<uint8_t, 256>& place) {
  // Registers 0 and 5 both black give one entry at place 0, and place[5] = 0. At most 256 colours
  // come out, so every place fits a byte.
  std::vector<pc::Rgb8> colours;
  for (int reg = 0; reg < 256; ++reg) {
    const pc::Rgb8 c = picture.colours[reg];
    auto same = std::find_if(colours.begin(), colours.end(),
                             [&](const pc::Rgb8& o) { return o.r == c.r && o.g == c.g && o.b == c.b; });
    place[reg] = static_cast<uint8_t>(same - colours.begin());
    if (same == colours.end()) colours.push_back(c);
  }
  return colours;
}

// The margins' black: the picture's own where it has one, else one more
// colour, else its darkest.
uint8_t MarginColour(std::vector<pc::Rgb8>& colours) {
  auto darkness = [](const pc::Rgb8& c) { return c.r + c.g + c.b; };
  auto darkest = std::min_element(colours.begin(), colours.end(),
                                  [&](const pc::Rgb8& a, const pc::Rgb8& b) { return darkness(a) < darkness(b); });
  // Pure black already present is reused, and so is the darkest colour when no index is free;
  // otherwise black is added. A 16-colour palette without black gets it at index 16. colours is
  // never empty, since register 0's colour is always kept.
  if (darkness(*darkest) == 0 || colours.size() == 256) return static_cast<uint8_t>(darkest - colours.begin());
  colours.push_back({0, 0, 0});
  return static_cast<uint8_t>(colours.size() - 1);
}

bool SameArea(const PictureArea& a, const PictureArea& b) {
  return a.col == b.col && a.row == b.row && a.columns == b.columns && a.rows == b.rows &&
         a.cell_width == b.cell_width && a.cell_height == b.cell_height;
}

}  // namespace

// A null or empty setting, like "auto", leaves mode empty for detection. An unknown value sets
// error, leaves mode as it was and returns false.
bool ParsePictureSetting(const char* setting, std::optional<PictureMode>& mode, std::string& error) {
  std::string_view value = setting ? setting : "";
  if (value.empty() || value == "auto") {
    mode.reset();
  } else if (value == "sixel") {
    mode = PictureMode::kSixel;
  } else if (value == "kitty") {
    mode = PictureMode::kKitty;
  } else if (value == "symbols") {
    mode = PictureMode::kSymbols;
  } else if (value == "halfblocks") {
    mode = PictureMode::kHalfBlocks;
  } else {
    error = "VELMORA_GRAPHICS must be auto, sixel, kitty, symbols or halfblocks, not \"" + std::string(value) + "\"";
    return false;
  }
  return true;
}

PictureMode PictureModeFromEnvironment(char** envp, std::string_view term) {
  // No TERM skips the database lookup. Kitty wins when the entry has both sequences.
  if (term.empty()) return PictureMode::kSymbols;
  ChafaPtr<ChafaTermInfo> info(chafa_term_db_detect(chafa_term_db_get_default(), envp));
  if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return PictureMode::kKitty;
  if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) return PictureMode::kSixel;
  return PictureMode::kSymbols;
}

namespace {

// XTVERSION's answer is DCS > | name ST; tmux's secondary attributes start
// with 84 ('T'), screen's with 83 ('S').
bool MultiplexerAnswered(std::string_view answer) {
  auto has = [&](std::string_view part) { return answer.find(part) != std::string_view::npos; };
  return has("\x1bP>|tmux") || has("\x1bP>|screen") || has("\x1b[>84;") || has("\x1b[>83;");
}

}  // namespace

PictureAnswer ReadPictureAnswer(std::string_view answer) {
  PictureAnswer result;
  result.kitty = answer.find("\x1b_Gi=31;OK") != std::string_view::npos;
  result.multiplexer = MultiplexerAnswered(answer);
  size_t start = answer.find("\x1b[?");
  if (start == std::string_view::npos) return result;
  size_t end = answer.find('c', start);
  if (end == std::string_view::npos) return result;
  // complete means the attributes reply arrived whole, up to its final c. The kitty and
  // multiplexer findings are kept either way.
  result.complete = true;
  // The attributes: numbers separated by ';', the first the terminal's class.
  std::string_view list = answer.substr(start + 3, end - start - 3);
  // "\x1b[?62;4;22c" gives the list "62;4;22": 62 is the class and is skipped, and 4 marks sixel.
  // at <= size lets an empty last piece be read, and at = next + 1 then ends the loop.
  for (size_t at = 0; at <= list.size();) {
    size_t next = std::min(list.find(';', at), list.size());
    if (at > 0 && list.substr(at, next - at) == "4") result.sixel = true;
    at = next + 1;
  }
  return result;
}

namespace {

// The two numbers of ESC [ `kind` ; a ; b t in `answer`, if there.
bool ReadWindowReport(std::string_view answer, int kind, int& a, int& b) {
  // "\x1b[6;20;10t" gives a = 20 and b = 10. The first number must be followed by ';' and the
  // second by 't', both inside the answer.
  const std::string start = "\x1b[" + std::to_string(kind) + ';';
  size_t at = answer.find(start);
  if (at == std::string_view::npos) return false;
  std::string_view rest = answer.substr(at + start.size());
  auto first = std::from_chars(rest.data(), rest.data() + rest.size(), a);
  if (first.ec != std::errc() || first.ptr == rest.data() + rest.size() || *first.ptr != ';') return false;
  auto second = std::from_chars(first.ptr + 1, rest.data() + rest.size(), b);
  return second.ec == std::errc() && second.ptr < rest.data() + rest.size() && *second.ptr == 't';
}

bool PlausibleCell(const CellSize& cell) {
  constexpr int kLargestCell = 64;
  return cell.width >= 2 && cell.width <= kLargestCell && cell.height >= 2 && cell.height <= kLargestCell;
}

}  // namespace

CellSize ReadCellSize(std::string_view answer, int columns, int rows) {
  CellSize cell;
  int height = 0, width = 0;
  // Kind 6 reports the cell in pixels, height first. Kind 4 reports the text area, divided here by
  // the cells: 4;800;1600 at 160x40 gives 10x20.
  if (ReadWindowReport(answer, 6, height, width)) {
    cell = {width, height};
  } else if (ReadWindowReport(answer, 4, height, width) && columns > 0 && rows > 0) {
    cell = {width / columns, height / rows};
  }
  return PlausibleCell(cell) ? cell : CellSize{};
}

// With 100 columns, 29 rows and 10x20 cells, the room is 1000x580. Width is min(1000, 773, 2560) =
// 773 and height 579. That takes 78 columns and 29 rows of cells at col 11, row 0, with the pixels
// inset x 3, y 0.
PictureArea PictureAreaFor(int columns, int rows, int cell_width, int cell_height) {
  PictureArea area;
  area.cell_width = cell_width;
  area.cell_height = cell_height;
  int room_width = std::max(columns, 1) * cell_width, room_height = std::max(rows, 1) * cell_height;
  area.width = std::max(4, std::min({room_width, room_height * 4 / 3, kLargestWidth}));
  area.height = std::max(3, area.width * 3 / 4);
  // Cells round up to cover the picture, but never go beyond the terminal.
  area.columns = std::min(std::max(columns, 1), (area.width + cell_width - 1) / cell_width);
  area.rows = std::min(std::max(rows, 1), (area.height + cell_height - 1) / cell_height);
  area.col = (std::max(columns, 1) - area.columns) / 2;
  area.row = (std::max(rows, 1) - area.rows) / 2;
  area.x = std::max(0, (area.columns * cell_width - area.width) / 2);
  area.y = std::max(0, (area.rows * cell_height - area.height) / 2);
  return area;
}

SourcePicture GraphicsSource(const pc::VideoState& frame) {
  SourcePicture picture;
  picture.width = pc::kGraphicsWidth;
  picture.height = pc::kGraphicsHeight;
  picture.pixels.assign(frame.graphics.begin(), frame.graphics.end());
  for (int i = 0; i < 256; ++i) picture.colours[i] = pc::DacColor(frame, i);
  return picture;
}

// Colours take places in the order they first appear. Once 256 distinct colours are in, any
// further new colour maps to place 0.
SourcePicture PaintedSource(const PaintedFrame& painted) {
  SourcePicture picture;
  picture.width = painted.width;
  picture.height = painted.height;
  picture.pixels.resize(painted.pixels.size());
  std::vector<uint32_t> seen;
  uint32_t last = 0;
  uint8_t last_place = 0;
  for (size_t i = 0; i < painted.pixels.size(); ++i) {
    const uint32_t argb = painted.pixels[i];
    if (i > 0 && argb == last) {  // runs of one colour are the rule in a text screen
      picture.pixels[i] = last_place;
      continue;
    }
    auto at = std::find(seen.begin(), seen.end(), argb);
    if (at == seen.end() && seen.size() < picture.colours.size()) {
      picture.colours[seen.size()] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                      static_cast<uint8_t>(argb)};
      at = seen.insert(seen.end(), argb);
    }
    picture.pixels[i] = at == seen.end() ? 0 : static_cast<uint8_t>(at - seen.begin());
    last = argb;
    last_place = picture.pixels[i];
  }
  return picture;
}

// Output x takes source x * picture.width / area.width. Scaling 320 to 773 pixels maps x 772 to
// source 319, and rows are mapped the same way.
std::vector<uint8_t> ScalePicture(const SourcePicture& picture, const PictureArea& area) {
  const int width = area.columns * area.cell_width, height = area.rows * area.cell_height;
  // Four bytes a pixel: libchafa misreads rows whose length is not a
  // multiple of 4, which three-byte pixels give at most widths.
  std::vector<uint8_t> pixels(size_t(width) * height * kPixelBytes, 0);
  // The buffer covers the whole cells. What lies outside the picture stays black with alpha 255.
  for (size_t i = 3; i < pixels.size(); i += kPixelBytes) pixels[i] = 0xFF;
  for (int y = 0; y < area.height && area.y + y < height; ++y) {
    const uint8_t* source = &picture.pixels[size_t(y * picture.height / area.height) * picture.width];
    uint8_t* out = &pixels[(size_t(area.y + y) * width + area.x) * kPixelBytes];
    for (int x = 0; x < area.width && area.x + x < width; ++x, out += kPixelBytes) {
      const pc::Rgb8 c = picture.colours[source[x * picture.width / area.width]];
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
    }
  }
  return pixels;
}

// Same mapping as ScalePicture, but into palette places, with the margins in MarginColour's index.
// MarginColour may append black to the palette before the pixels are filled.
IndexedImage ScalePictureIndexed(const SourcePicture& picture, const PictureArea& area) {
  IndexedImage image;
  image.width = area.columns * area.cell_width;
  image.height = area.rows * area.cell_height;
  std::array<uint8_t, 256> place{};
  image.palette = DistinctColours(picture, place);
  image.pixels.assign(size_t(image.width) * image.height, MarginColour(image.palette));
  for (int y = 0; y < area.height && area.y + y < image.height; ++y) {
    const uint8_t* source = &picture.pixels[size_t(y * picture.height / area.height) * picture.width];
    uint8_t* out = &image.pixels[size_t(area.y + y) * image.width + area.x];
    for (int x = 0; x < area.width && area.x + x < image.width; ++x) out[x] = place[source[x * picture.width / area.width]];
  }
  return image;
}

PictureEncoder::PictureEncoder(PictureMode mode, TerminalColors colors, bool linux_console)
    : mode_(mode), colors_(colors), linux_console_(linux_console) {}

std::string PictureEncoder::Paint(const SourcePicture& picture, const PictureArea& area) {
  // The key holds the width and height (low byte first), every pixel and all 256 colours. Any
  // change in them makes a new picture, while the same key in the same area sends nothing.
  std::vector<uint8_t> key{static_cast<uint8_t>(picture.width), static_cast<uint8_t>(picture.width >> 8),
                           static_cast<uint8_t>(picture.height), static_cast<uint8_t>(picture.height >> 8)};
  key.insert(key.end(), picture.pixels.begin(), picture.pixels.end());
  for (const pc::Rgb8& c : picture.colours) key.insert(key.end(), {c.r, c.g, c.b});
  if (key == shown_ && SameArea(area, shown_area_)) return "";
  shown_ = std::move(key);
  shown_area_ = area;
  // Sixel's registers take the picture's own colours; libchafa would make a
  // palette of its own from true colour and band smooth ramps.
  if (mode_ == PictureMode::kSixel) return MoveTo(area.col, area.row) + EncodeSixel(ScalePictureIndexed(picture, area));
  return Encode(ScalePicture(picture, area), area);
}

std::string PictureEncoder::Encode(const std::vector<uint8_t>& pixels, const PictureArea& area) const {
  ChafaPtr<ChafaCanvasConfig> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), area.columns, area.rows);
  chafa_canvas_config_set_cell_geometry(config.get(), area.cell_width, area.cell_height);
  chafa_canvas_config_set_pixel_mode(config.get(), PixelMode(mode_));
  if (mode_ == PictureMode::kSymbols) {
    chafa_canvas_config_set_canvas_mode(config.get(), CanvasMode(colors_));
    chafa_canvas_config_set_symbol_map(config.get(), SymbolMap(linux_console_).get());
    // Below 24-bit, diffusion dithering spreads the error of the few colours over neighbouring
    // pixels.
    if (colors_.depth != ColorDepth::k24bit)
      chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_DIFFUSION);
  } else {
    // Pixels carry their own colours, whatever the text's depth.
    chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
  }
  ChafaPtr<ChafaCanvas> canvas(chafa_canvas_new(config.get()));
  const int width = area.columns * area.cell_width;
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), width,
                               area.rows * area.cell_height, width * kPixelBytes);
  GString* printed = chafa_canvas_print(canvas.get(), TermInfoForMode(mode_).get());
  // The text is copied before g_string_free with TRUE frees the GString and its data.
  std::string art(printed->str, printed->len);
  g_string_free(printed, TRUE);
  if (mode_ == PictureMode::kSymbols) return PlaceSymbolRows(art, area);
  return MoveTo(area.col, area.row) + art;
}

// Symbol art comes as lines; each starts at the area's left edge.
std::string PictureEncoder::PlaceSymbolRows(const std::string& art, const PictureArea& area) const {
  // Each newline becomes a move to area.col on the next row, so every row starts inside the
  // centred area rather than where a newline would leave the cursor.
  std::string out = MoveTo(area.col, area.row);
  int row = area.row;
  for (char c : art) {
    if (c == '\n') {
      out += MoveTo(area.col, ++row);
    } else {
      out += c;
    }
  }
  // Attributes are reset so the art's colours do not carry into text drawn after it.
  return out + "\x1b[0m";
}

}  // namespace host
