// The art decoders against files made here from each format's definition.
#include <gtest/gtest.h>

#include "art/piece.h"
#include "art/sauce.h"
#include "tests/art/art_files.h"

namespace {

using art::Cell;
using art::Format;
using namespace art_files;

// Returns the cells by value, so EXPECT_EQ compares whole vectors and prints both sides when any
// cell differs.
std::vector<Cell> CellsOf(const art::Piece& piece) { return piece.cells; }

// Trims trailing spaces so a row compares with a short string whatever the width; an all-space row
// gives "" because npos maps to length 0.
std::string Row(const art::Piece& piece, int row) {
  std::string text;
  for (int column = 0; column < piece.width; ++column) text += static_cast<char>(piece.At(column, row).character);
  size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string::npos ? 0 : end + 1);
}

// ---- XBin ----

TEST(XBin, CustomFontPaletteAndEveryKindOfRun) {
  // At the default 40 columns, MixedGrid's eight-column bands give each row a stretch sharing both
  // bytes, one sharing the character, one sharing the attribute and one sharing neither.
  XBinShape shape;
  std::vector<Cell> grid = MixedGrid(shape.width, shape.height);
  int kinds[4] = {};
  // Packing here only fills kinds. If the grid ever stopped needing some run kind, the assertion
  // fails rather than letting the decode pass without testing that kind.
  XBinCompressed(grid, shape.width, kinds);
  for (int kind = 0; kind < 4; ++kind) ASSERT_GT(kinds[kind], 0) << "the grid needs runs of kind " << kind;

  art::Decoded decoded = art::Decode(Format::kXBin, XBin(shape, grid));
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  EXPECT_EQ(decoded.problem, "");
  const art::Piece& piece = *decoded.piece;
  EXPECT_EQ(piece.width, shape.width);
  EXPECT_EQ(piece.height, shape.height);
  EXPECT_EQ(CellsOf(piece), grid);
  ASSERT_TRUE(piece.palette);
  EXPECT_EQ(std::string(piece.palette->begin(), piece.palette->end()), Palette48());
  ASSERT_TRUE(piece.font);
  // 14 is the shape's default font_height, and font512 is false, so the bitmap is 256 * 14 = 3584
  // bytes.
  EXPECT_EQ(piece.font->height, 14);
  EXPECT_EQ(piece.font->characters, 256);
  EXPECT_EQ(std::string(piece.font->bitmap.begin(), piece.font->bitmap.end()), Font(256, 14));
  EXPECT_TRUE(piece.non_blink);
}

TEST(XBin, UncompressedWith512CharactersAndNoPalette) {
  // The flags byte is 2 | 16 = 18: a 512-character font of 8 rows (4096 bytes), no palette, raw
  // pairs, blinking attributes.
  XBinShape shape{.width = 3, .height = 2, .font_height = 8, .palette = false, .compressed = false,
                  .non_blink = false, .font512 = true};
  std::vector<Cell> grid = MixedGrid(3, 2);
  art::Decoded decoded = art::Decode(Format::kXBin, XBin(shape, grid));
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  EXPECT_EQ(CellsOf(*decoded.piece), grid);
  EXPECT_FALSE(decoded.piece->palette);
  EXPECT_FALSE(decoded.piece->non_blink);
  ASSERT_TRUE(decoded.piece->font);
  EXPECT_EQ(decoded.piece->font->characters, 512);
  EXPECT_EQ(decoded.piece->font->bitmap.size(), 512u * 8);
}

TEST(XBin, EachRunKindAsDefined) {
  struct Case {
    std::string runs;
    std::vector<Cell> cells;
  };
  // The top two bits of a run byte hold the kind and the low six hold the count less one: 0x01 is
  // kind 0 with two cells, 0x41 kind 1, 0x81 kind 2, 0xC1 kind 3. The literals are split after hex
  // escapes so that a letter such as 'a' or 'c' is not read as another hex digit.
  const Case cases[] = {
      {std::string("\x01" "a\x01" "b\x02", 5), {{'a', 1}, {'b', 2}}},
      {std::string("\x41" "c\x03\x04", 4), {{'c', 3}, {'c', 4}}},
      {std::string("\x81\x05" "de", 4), {{'d', 5}, {'e', 5}}},
      {std::string("\xC1" "f\x06", 3), {{'f', 6}, {'f', 6}}},
  };
  for (const Case& c : cases) {
    // With no cells XBinCompressed adds nothing, so this is only the 11-byte header of a
    // compressed 2-by-1 file without palette or font.
    std::string file = XBin({.width = 2, .height = 1, .palette = false, .font = false, .non_blink = false}, {});
    art::Decoded decoded = art::Decode(Format::kXBin, file + c.runs);
    ASSERT_TRUE(decoded.piece) << decoded.problem;
    EXPECT_EQ(CellsOf(*decoded.piece), c.cells);
  }
}

TEST(XBin, EndingEarlyGivesTheRowsItHolds) {
  XBinShape shape{.width = 4, .height = 5, .palette = false, .font = false, .compressed = false};
  std::vector<Cell> grid = MixedGrid(4, 5);
  std::string file = XBin(shape, grid);
  // The 11 header bytes, two rows of four 2-byte cells, one whole cell, then a character whose
  // attribute is missing: 30 bytes.
  file.resize(11 + 2 * 4 * 2 + 3);  // two whole rows and a cell and a half
  art::Decoded decoded = art::Decode(Format::kXBin, file);
  ASSERT_TRUE(decoded.piece);
  ASSERT_EQ(decoded.piece->height, 3);
  EXPECT_EQ(decoded.problem, "ends after 3 of its 5 rows");
  // grid[8] is column 0 of row 2 at width 4. The half cell after it is dropped, and the partly
  // filled row still counts, giving height 3.
  EXPECT_EQ(decoded.piece->At(0, 2), grid[8]);
  EXPECT_EQ(decoded.piece->At(1, 2), Cell{});  // filled with blanks
}

TEST(XBin, RefusedWithTheReason) {
  struct Case {
    std::string file;
    std::string problem;
  };
  // Every case has no cells, so each file is refused on its header or its font before any cell is
  // read.
  std::string no_rows = XBin({.width = 2, .height = 0, .palette = false, .font = false}, {});
  std::string wide = XBin({.width = art::kMaxWidth + 1, .height = 1, .palette = false, .font = false}, {});
  std::string tall = XBin({.width = 1, .height = art::kMaxHeight + 1, .palette = false, .font = false}, {});
  std::string no_font_rows = XBin({.width = 1, .height = 1, .font_height = 0, .palette = false}, {});
  // The default shape has a palette and a 14-row font, so this keeps the header, the 48 palette
  // bytes and 100 of the 3584 font bytes.
  std::string cut_font = XBin({.width = 1, .height = 1}, {}).substr(0, 11 + 48 + 100);
  const Case cases[] = {
      {"XBIN", "is not an XBin file (no XBIN header)"},
      {"ANSI\x1A" + std::string(20, '\0'), "is not an XBin file (no XBIN header)"},
      {no_rows, "has no rows"},
      {wide, "1001 columns wide, more than 1000"},
      {tall, "10001 rows tall, more than 10000"},
      {no_font_rows, "has a font of 0 rows"},
      {cut_font, "ends inside its font"},
  };
  for (const Case& c : cases) {
    art::Decoded decoded = art::Decode(Format::kXBin, c.file);
    EXPECT_FALSE(decoded.piece);
    EXPECT_EQ(decoded.problem, c.problem);
  }
}

// ---- BIN ----

TEST(Bin, WidthFromSauceElse160) {
  struct Case {
    std::optional<SauceFields> sauce;
    int width;
  };
  // With no SAUCE the width is 160. For binary text the file type is half the width (80 gives 160,
  // 40 gives 80), and a file type of 0 falls back to tinfo1. A character record takes tinfo1.
  const Case cases[] = {
      {std::nullopt, 160},
      {SauceFields{.data_type = art::kSauceBinaryText, .file_type = 80}, 160},
      {SauceFields{.data_type = art::kSauceBinaryText, .file_type = 40}, 80},
      {SauceFields{.data_type = art::kSauceCharacter, .file_type = 1, .tinfo1 = 120}, 120},
      {SauceFields{.data_type = art::kSauceBinaryText, .file_type = 0, .tinfo1 = 100}, 100},
  };
  for (const Case& c : cases) {
    std::vector<Cell> grid = MixedGrid(c.width, 3);
    std::string content = Pairs(grid);
    art::Decoded decoded = art::Decode(Format::kBin, c.sauce ? WithSauce(content, *c.sauce) : content);
    ASSERT_TRUE(decoded.piece) << decoded.problem;
    EXPECT_EQ(decoded.piece->width, c.width);
    EXPECT_EQ(decoded.piece->height, 3);
    EXPECT_EQ(CellsOf(*decoded.piece), grid);
  }
}

TEST(Bin, SauceFlagsAndFontNameReachThePiece) {
  std::vector<Cell> grid = MixedGrid(160, 2);
  // 0x01 sets non-blink, and 0x02 puts 1 in the two spacing bits, read as 8 pixels. The comment
  // line adds a COMNT block between the mark and the record.
  SauceFields sauce{.data_type = art::kSauceBinaryText, .file_type = 80, .flags = 0x01 | 0x02, .font_name = "IBM VGA50",
                    .comments = {"made in a test"}};
  art::Decoded decoded = art::Decode(Format::kBin, WithSauce(Pairs(grid), sauce));
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  EXPECT_EQ(CellsOf(*decoded.piece), grid);  // neither the comment nor the mark is a cell
  EXPECT_TRUE(decoded.piece->non_blink);
  EXPECT_EQ(decoded.piece->letter_spacing, 8);
  EXPECT_EQ(decoded.piece->font_name, "IBM VGA50");
}

TEST(Bin, TooTallOrEmptyIsRefused) {
  // 2 * 160 * 10001 bytes are 10001 rows at the default width of 160, one past the limit; a single
  // byte is less than one pair.
  art::Decoded tall = art::Decode(Format::kBin, std::string(2 * 160 * (art::kMaxHeight + 1), 'x'));
  EXPECT_FALSE(tall.piece);
  EXPECT_EQ(tall.problem, "10001 rows tall, more than 10000");
  art::Decoded empty = art::Decode(Format::kBin, "x");
  EXPECT_FALSE(empty.piece);
  EXPECT_EQ(empty.problem, "holds no characters");
}

// ---- Artworx ----

TEST(Artworx, PaletteRegistersFontAnd80Columns) {
  std::vector<Cell> grid = MixedGrid(80, 3);
  // With the width fixed at 80, 165 cells make two full rows and a third of five cells, whose
  // sixth cell stays blank.
  grid.resize(80 * 2 + 5);  // a last row of five cells
  art::Decoded decoded = art::Decode(Format::kArtworx, Artworx(grid));
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  const art::Piece& piece = *decoded.piece;
  EXPECT_EQ(piece.width, 80);
  EXPECT_EQ(piece.height, 3);
  EXPECT_EQ(piece.At(4, 2), grid[165 - 1]);
  EXPECT_EQ(piece.At(5, 2), Cell{});
  ASSERT_TRUE(piece.palette);
  // Colour 6 (brown) is EGA register 20, colour 8 register 56, colour 15 register 63.
  for (auto [colour, entry] : {std::pair{0, 0}, {6, 20}, {7, 7}, {8, 56}, {15, 63}}) {
    // Register e was written as (e, 63 - e, 3e mod 64), so colour 6, reading register 20, must be
    // 20, 43, 60.
    EXPECT_EQ((*piece.palette)[colour * 3], entry) << colour;
    EXPECT_EQ((*piece.palette)[colour * 3 + 1], 63 - entry) << colour;
    EXPECT_EQ((*piece.palette)[colour * 3 + 2], entry * 3 % 64) << colour;
  }
  ASSERT_TRUE(piece.font);
  EXPECT_EQ(std::string(piece.font->bitmap.begin(), piece.font->bitmap.end()), Font(256, 16));
}

TEST(Artworx, ShortOfItsFontIsRefused) {
  // Artworx({}) is 1 + 192 + 4096 = 4289 bytes, so 1000 ends inside the font.
  art::Decoded decoded = art::Decode(Format::kArtworx, Artworx({}).substr(0, 1000));
  EXPECT_FALSE(decoded.piece);
  EXPECT_EQ(decoded.problem, "is too short for an Artworx file (version, palette and font)");
}

// ---- iCE Draw ----

TEST(IceDraw, RunsPairsFontPaletteAndIceColours) {
  // The 100-cell run fills row 0 and columns 0 to 19 of row 1. 'A' and 'B' are plain pairs at 20
  // and 21. The count-0 run writes no cell, so the three 'C' cells fill 22 to 24.
  std::string data = IceDrawRun(100, 0xB0, 0x9E) + "A\x1F" "B\x2E" + IceDrawRun(0, 'z', 1) + IceDrawRun(3, 'C', 0xF0);
  art::Decoded decoded = art::Decode(Format::kIceDraw, IceDraw(80, 1, data));
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  const art::Piece& piece = *decoded.piece;
  EXPECT_EQ(piece.width, 80);
  EXPECT_EQ(piece.height, 2);
  EXPECT_EQ(piece.At(79, 0), (Cell{0xB0, 0x9E}));
  EXPECT_EQ(piece.At(19, 1), (Cell{0xB0, 0x9E}));
  EXPECT_EQ(piece.At(20, 1), (Cell{'A', 0x1F}));
  EXPECT_EQ(piece.At(21, 1), (Cell{'B', 0x2E}));
  EXPECT_EQ(piece.At(24, 1), (Cell{'C', 0xF0}));
  EXPECT_EQ(piece.At(25, 1), Cell{});
  EXPECT_TRUE(piece.non_blink);
  ASSERT_TRUE(piece.palette && piece.font);
  EXPECT_EQ(std::string(piece.palette->begin(), piece.palette->end()), Palette48());
  EXPECT_EQ(std::string(piece.font->bitmap.begin(), piece.font->bitmap.end()), Font(256, 16));
}

TEST(IceDraw, RefusedWithTheReason) {
  std::string too_long_runs;
  // Twenty runs of 65535 cells are over 16,000 rows at width 80 while the header's last row is 0,
  // so the limit is checked on the cells as they arrive.
  for (int i = 0; i < 20; ++i) too_long_runs += IceDrawRun(0xFFFF, 'x', 7);
  const std::pair<std::string, std::string> cases[] = {
      {"\x04" "1.3" + std::string(5000, '\0'), "is not an iCE Draw file (no 1.4 header)"},
      {IceDraw(80, 0, "").substr(0, 2000), "is too short for its font and palette"},
      {IceDraw(art::kMaxWidth + 1, 0, "ab"), "1001 columns wide, more than 1000"},
      {IceDraw(80, 0, too_long_runs), "is more than 10000 rows tall"},
  };
  for (const auto& [file, problem] : cases) {
    art::Decoded decoded = art::Decode(Format::kIceDraw, file);
    EXPECT_FALSE(decoded.piece);
    EXPECT_EQ(decoded.problem, problem);
  }
}

// ---- PCBoard ----

TEST(PcBoard, ColourCodesClearAndPosition) {
  // "@CLS@" clears what "gone" wrote, and "@X1F", "@X07" and "@x4e" set attributes in either case.
  // "@POS:n@" moves to column n counted from 1. Codes that do not parse, as on the third line,
  // stay as text. 0x1A ends the page, so there are three rows.
  std::string page =
      "gone@CLS@@X1FHello@X07 world\r\n"
      "@POS:10@X@x4eY@POS:79@ab\r\n"
      "mail@home @XZZ @POS:@\r\n"
      "\x1A" "not drawn";
  art::Decoded decoded = art::Decode(Format::kPcBoard, page);
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  const art::Piece& piece = *decoded.piece;
  EXPECT_EQ(piece.width, 80);
  EXPECT_EQ(piece.height, 3);
  EXPECT_EQ(Row(piece, 0), "Hello world");
  EXPECT_EQ(piece.At(0, 0).attribute, 0x1F);
  EXPECT_EQ(piece.At(5, 0).attribute, 0x07);
  // 'X' follows "@POS:10@" at index 9 and keeps 0x07 from the first line: the attribute carries
  // across line breaks.
  EXPECT_EQ(piece.At(9, 1), (Cell{'X', 0x07}));
  EXPECT_EQ(piece.At(10, 1), (Cell{'Y', 0x4E}));
  EXPECT_EQ(piece.At(78, 1), (Cell{'a', 0x4E}));  // @POS:79@ is the 79th column
  EXPECT_EQ(piece.At(79, 1), (Cell{'b', 0x4E}));
  EXPECT_EQ(Row(piece, 2), "mail@home @XZZ @POS:@");
}

// ---- Avatar ----

TEST(Avatar, CodesAndRepeats) {
  std::string page;
  page += "gone\x0C";                     // clear: cyan on black
  page += "a\x16\x01\x1E" "b";            // attribute
  page += "\x16\x02" "c";                 // blink
  page += "\x19" "-\x05";                 // five dashes
  page += "\x16\x08\x03\x0A" "Z";         // row 3, column 10
  page += "\x16\x03\x16\x05" "U";         // up, left
  page += "\x16\x04\x16\x04\x16\x06" "D"; // down twice, right
  page += "\x16\x08\x01\x04\x16\x07";     // clear to the end of the first row from column 4
  art::Decoded decoded = art::Decode(Format::kAvatar, page);
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  const art::Piece& piece = *decoded.piece;
  EXPECT_EQ(piece.height, 4);
  EXPECT_EQ(piece.At(0, 0), (Cell{'a', 0x03}));
  EXPECT_EQ(piece.At(1, 0), (Cell{'b', 0x1E}));
  EXPECT_EQ(piece.At(2, 0), (Cell{'c', 0x9E}));
  // The dashes at columns 3 to 7 were written in 0x9E. The last code moves to row 1, column 4
  // (index 3) and clears to the row's end in the current attribute, so the row reads "abc".
  EXPECT_EQ(piece.At(3, 0), (Cell{' ', 0x9E}));
  EXPECT_EQ(Row(piece, 0), "abc");
  // Goto counts from 1, so 'Z' lands at (9, 2) and leaves the cursor at column 10. Up and left put
  // 'U' at (9, 1). Two downs and a right put 'D' at (11, 3), giving height 4.
  EXPECT_EQ(piece.At(9, 2), (Cell{'Z', 0x9E}));
  EXPECT_EQ(piece.At(9, 1), (Cell{'U', 0x9E}));
  EXPECT_EQ(piece.At(11, 3), (Cell{'D', 0x9E}));
}

TEST(Avatar, EndingInsideACodeKeepsWhatCameBefore) {
  // The pages stop after a lone 0x16, after a goto with one of its two arguments, and after a
  // repeat with no count; each keeps "ab" and reports a problem.
  for (const std::string& page : {std::string("ab\x16"), std::string("ab\x16\x08\x02"), std::string("ab\x19-")}) {
    art::Decoded decoded = art::Decode(Format::kAvatar, page);
    ASSERT_TRUE(decoded.piece);
    EXPECT_EQ(Row(*decoded.piece, 0), "ab");
    EXPECT_NE(decoded.problem, "");
  }
}

TEST(TextPages, PastTheLastRowIsRefused) {
  std::string lines;
  for (int i = 0; i <= art::kMaxHeight; ++i) lines += "x\r\n";
  for (Format format : {Format::kPcBoard, Format::kAvatar}) {
    art::Decoded decoded = art::Decode(format, lines);
    EXPECT_FALSE(decoded.piece);
    EXPECT_EQ(decoded.problem, "is more than 10000 rows tall");
  }
  // A goto's row is one byte, so 255 is the furthest one code reaches, within the 10000-row limit.
  std::string far_down = "\x16\x08\xFF\x01" "x";  // row 255 is within the limit
  EXPECT_EQ(art::Decode(Format::kAvatar, far_down).piece->height, 255);
}

// ---- TundraDraw ----

std::string TundraCell(uint8_t character, uint32_t foreground, uint32_t background) {
  return "\x06" + std::string(1, static_cast<char>(character)) + BigLong(foreground) + BigLong(background);
}

TEST(TundraDraw, ItsOwnColoursBecomeRegisters) {
  // After the header come 'A' with both colours and a plain 'B' that reuses them. Command 1 moves
  // to row 2, column 5, counted from 0. Command 2 gives 'C' a new foreground, and command 4 gives
  // 'D' a new background.
  std::string file = "\x18TUNDRA24";
  file += TundraCell('A', 0x123456, 0x654321);
  file += "B";
  file += "\x01" + BigLong(2) + BigLong(5);
  file += "\x02" "C" + BigLong(0x00FF00);
  file += "\x04" "D" + BigLong(0x808080);
  art::Decoded decoded = art::Decode(Format::kTundraDraw, file);
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  const art::Piece& piece = *decoded.piece;
  EXPECT_EQ(piece.height, 3);
  EXPECT_TRUE(piece.non_blink);
  ASSERT_TRUE(piece.palette);
  auto rgb_of = [&](int index) {
    const art::Palette& p = *piece.palette;
    return std::array<int, 3>{p[index * 3], p[index * 3 + 1], p[index * 3 + 2]};
  };
  auto fg = [&](int column, int row) { return rgb_of(piece.At(column, row).attribute & 0x0F); };
  auto bg = [&](int column, int row) { return rgb_of(piece.At(column, row).attribute >> 4); };
  EXPECT_EQ(piece.At(0, 0).character, 'A');
  // 8-bit channels become 6-bit levels by dropping two bits: 0x12, 0x34, 0x56 give 4, 13, 21.
  EXPECT_EQ(fg(0, 0), (std::array<int, 3>{0x12 >> 2, 0x34 >> 2, 0x56 >> 2}));
  EXPECT_EQ(bg(0, 0), (std::array<int, 3>{0x65 >> 2, 0x43 >> 2, 0x21 >> 2}));
  EXPECT_EQ(piece.At(1, 0).attribute, piece.At(0, 0).attribute);
  EXPECT_EQ(piece.At(5, 2).character, 'C');
  EXPECT_EQ(fg(5, 2), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(piece.At(6, 2).character, 'D');
  EXPECT_EQ(bg(6, 2), (std::array<int, 3>{0x20, 0x20, 0x20}));
  EXPECT_EQ(fg(6, 2), fg(5, 2));
}

TEST(TundraDraw, PastSixteenColoursTheNearestOfTheVgas) {
  std::string file = "\x18TUNDRA24";
  // Twenty cells bring 40 different colours, more than 16 registers hold, so there is no palette
  // and each cell gets 0x1F: background 1 and foreground 15.
  for (uint32_t i = 0; i < 20; ++i) file += TundraCell('x', 0xF0F0F0 - i, 0x0000A0 + i);
  art::Decoded decoded = art::Decode(Format::kTundraDraw, file);
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  EXPECT_FALSE(decoded.piece->palette);
  for (int column = 0; column < 20; ++column) EXPECT_EQ(decoded.piece->At(column, 0).attribute, 0x1F) << column;
}

TEST(TundraDraw, VgaColoursKeepTheVgasRegisters) {
  std::string file = "\x18TUNDRA24" + TundraCell('x', 0xFFFF55, 0xAA0000);
  art::Decoded decoded = art::Decode(Format::kTundraDraw, file);
  ASSERT_TRUE(decoded.piece) << decoded.problem;
  EXPECT_FALSE(decoded.piece->palette);
  // 0xFFFF55 and 0xAA0000 are the VGA's own registers 14 and 4, so the attribute is 0x4E with no
  // palette.
  EXPECT_EQ(decoded.piece->At(0, 0).attribute, 0x4E);
  EXPECT_EQ(art::Decode(Format::kTundraDraw, "\x18TUNDRA2").problem, "is not a TundraDraw file (no TUNDRA24 header)");
  // 'y' lands at (1, 0). The command 6 for 'z' lacks its eight colour bytes, so the cells before
  // it are kept and the problem is reported.
  art::Decoded cut = art::Decode(Format::kTundraDraw, file + "y\x06" "z");
  ASSERT_TRUE(cut.piece);
  EXPECT_EQ(cut.problem, "ends inside a command");
  EXPECT_EQ(cut.piece->At(1, 0).character, 'y');
}

// ---- Names ----

TEST(FormatOfName, ByExtensionInAnyCase) {
  // Extensions match in any case. ".ANS" is none of these formats and "XB" has no extension, so
  // both give nullopt.
  const std::pair<std::string, std::optional<Format>> cases[] = {
      {"ART.XB", Format::kXBin},       {"wide.bin", Format::kBin},      {"Piece.Adf", Format::kArtworx},
      {"ICEDRAW.IDF", Format::kIceDraw}, {"BBS.PCB", Format::kPcBoard}, {"menu.avt", Format::kAvatar},
      {"T.TND", Format::kTundraDraw},  {"PAGE.ANS", std::nullopt},      {"XB", std::nullopt},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(art::FormatOfName(name), format) << name;
}

}  // namespace
