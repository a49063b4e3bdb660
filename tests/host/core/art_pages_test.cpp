// Text-mode art opened from a made collection's list: each format drawn as
// its definition says (cells, font, palette, blink, width, rows), in the
// headless dump and the video state, the same from a folder and a pack; a
// wide piece looked at sideways.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "collect/archive.h"
#include "collect/collect_lib.h"
#include "collect/copies.h"
#include "host/core/collection.h"
#include "host/core/collection_copy.h"
#include "host/core/headless.h"
#include "pc/dos_file.h"
#include "pc/video.h"
#include "tests/art/art_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

using art::Cell;

struct Shown {
  pc::VideoState video;
  std::string dump;
  int exit_code = -1;
  std::string report;
};

enum class From { kFolder, kOwnList, kArchive };

// Opens `file` as the folder's one entry and dumps the screen after `looks`:
// from a made list, a list of the folder's own that names it, or an archive
// read into memory.
Shown OpenPiece(const std::string& name, const std::string& file, const std::string& looks = "",
                From from = From::kFolder) {
  testing_support::TempDir dir;
  if (from != From::kArchive) dir.Write(name, file);
  if (from == From::kOwnList) dir.Write("vlmview.dat", testing_support::Record(name, "its own list", 'A') + "\r\n");
  std::string error, report;
  if (from == From::kArchive) {
    collect::Archive archive;
    archive.entries.push_back({name, file});
    host::OpenArchive(std::move(archive), report);
  } else {
    EXPECT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
  }
  std::string screen = (dir.path() / "screen.txt").string();
  std::string parse_error;
  auto tokens = host::ParseKeyScript("n,wait:100,SPACE,ENTER,wait:200" + looks + ",dump", parse_error);
  EXPECT_TRUE(tokens.has_value()) << parse_error;
  pc::SetClockMode(pc::ClockMode::kVirtual);
  host::HeadlessHost headless(tokens.value_or(std::vector<host::KeyToken>{}), screen);
  host::RunOutcome outcome = host::RunProgram(headless);
  pc::dos::ResetCurrentDirectory();
  std::ifstream in(screen, std::ios::binary);
  return {pc::Video(), std::string(std::istreambuf_iterator<char>(in), {}), outcome.exit_code, outcome.report};
}

// The screen a piece of `width` x `height` cells shows: its last `rows` rows
// (all of it, from the top, when it is shorter), columns [left, left + 80).
pc::VideoState Expected(const std::vector<Cell>& cells, int width, int rows, int left = 0) {
  pc::VideoState v;
  v.text_rows = static_cast<uint8_t>(rows);
  int height = static_cast<int>(cells.size()) / width;
  int top = std::max(height - rows, 0);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 80; ++col) {
      bool inside = top + row < height && left + col < width;
      Cell cell = inside ? cells[static_cast<size_t>(top + row) * width + left + col] : Cell{};
      v.color_text[(row * 80 + col) * 2] = cell.character;
      v.color_text[(row * 80 + col) * 2 + 1] = cell.attribute;
    }
  return v;
}

std::vector<Cell> Grid(int width, int height) { return art_files::MixedGrid(width, height); }

std::string SixBitOf(const std::string& palette48) {
  std::string out;
  for (char c : palette48) out += static_cast<char>(c & 63);
  return out;
}

// Artworx's text colours: EGA registers 0-5, 20, 7, 56-63 of its 64.
std::string ArtworxColours() {
  std::string registers = art_files::ArtworxPaletteRegisters(), out;
  for (int color = 0; color < 16; ++color) out += registers.substr(pc::TextColorRegister(color) * 3, 3);
  return out;
}

std::string IceDrawFile() {
  std::string runs = art_files::IceDrawRun(80 * 3, 'X', 0x9F);
  for (int col = 0; col < 80; ++col) runs += std::string{char('a' + col % 26), char(col)};
  return art_files::IceDraw(80, 3, runs);
}

std::vector<Cell> IceDrawCells() {
  std::vector<Cell> cells(80 * 3, Cell{'X', 0x9F});
  for (int col = 0; col < 80; ++col) cells.push_back({uint8_t('a' + col % 26), uint8_t(col)});
  return cells;
}

// Text the BBS pages write: `text` in `attribute` from the top left, one row.
std::vector<Cell> Line(const std::string& text, uint8_t attribute) {
  std::vector<Cell> cells(80);
  for (size_t i = 0; i < text.size(); ++i) cells[i] = {uint8_t(text[i]), attribute};
  return cells;
}

struct Case {
  const char* name;
  std::string file;
  std::vector<Cell> cells;
  int width;
  // What the screen is set to.
  std::optional<std::string> font;  // its bitmap; "" for the card's own glyphs
  int font_height, font_characters;
  std::optional<std::string> palette;  // the 16 text colours' DAC values
  bool blink;
  int char_width, rows;
};

TEST(ArtPages, EachFormatShowsAsItsDefinitionSays) {
  art_files::XBinShape xbin;
  xbin.width = 40;
  xbin.height = 6;
  art_files::XBinShape short_font = xbin;
  short_font.font_height = 8;
  short_font.font512 = true;
  short_font.non_blink = false;
  short_font.compressed = false;
  short_font.palette = false;
  std::string binary = art_files::Pairs(Grid(160, 30));
  std::string fifty = art_files::Pairs(Grid(80, 60));
  const std::vector<Case> cases = {
      {"ART.XB", art_files::XBin(xbin, Grid(40, 6)), Grid(40, 6), 40, art_files::Font(256, 14), 14, 256,
       SixBitOf(art_files::Palette48()), false, 9, 25},
      {"EGA43.XB",
       art_files::WithSauce(art_files::XBin(short_font, Grid(40, 6)), {.data_type = 6, .font_name = "IBM EGA43"}),
       Grid(40, 6), 40, art_files::Font(512, 8), 8, 512, std::nullopt, true, 8, 43},
      {"WIDE.BIN", art_files::WithSauce(binary, {.data_type = 1, .file_type = 1, .tinfo1 = 160}), Grid(160, 30), 160,
       std::nullopt, 0, 0, std::nullopt, true, 9, 25},
      {"FIFTY.BIN", art_files::WithSauce(fifty, {.data_type = 5, .file_type = 40, .flags = 0x03, .font_name = "IBM VGA50"}),
       Grid(80, 60), 80, "", 8, 256, std::nullopt, false, 8, 50},
      {"PIECE.ADF", art_files::Artworx(Grid(80, 10)), Grid(80, 10), 80, art_files::Font(256, 16), 16, 256,
       ArtworxColours(), true, 9, 25},
      {"ICEDRAW.IDF", IceDrawFile(), IceDrawCells(), 80, art_files::Font(256, 16), 16, 256,
       SixBitOf(art_files::Palette48()), false, 9, 25},
      {"BBS.PCB", "@X1FHello@X07", Line("Hello", 0x1F), 80, std::nullopt, 0, 0, std::nullopt, true, 9, 25},
      {"BBS.AVT", "\x16\x01\x1EHi\x19Z\x05", Line("HiZZZZZ", 0x1E), 80, std::nullopt, 0, 0, std::nullopt, true, 9, 25},
      {"EGA.PCB", art_files::WithSauce("@X0AEga", {.data_type = 1, .file_type = 4, .font_name = "IBM EGA"}),
       Line("Ega", 0x0A), 80, "", 14, 256, std::nullopt, true, 8, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown = OpenPiece(c.name, c.file);
    pc::VideoState want = Expected(c.cells, c.width, c.rows);
    want.blink = c.blink;
    want.char_width = static_cast<uint8_t>(c.char_width);
    if (c.font) {
      want.font = std::make_shared<pc::CharacterFont>(
          pc::CharacterFont{c.font_height, c.font_characters, std::vector<uint8_t>(c.font->begin(), c.font->end())});
    }
    EXPECT_EQ(shown.dump, host::TextScreenDump(want));
    EXPECT_EQ(OpenPiece(c.name, c.file, "", From::kArchive).dump, shown.dump);  // the same from a pack
    const pc::VideoState& v = shown.video;
    ASSERT_EQ(v.font != nullptr, c.font.has_value());
    if (c.font) {
      EXPECT_EQ(v.font->height, c.font_height);
      EXPECT_EQ(v.font->characters, c.font_characters);
      EXPECT_EQ(std::string(v.font->bitmap.begin(), v.font->bitmap.end()), *c.font);
    }
    for (int color = 0; color < 16; ++color) {
      const uint8_t* dac = &v.dac[pc::TextColorRegister(color) * 3];
      std::string got(dac, dac + 3);
      std::string want_rgb = c.palette ? c.palette->substr(color * 3, 3) : color == 4 ? std::string({42, 0, 0}) : got;
      EXPECT_EQ(got, want_rgb) << color;  // the piece's colours, or the VGA's own red
    }
    EXPECT_EQ(v.blink, c.blink);
    EXPECT_EQ(v.char_width, c.char_width);
    EXPECT_EQ(v.text_rows, c.rows);
  }
}

// 160 columns on an 80-column screen: the first 80 shown, the rest a look
// sideways away, which the program never sees; the whole piece at full width.
TEST(ArtPages, AWidePieceIsSeenSideways) {
  std::string file = art_files::WithSauce(art_files::Pairs(Grid(160, 30)), {.data_type = 1, .tinfo1 = 160});
  struct Look {
    const char* keys;
    int back, left;
    const char* mark;
  };
  for (const Look& look : {Look{",SRIGHT", 0, 40, "line 6-30 of 30, column 41-120 of 160"},
                           Look{",SRIGHT,SRIGHT,SRIGHT", 0, 80, "line 6-30 of 30, column 81-160 of 160"},
                           Look{",SRIGHT,SRIGHT,SLEFT,SPGUP", 5, 40, "line 1-25 of 30, column 41-120 of 160"}}) {
    SCOPED_TRACE(look.keys);
    Shown shown = OpenPiece("WIDE.BIN", file, look.keys);
    std::vector<Cell> grid = Grid(160, 30);
    grid.resize(static_cast<size_t>(160) * (30 - look.back));  // the rows above the view's bottom
    pc::VideoState want = Expected(grid, 160, 25, look.left);
    EXPECT_EQ(shown.dump, host::TextScreenDump(want) + look.mark + "\n");
    pc::VideoState live = Expected(Grid(160, 30), 160, 25);  // the machine's own screen, untouched
    EXPECT_TRUE(std::equal(live.color_text.begin(), live.color_text.begin() + pc::kTextBytes, shown.video.color_text.begin()));
  }
}

// A file that is no piece of its format stops the program as a page that
// cannot be read does.
TEST(ArtPages, AFileThatIsNoPieceIsARunTimeError) {
  Shown shown = OpenPiece("BROKEN.XB", "XBIN\x1A\x05", "", From::kOwnList);
  EXPECT_NE(shown.report.find("Runtime error 100"), std::string::npos) << shown.report;
}

// velmora-collect's list: each kind a page, described by its SAUCE title or
// its format; a file no decoder takes left out with the reason; the web
// page's copy carries every piece as it is.
TEST(ArtPages, AMadeCollectionListsThemAndItsSiteCarriesThem) {
  testing_support::TempDir folder, site;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ART.XB", art_files::WithSauce(art_files::XBin({}, Grid(40, 6)), {.data_type = 6, .title = "Xbin Title"})},
      {"BBS.AVT", "\x16\x01\x1EHi"},
      {"BBS.PCB", "@X1FHello"},
      {"ICEDRAW.IDF", IceDrawFile()},
      {"PIECE.ADF", art_files::Artworx(Grid(80, 2))},
      {"TOPAZ.BIN", art_files::WithSauce(art_files::Pairs(Grid(80, 2)), {.data_type = 5, .file_type = 40,
                                                                        .font_name = "Amiga Topaz 1"})},
      {"WIDE.BIN", art_files::WithSauce(art_files::Pairs(Grid(160, 3)), {.data_type = 5, .file_type = 80, .title = "Wide"})},
  };
  for (const auto& [name, bytes] : files) folder.Write(name, bytes);
  folder.Write("BROKEN.XB", "XBIN\x1A\x05");
  collect::MadeCollection made = collect::MakeCollection(folder.path(), {});
  EXPECT_EQ(made.catalogue, testing_support::Record("ART.XB", "Xbin Title", 'A') + "\r\n" +
                                testing_support::Record("BBS.AVT", "Avatar art", 'A') + "\r\n" +
                                testing_support::Record("BBS.PCB", "PCBoard art", 'A') + "\r\n" +
                                testing_support::Record("ICEDRAW.IDF", "iCE Draw art", 'A') + "\r\n" +
                                testing_support::Record("PIECE.ADF", "Artworx art", 'A') + "\r\n" +
                                testing_support::Record("TOPAZ.BIN", "A piece", 'A') + "\r\n" +
                                testing_support::Record("WIDE.BIN", "Wide", 'A') + "\r\n");
  ASSERT_EQ(made.skipped.size(), 1u);
  EXPECT_EQ(made.skipped[0].name, "BROKEN.XB");
  EXPECT_EQ(made.skipped[0].detail.rfind("not a piece of XBin art: ", 0), 0u) << made.skipped[0].detail;
  EXPECT_EQ(made.notes, std::vector<std::string>{
                            "TOPAZ.BIN: its font \"Amiga Topaz 1\" is not known here; drawn with the VGA font"});

  host::CopiedCollection copied;
  std::string error;
  ASSERT_TRUE(host::CopyCollection(folder.path().string(), site.path().string(),
                                   {collect::kLargestSiteFile, collect::kLargestSite}, copied, error))
      << error;
  pc::dos::ResetCurrentDirectory();
  for (const auto& [name, bytes] : files) {
    std::ifstream in(site.path() / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << name;
  }
}

}  // namespace
