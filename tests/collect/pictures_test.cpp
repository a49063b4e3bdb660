// Pictures of other kinds converted for the picture page, and velmora-collect
// --convert on a folder of them made here from the corpus.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/core/collection.h"
#include "host/core/collection_copy.h"
#include "pc/dos_file.h"
#include "pc/dos_names.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "collect/collect_lib.h"
#include "tools/collect_command.h"
#include "collect/copies.h"
#include "collect/picture_convert.h"
#include "host/pictures/graphicsmagick.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Corpus pictures come from the corpus's "pcx" folder; the tests that read it first call
// VELMORA_NEED_CORPUS("pcx").
fs::path CorpusPcx() { return testing_support::CorpusPath("pcx"); }

// The tests make their pictures with GraphicsMagick too.
struct DecoderEnvironment : testing::Environment {
  // Starting GraphicsMagick before any test lets the helpers below make and read pictures with
  // Magick++ directly.
  void SetUp() override { host::StartGraphicsMagick(); }
};
// Google Test takes ownership of the environment; the constant exists only so that the
// registration runs at static initialisation.
const testing::Environment* const kDecoder = testing::AddGlobalTestEnvironment(new DecoderEnvironment);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream is opened in binary so CR LF pairs and palette bytes reach the comparisons
  // unchanged.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- A screen picture as the page shows it: pixels and 6-bit DAC levels ----

struct Screen {
  // Row-major, so the pixel at (x, y) is at y * 320 + x, and 64000 entries fill the screen.
  std::vector<uint8_t> pixels;  // 320x200 palette indexes
  // Three levels per palette index, in red, green, blue order.
  std::vector<uint8_t> dac;     // 768 levels, 0..63

  std::array<int, 3> Rgb(int x, int y) const {
    // The pixel's palette index picks three consecutive DAC levels, so a palette index of 5 reads
    // dac[15..17].
    const uint8_t* entry = &dac[3 * pixels[static_cast<size_t>(y) * 320 + x]];
    // Scales each 6-bit level to 0..255 with integer division: 63 gives 255 and 32 gives 8160 / 63
    // = 129.
    return {entry[0] * 255 / 63, entry[1] * 255 / 63, entry[2] * 255 / 63};
  }
};

// Decodes the run-length pixel data of a 320x200, 256-colour PCX and its trailing 768-byte
// palette, enough to compare what the converter wrote with what the viewer shows.
Screen FromPcx(const std::vector<uint8_t>& file) {
  Screen screen;
  // Pixel data begins after the 128-byte header and stops once 64000 pixels are filled, so the
  // palette at the end is not read as pixels.
  for (size_t i = 128; i < file.size() && screen.pixels.size() < 64000;) {
    uint8_t b = file[i++];
    // A byte with its top two bits set is a run count in its low six bits: 0xC5 means five copies
    // of the next byte; any other byte is one pixel of its own value.
    size_t count = b >= 0xC0 ? b & 63 : 1;
    // If a count byte is the file's last byte, its own value is used as the pixel.
    uint8_t value = b >= 0xC0 && i < file.size() ? file[i++] : b;
    // The run is clamped so a long last run cannot push the pixel count past 64000.
    screen.pixels.insert(screen.pixels.end(), std::min(count, 64000 - screen.pixels.size()), value);
  }
  // A short file is padded with index 0 so Rgb can index any of the 64000 places.
  screen.pixels.resize(64000);
  // The file's last 768 bytes are the palette; shifting right by two turns each 8-bit byte back
  // into a 6-bit DAC level, so 0xFF becomes 63.
  for (size_t k = file.size() - 768; k < file.size(); ++k) screen.dac.push_back(file[k] >> 2);
  return screen;
}

// ---- The source as an independent reference ----

struct Source {
  // Width and height of the source as decoded, in pixels.
  int width = 0;
  int height = 0;
  // Three bytes per pixel, row by row.
  std::vector<uint8_t> rgb;
};

Source Decoded(const std::string& bytes) {
  Magick::Blob blob(bytes.data(), bytes.size());
  Magick::Image image;
  // Limits the read to the first frame, so a multi-frame file gives one picture.
  image.subRange(1);
  image.read(blob);
  // The two dimensions are read first so the buffer can be sized before the pixels are exported.
  Source source{static_cast<int>(image.columns()), static_cast<int>(image.rows()), {}};
  source.rgb.resize(static_cast<size_t>(source.width) * source.height * 3);
  // Exports the whole picture as packed 8-bit RGB into the buffer sized just above.
  image.write(0, 0, source.width, source.height, "RGB", Magick::CharPixel, source.rgb.data());
  return source;
}

std::string Encoded(Magick::Image image, const std::string& kind) {
  image.magick(kind);
  // Only JPEG gets a quality setting; the other kinds are written with the encoder's defaults.
  if (kind == "JPEG") image.quality(90);
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

Magick::Image CorpusImage(const std::string& name) {
  // The corpus file is decoded by GraphicsMagick from memory, so any kind it reads can be
  // re-encoded by Encoded.
  std::string bytes = ReadFile(CorpusPcx() / name);
  Magick::Blob blob(bytes.data(), bytes.size());
  return Magick::Image(blob);
}

// The mean difference per channel (0..255) between the picture on screen and
// its source, both averaged over a grid of 8x8 cells: dithering and the
// scaling filter even out, a wrong shape, place or colour does not.
double MeanDifference(const Screen& screen, const Source& source, collect::ScreenFit fit) {
  // The fitted picture is centred on the 320x200 screen: a 240x200 fit gives left 40 and top 0.
  int left = (320 - fit.width) / 2;
  int top = (200 - fit.height) / 2;
  constexpr int kCells = 8;
  double total = 0;
  for (int cy = 0; cy < kCells; ++cy) {
    for (int cx = 0; cx < kCells; ++cx) {
      std::array<double, 3> on_screen{}, in_source{};
      // Cell bounds on screen come from integer division of the fitted size; for width 296, cell 0
      // covers x from 0 to 36 and cell 1 from 37 to 73.
      int sx0 = cx * fit.width / kCells, sx1 = (cx + 1) * fit.width / kCells;
      int sy0 = cy * fit.height / kCells, sy1 = (cy + 1) * fit.height / kCells;
      for (int y = sy0; y < sy1; ++y) {
        for (int x = sx0; x < sx1; ++x) {
          auto rgb = screen.Rgb(left + x, top + y);
          // Each pixel adds its share of the cell's mean, so after the loop on_screen holds the
          // cell's average colour.
          for (int c = 0; c < 3; ++c) on_screen[c] += rgb[c] / double((sx1 - sx0) * (sy1 - sy0));
        }
      }
      // The same 8x8 grid laid over the source at its own size, so cell (cx, cy) covers the same
      // part of the picture in both.
      int ox0 = cx * source.width / kCells, ox1 = (cx + 1) * source.width / kCells;
      int oy0 = cy * source.height / kCells, oy1 = (cy + 1) * source.height / kCells;
      for (int y = oy0; y < oy1; ++y) {
        for (int x = ox0; x < ox1; ++x) {
          const uint8_t* p = &source.rgb[(static_cast<size_t>(y) * source.width + x) * 3];
          for (int c = 0; c < 3; ++c) in_source[c] += p[c] / double((ox1 - ox0) * (oy1 - oy0));
        }
      }
      // The per-channel gaps of the 64 cells are summed and then divided by 192 below, giving a
      // mean gap on the 0..255 scale.
      for (int c = 0; c < 3; ++c) total += std::abs(on_screen[c] - in_source[c]);
    }
  }
  return total / (kCells * kCells * 3);
}

// Everything outside the picture's place is black.
int LitOutside(const Screen& screen, collect::ScreenFit fit) {
  // Computes the same centred rectangle as MeanDifference.
  int left = (320 - fit.width) / 2;
  int top = (200 - fit.height) / 2;
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= left && x < left + fit.width && y >= top && y < top + fit.height;
      // Any pixel outside that rectangle whose palette colour is not pure black counts as lit.
      if (!inside && screen.Rgb(x, y) != std::array<int, 3>{0, 0, 0}) ++lit;
    }
  }
  return lit;
}

// ---- Pieces ----

TEST(FitOnScreen, KeepsTheShapeOnTheFourByThreeScreen) {
  // Each case gives a source size and the width and height FitOnScreen must return for it.
  struct Case {
    int width, height, fit_width, fit_height;
  } cases[] = {
      {100, 100, 240, 200},   // square: 6 across for every 5 down
      {435, 353, 296, 200},   // 240 * 435 / 353
      {1920, 1080, 320, 150}, // wide: full width
      {141, 99, 320, 187},    // small, enlarged
      {320, 200, 320, 200},   // the period's screen modes fill the screen
      {640, 200, 320, 200},
      {640, 350, 320, 200},
      {320, 192, 320, 160},   // not a screen mode: square pixels
      {10000, 1, 320, 1},     // never less than a line
      {1, 10000, 1, 200},
  };
  // FitOnScreen's result is compared field by field, and the source size is printed with any
  // failure.
  for (const Case& c : cases) {
    collect::ScreenFit fit = collect::FitOnScreen(c.width, c.height);
    EXPECT_EQ(fit.width, c.fit_width) << c.width << "x" << c.height;
    EXPECT_EQ(fit.height, c.fit_height) << c.width << "x" << c.height;
  }
}

TEST(PictureKindOf, KnowsTheKindsByTheirFirstBytes) {
  // Each pair is a file's first bytes and the kind expected, or nullptr where no kind should be
  // found.
  std::pair<std::string, const char*> cases[] = {
      {"GIF87a....", "GIF"}, {"GIF89a....", "GIF"},         {"\x89PNG\r\n\x1a\n..", "PNG"},
      {"\xFF\xD8\xFF\xE0", "JPEG"}, {"BM......", "BMP"}, {std::string("\x0A\x05\x01\x08", 4), "PCX"},
      {std::string("\x0A\x05\x01\x03", 4), nullptr},  // no PCX has 3 bits a pixel
      {"GIF9", nullptr}, {"<svg>", nullptr},           {"", nullptr},
  };
  // An absent result is written as "none" so that it can be compared with the nullptr cases.
  for (const auto& [head, kind] : cases) {
    std::optional<std::string> found = collect::PictureKindOf(head);
    // An empty optional and a null kind both compare as "none", so one check covers both outcomes.
    EXPECT_EQ(found.value_or("none"), kind ? kind : "none") << head;
  }
}

// These corpus files are already screen pictures, and ConvertPicture must return their bytes
// unchanged.
TEST(ConvertPicture, AScreenPicturePassesThroughByteForByte) {
  VELMORA_NEED_CORPUS("pcx");
  // Every named file must come back unchanged, byte for byte.
  for (const char* name : {"BG.PCX", "BG1.PCX", "BG2.PCX", "BG3.PCX"}) {
    std::string bytes = ReadFile(CorpusPcx() / name);
    collect::Converted converted = collect::ConvertPicture(bytes);
    EXPECT_EQ(std::string(converted.pcx.begin(), converted.pcx.end()), bytes) << name;
  }
}

TEST(ConvertPicture, BrokenFilesGiveAReasonAndNoPicture) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // Sixteen zero bytes after the signature bring the next eight bytes to the places where a BMP
  // info header keeps its width and height.
  std::string huge_bmp = "BM" + std::string(16, '\0') + std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8) +
                         std::string("\x01\x00\x18\x00", 4) + std::string(64, '\0');
  // Every case must give an empty picture together with a non-empty reason.
  std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"a signature only", "GIF89a"},
      {"PNG signature, then noise", png + std::string(200, '\x5A')},
      {"JPEG cut after its first marker", "\xFF\xD8\xFF\xE0\x00\x10JFIF"},
      {"a BMP that claims two billion pixels a side", huge_bmp},
      {"no picture at all", "hello, world"},
      {"a PCX header and nothing else", std::string("\x0A\x05\x01\x08", 4) + std::string(124, '\0')},
  };
  for (const auto& [what, bytes] : cases) {
    collect::Converted converted = collect::ConvertPicture(bytes);
    // No picture may be returned for any of these inputs.
    EXPECT_TRUE(converted.pcx.empty()) << what;
    // A reason is required whenever no picture is returned.
    EXPECT_FALSE(converted.error.empty()) << what;
  }
}

// Cut short or damaged: either a picture the page shows or a reason, never
// anything else.
TEST(ConvertPicture, DamagedFilesOfEveryKindGiveAPictureOrAReason) {
  VELMORA_NEED_CORPUS("pcx");
  // TEST.PCX is re-encoded below as GIF, PNG, JPEG and BMP, so every kind is damaged from the same
  // source.
  Magick::Image source = CorpusImage("TEST.PCX");
  std::vector<std::string> files = {ReadFile(CorpusPcx() / "cga_fsd.pcx"), ReadFile(CorpusPcx() / "24bit.pcx")};
  for (const char* kind : {"GIF", "PNG", "JPEG", "BMP"}) files.push_back(Encoded(source, kind));
  for (const std::string& file : files) {
    // Cuts at 20 bytes, a tenth, a half and all but the last byte reach the header, the early
    // data, the middle and the very end.
    for (size_t cut : {size_t{20}, file.size() / 10, file.size() / 2, file.size() - 1}) {
      std::string damaged = file.substr(0, cut);
      for (size_t flip : {size_t{3}, size_t{11}, size_t{19}}) {
        // Bytes 3, 11 and 19 are inverted only where the cut copy is long enough to hold them.
        if (flip < damaged.size()) damaged[flip] = static_cast<char>(damaged[flip] ^ 0xFF);
      }
      // Both the plain cut and the cut with flipped bytes are converted.
      for (const std::string& bytes : {file.substr(0, cut), damaged}) {
        collect::Converted converted = collect::ConvertPicture(bytes);
        std::string pcx(converted.pcx.begin(), converted.pcx.end());
        // An empty result must carry a reason; a non-empty result must pass IsScreenPicture.
        EXPECT_TRUE(converted.pcx.empty() ? !converted.error.empty() : collect::IsScreenPicture(pcx))
            << file.substr(0, 4) << " cut at " << cut;
      }
    }
  }
}

// PictureForPage must return a screen picture for a good file, a broken file and a missing file
// alike.
TEST(PictureForPage, IsTheConvertedPictureOrABlackScreen) {
  TempDir dir;
  Magick::Image tiny(Magick::Geometry(8, 8), Magick::Color("red"));
  dir.Write("red.png", Encoded(tiny, "PNG"));
  dir.Write("broken.png", "\x89PNG\r\n\x1a\nnot really");
  for (const char* name : {"red.png", "broken.png", "missing.png"}) {
    // The path is inside the temporary folder; missing.png is never written.
    std::string pcx = collect::PictureForPage(dir.path() / name);
    ASSERT_TRUE(collect::IsScreenPicture(pcx)) << name;
    Screen screen = FromPcx(std::vector<uint8_t>(pcx.begin(), pcx.end()));
    // (160, 100) is the middle of the screen, inside the fitted area of the 8x8 square.
    std::array<int, 3> middle = screen.Rgb(160, 100);
    // Pure red needs the DAC levels 63, 0, 0, which Rgb scales to 255, 0, 0; the other two files
    // must give black.
    EXPECT_EQ(middle, (std::string(name) == "red.png" ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 0}))
        << name;
  }
}

// Enlarged pixels stay sharp: no colour in between the source's colours.
TEST(ConvertPicture, EnlargesWithSharpPixels) {
  // The white fill is fully overwritten by the loop below, so exactly four colours remain.
  Magick::Image tiny(Magick::Geometry(4, 4), Magick::Color("white"));
  const char* colours[] = {"red", "lime", "blue", "yellow"};
  for (int y = 0; y < 4; ++y) {
    // (x + y) % 4 gives diagonal stripes, so every colour borders the others.
    for (int x = 0; x < 4; ++x) tiny.pixelColor(x, y, Magick::Color(colours[(x + y) % 4]));
  }
  // A square 4x4 source fits as 240x200, so each source pixel becomes a block of about 60 by 50
  // screen pixels.
  collect::Converted converted = collect::ConvertPicture(Encoded(tiny, "PNG"));
  ASSERT_FALSE(converted.pcx.empty()) << converted.error;
  Screen screen = FromPcx(converted.pcx);
  std::set<std::array<int, 3>> seen;
  for (int y = 0; y < 200; ++y) {
    // Columns 40 to 279 are exactly the fitted area; any blended edge between blocks would add a
    // fifth colour.
    for (int x = 40; x < 280; ++x) seen.insert(screen.Rgb(x, y));
  }
  EXPECT_EQ(seen.size(), 4u);
  // {240, 200} is the fit of a square source, so nothing outside the centred area may be lit.
  EXPECT_EQ(LitOutside(screen, {240, 200}), 0);
}

TEST(ConvertPicture, PaletteBytesCarryTheDacLevelInTheirTopSixBits) {
  VELMORA_NEED_CORPUS("pcx");
  collect::Converted converted = collect::ConvertPicture(ReadFile(CorpusPcx() / "24bit.pcx"));
  // The palette and its marker take the last 769 bytes, so a shorter result means no palette and
  // the checks below cannot run.
  ASSERT_EQ(converted.pcx.size() > 769, true) << converted.error;
  // The byte 12 precedes the 768-byte palette in a 256-colour PCX.
  ASSERT_EQ(converted.pcx[converted.pcx.size() - 769], 12);
  for (size_t k = converted.pcx.size() - 768; k < converted.pcx.size(); ++k) {
    uint8_t level = converted.pcx[k] >> 2;
    // Each byte must be the 6-bit level shifted up, with its top two bits repeated below: level 63
    // gives 255, and level 32 gives 128 | 2 = 130.
    EXPECT_EQ(converted.pcx[k], static_cast<uint8_t>(level << 2 | level >> 4)) << k;
  }
}

// ---- A folder of every kind, collected with --convert and opened ----

struct Made {
  // The name the file is written under in the folder.
  const char* name;
  const char* from;  // corpus file
  const char* kind;  // written by GraphicsMagick as this, or copied as it is
};

// Twelve pictures: four re-encoded, seven copied, and one cropped square; the BG1.PCX entry must
// stay last, because the test at 598 looks it up at index size - 1.
constexpr Made kFolder[] = {
    {"photo.jpg", "24bit.pcx", "JPEG"},         {"marbles.gif", "gmarbles.pcx", "GIF"},
    {"test.png", "TEST.PCX", "PNG"},            {"palette.bmp", "256-palette.pcx", "BMP"},
    {"24bit.pcx", "24bit.pcx", nullptr},        {"cga_fsd.pcx", "cga_fsd.pcx", nullptr},
    {"cga_bw.pcx", "cga_bw.pcx", nullptr},      {"DESIGN7.pcx", "DESIGN7.pcx", nullptr},
    {"gmarbles.pcx", "gmarbles.pcx", nullptr},  {"TILESET.PCX", "TILESET.PCX", nullptr},
    {"Square Crop.png", "24bit.pcx", "square"}, {"BG1.PCX", "BG1.PCX", nullptr},
};

// Builds the folder of every kind afresh for each test, adding a broken PNG and four text files;
// the collecting runs then work on that folder.
class ConvertedFolder : public testing::Test {
 protected:
  // Without the corpus the fixture cannot build its folder, so the test stops here.
  void SetUp() override {
    VELMORA_NEED_CORPUS("pcx");
    for (const Made& m : kFolder) {
      std::string kind = m.kind ? m.kind : "";
      if (kind.empty()) {
        dir.Write(m.name, ReadFile(CorpusPcx() / m.from));
      } else if (kind == "square") {
        Magick::Image square = CorpusImage(m.from);
        square.crop(Magick::Geometry(300, 300, 60, 20));
        dir.Write(m.name, Encoded(square, "PNG"));
      } else {
        dir.Write(m.name, Encoded(CorpusImage(m.from), kind));
      }
    }
    // Only a PNG signature follows, so this is the one picture that cannot be decoded.
    dir.Write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    dir.Write("NOTES.NFO", "  Release notes\r\nline two\r\n");
    dir.Write("FILE_ID.DIZ", "Disk one of two\r\n");
    dir.Write("ART.ASC", "+--+\r\n|  |\r\n+--+\r\n");
    dir.Write("README.TXT", "Read me first\r\n");
  }

  struct Run {
    int exit_code = -1;
    std::string out, err;
  };
  // Parses args as the command line would, runs collect with an empty input stream, and returns
  // the exit code with everything written to out and err.
  Run Collect(std::vector<std::string> args) {
    collect::Options options;
    std::string error;
    EXPECT_TRUE(collect::ParseArguments(args, options, error)) << error;
    std::istringstream in;
    std::ostringstream out, err;
    // Input and both outputs are string streams, so the run never waits for a key and its messages
    // can be searched.
    collect::Terminal io{in, out, err, false, false};
    Run run;
    run.exit_code = collect::RunCollect(options, io);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
  std::vector<std::string> Records() {
    std::vector<std::string> records;
    // The catalogue is read relative to the working directory, where the other checks also look
    // for the copies.
    std::istringstream in(ReadFile("vlmview.dat"));
    // Each record loses everything from its first CR, so CR LF lines compare as plain text.
    for (std::string line; std::getline(in, line);) records.push_back(line.substr(0, line.find('\r')));
    return records;
  }
  static std::string NameOf(const std::string& record) {
    // The name field is the first kNameColumns characters, padded with spaces; cutting at the
    // first space leaves the bare DOS name.
    std::string name = record.substr(0, collect::kNameColumns);
    return name.substr(0, name.find(' '));
  }

  TempDir dir;
};

TEST_F(ConvertedFolder, EveryPictureAndPageIsListedAndTheBrokenOneReported) {
  Run run = Collect({"--convert"});
  ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
  std::vector<std::string> records = Records();
  std::map<std::string, char> listed;
  // Each name maps to the record's last character, its type: 'P' for pictures and 'A' for text
  // pages, as the expected map shows.
  for (const std::string& r : records) listed[NameOf(r)] = r.back();
  std::map<std::string, char> expected = {
      {"24BIT~C.PCX", 'P'}, {"ART.ASC", 'A'},      {"BG1.PCX", 'P'},      {"CGA_BW~C.PCX", 'P'},
      {"CGA_FS~C.PCX", 'P'}, {"DESIGN~C.PCX", 'P'}, {"FILE_ID.DIZ", 'A'}, {"GMARBL~C.PCX", 'P'},
      {"MARBLE~C.PCX", 'P'}, {"NOTES.NFO", 'A'},   {"PALETT~C.PCX", 'P'}, {"PHOTO~C.PCX", 'P'},
      {"README.TXT", 'A'},  {"SQUARE~C.PCX", 'P'}, {"TEST~C.PCX", 'P'},  {"TILESE~C.PCX", 'P'},
  };
  // Twelve pictures and four text pages are expected; broken.png and any other file would make the
  // maps differ.
  EXPECT_EQ(listed, expected) << run.out;
  // The broken picture must be named with its reason, followed by the decoder's own words in
  // parentheses.
  EXPECT_NE(run.err.find("skipped \"broken.png\": not a picture that can be decoded ("), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\"photo.jpg\""), std::string::npos) << "none is skipped for its kind\n" << run.err;
  // BG1.PCX is already a screen picture, so it is listed under its own name and no ~C copy is
  // made.
  EXPECT_EQ(ReadFile("BG1.PCX"), ReadFile(CorpusPcx() / "BG1.PCX"));
  EXPECT_FALSE(fs::exists("BG1~C.PCX"));
  // Converting writes a copy beside 24bit.pcx and must leave the source file untouched.
  EXPECT_EQ(ReadFile("24bit.pcx"), ReadFile(CorpusPcx() / "24bit.pcx")) << "the source picture is left as it was";
}

TEST_F(ConvertedFolder, EachConvertedPictureOpensAndResemblesItsSource) {
  Run run = Collect({"--convert"});
  ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
  std::vector<std::string> records = Records();
  std::map<std::string, const Made*> sources;
  // Keys are the DOS names CopyName gives each file with 1, so each listed copy can be traced back
  // to its source.
  for (const Made& m : kFolder) sources[collect::CopyName(m.name, 1)] = &m;
  // BG1.PCX is listed as itself rather than as a copy, so it is mapped directly to its entry.
  sources["BG1.PCX"] = &kFolder[std::size(kFolder) - 1];
  int checked = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string name = NameOf(records[i]);
    if (records[i].back() != 'P') continue;
    // The viewer is driven by keys: n and x, then one DOWN per earlier record, then ENTER, which
    // opens record i.
    std::string keys = "n,x";
    for (size_t k = 0; k < i; ++k) keys += ",DOWN";
    testing_support::ViewerRun open = testing_support::RunViewerWithKeys(keys + ",ENTER");
    ASSERT_EQ(open.report, "") << name;
    // Pictures must open in mode 0x13, whose first 64000 graphics bytes and 768 DAC levels form
    // the Screen below.
    ASSERT_EQ(open.video.mode, 0x13) << name;
    Screen screen{std::vector<uint8_t>(open.video.graphics.begin(), open.video.graphics.begin() + 64000),
                  std::vector<uint8_t>(open.video.dac.begin(), open.video.dac.begin() + 768)};
    ASSERT_TRUE(sources.count(name)) << name;
    // The source is decoded by its host name in the working directory, independently of the
    // converter.
    Source source = Decoded(ReadFile(sources[name]->name));
    collect::ScreenFit fit = collect::FitOnScreen(source.width, source.height);
    // A mean cell gap below 5 on the 0..255 scale allows for dithering and scaling but not for a
    // shifted or wrongly shaped picture.
    EXPECT_LT(MeanDifference(screen, source, fit), 5.0) << name;
    EXPECT_EQ(LitOutside(screen, fit), 0) << name;
    if (name == "SQUARE~C.PCX") {
      // The cropped square must fit as 240x200, the same shape as in the FitOnScreen cases.
      EXPECT_EQ(fit.width, 240);
      EXPECT_EQ(fit.height, 200);
    }
    ++checked;
  }
  // All twelve pictures of kFolder must have been opened and compared.
  EXPECT_EQ(checked, 12);
}

TEST_F(ConvertedFolder, TextPagesShowTheirText) {
  Run run = Collect({"--convert"});
  ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
  std::vector<std::string> records = Records();
  // The first line of each text file as it was written, with any leading spaces kept.
  std::map<std::string, std::string> first_lines = {
      {"NOTES.NFO", "  Release notes"}, {"FILE_ID.DIZ", "Disk one of two"}, {"ART.ASC", "+--+"},
      {"README.TXT", "Read me first"}};
  for (size_t i = 0; i < records.size(); ++i) {
    std::string name = NameOf(records[i]);
    if (!first_lines.count(name)) continue;
    std::string keys = "n,x";
    for (size_t k = 0; k < i; ++k) keys += ",DOWN";
    testing_support::ViewerRun open = testing_support::RunViewerWithKeys(keys + ",ENTER");
    EXPECT_EQ(open.report, "") << name;
    // Text pages open in mode 3, and the check below reads its 25 rows of 80 columns.
    EXPECT_EQ(open.video.mode, 3) << name;
    bool shown = false;
    // Searches rows 1 to 25, and stops at the first row that holds the line.
    for (int row = 1; row <= 25 && !shown; ++row) shown = open.Text(1, row, 80).find(first_lines[name]) != std::string::npos;
    EXPECT_TRUE(shown) << name;
    // Each page is erased once it is found, so the emptiness check at the end shows that all four
    // were opened.
    first_lines.erase(name);
  }
  EXPECT_TRUE(first_lines.empty());
}

TEST_F(ConvertedFolder, ConvertsOnlyWhenAskedAndNeverOverwrites) {
  Run check = Collect({"--dry-run"});
  // Without --convert the JPEG is skipped with a warning that names the option.
  EXPECT_NE(check.err.find("warning: skipped \"photo.jpg\": JPEG picture; --convert writes"), std::string::npos)
      << check.err;
  EXPECT_FALSE(fs::exists("PHOTO~C.PCX"));
  // An existing file under the copy's name must be left alone.
  dir.Write("PHOTO~C.PCX", "someone else's file");
  Run first = Collect({"--convert"});
  ASSERT_EQ(first.exit_code, collect::kExitOk) << first.err;
  EXPECT_EQ(ReadFile("PHOTO~C.PCX"), "someone else's file");
  // The copy then takes the next free name, with 2 after ~C.
  ASSERT_TRUE(fs::exists("PHOTO~C2.PCX"));
  // Again: the copies already there are the same, so nothing new is written.
  size_t files = std::distance(fs::directory_iterator("."), fs::directory_iterator());
  // With the same copies already present, --force writes nothing new; the file count taken before
  // must stay the same.
  Run again = Collect({"--convert", "--force"});
  ASSERT_EQ(again.exit_code, collect::kExitOk) << again.err;
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), static_cast<long>(files));
  // The foreign PHOTO~C.PCX does not hold a picture, so it is not listed and the count stays at
  // 16.
  EXPECT_EQ(Records().size(), 16u) << "someone else's file is no picture";
}

// ---- The same folder shown by `velmora FOLDER`, no catalogue written ----

class MadeFromFolder : public ConvertedFolder {
 protected:
  // OpenFolder changes the DOS side's current directory, which is reset so the next test starts
  // clean.
  void TearDown() override { pc::dos::ResetCurrentDirectory(); }

  // Opens the folder as the viewer does; the made catalogue's records.
  std::vector<std::string> OpenFolder() {
    std::string error, report;
    // host::OpenFolder builds the catalogue in memory, with no file written in the folder.
    EXPECT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
    std::vector<uint8_t> bytes;
    // The catalogue is read through the DOS view; 0 means the read succeeded.
    EXPECT_EQ(pc::dos::ReadWholeFile(collect::kCatalogueFile, bytes), 0);
    std::vector<std::string> records;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) records.push_back(line.substr(0, line.find('\r')));
    return records;
  }
  // The host name behind each DOS name, as the viewer aliases them.
  std::map<std::string, std::string> HostNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::map<std::string, std::string> host;
    // MakeDosNames gives each host name its DOS name; the map is inverted so a catalogue name
    // finds its file.
    for (const auto& [host_name, dos_name] : pc::dos::MakeDosNames(names)) host[dos_name] = host_name;
    return host;
  }
  static testing_support::ViewerRun OpenEntry(size_t index) {
    std::string keys = "n,x";
    // One DOWN per earlier record, then ENTER, opens record index, the same key sequence as the
    // tests above.
    for (size_t k = 0; k < index; ++k) keys += ",DOWN";
    return testing_support::RunViewerWithKeys(keys + ",ENTER");
  }
  static Screen OnScreen(const testing_support::ViewerRun& run) {
    // The first 64000 graphics bytes and 768 DAC levels are what mode 0x13 shows.
    return {std::vector<uint8_t>(run.video.graphics.begin(), run.video.graphics.begin() + 64000),
            std::vector<uint8_t>(run.video.dac.begin(), run.video.dac.begin() + 768)};
  }
};

TEST_F(MadeFromFolder, EveryPictureOpensConvertedAndTheBrokenOneIsLeftOut) {
  std::vector<std::string> records = OpenFolder();
  std::map<std::string, std::string> host = HostNames();
  std::map<char, int> types;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string name = NameOf(records[i]);
    // Types are counted for every record, pictures and pages alike, before anything is opened.
    ++types[records[i].back()];
    if (records[i].back() != 'P') continue;
    testing_support::ViewerRun open = OpenEntry(i);
    ASSERT_EQ(open.report, "") << name;
    ASSERT_EQ(open.video.mode, 0x13) << name;
    Screen screen = OnScreen(open);
    // The broken PNG fails the decoder's header read while listing, so no picture record may point
    // to it.
    EXPECT_NE(host[name], "broken.png") << "the decoder's header read leaves it out";
    // The source is read by its host name, decoded independently, and compared with the screen.
    Source source = Decoded(ReadFile(host[name]));
    collect::ScreenFit fit = collect::FitOnScreen(source.width, source.height);
    EXPECT_LT(MeanDifference(screen, source, fit), 5.0) << name;
    EXPECT_EQ(LitOutside(screen, fit), 0) << name;
  }
  // Twelve pictures (the broken one left out), four text pages; no file written.
  EXPECT_EQ(types, (std::map<char, int>{{'A', 4}, {'P', 12}}));
  // Opening the folder must write neither a catalogue nor a converted copy into it.
  EXPECT_FALSE(fs::exists("vlmview.dat"));
  EXPECT_FALSE(fs::exists("PHOTO~C.PCX"));
}

// velmora-web's copy: every file the list names holds what the viewer opens
// (GIF, PNG, JPEG and BMP as 320x200 PCX), the broken picture is said and
// left out, and the folder gets nothing.
TEST_F(MadeFromFolder, TheCopyForTheWebHoldsWhatTheViewerOpens) {
  // The folder's names are recorded first, so the final check can show that copying left the
  // folder unchanged.
  std::map<std::string, std::string> before = HostNames();
  testing_support::TempDir site;
  host::CopiedCollection copied;
  std::string error;
  // The collection is copied into a separate site folder, and the folder's own content is then
  // opened for comparison.
  ASSERT_TRUE(host::CopyCollection(dir.path().string(), site.path().string(), copied, error)) << error;
  std::vector<std::string> records = OpenFolder();
  // Both catalogue files are expected in the copy in addition to every file the catalogue lists.
  std::set<std::string> expected{"VLMVIEW.DAT", "VLMMODS.DAT"};
  for (const std::string& record : records) {
    std::string name = NameOf(record);
    expected.insert(name);
    std::vector<uint8_t> shown;
    ASSERT_EQ(pc::dos::ReadWholeFile(name, shown), 0) << name;
    std::string copy = ReadFile(site.path() / name);
    // Each copied file must hold exactly the bytes the DOS view reads for that name.
    EXPECT_EQ(copy, std::string(shown.begin(), shown.end())) << name;
    // Picture records must be screen pictures in the copy, even when the source is a JPEG, GIF,
    // PNG or BMP.
    EXPECT_TRUE(record.back() != 'P' || collect::IsScreenPicture(copy)) << name;
  }
  EXPECT_EQ(std::set<std::string>(copied.files.begin(), copied.files.end()), expected);
  // These non-PCX sources keep their own DOS names in the catalogue and the copy.
  EXPECT_TRUE(expected.count("PHOTO.JPG") && expected.count("MARBLES.GIF") && expected.count("TEST.PNG"));
  EXPECT_EQ(copied.left_out.size(), 1u);
  // Only broken.png is left out, and the message names it in quotes.
  EXPECT_NE(copied.left_out[0].find("\"broken.png\""), std::string::npos);
  EXPECT_EQ(HostNames(), before);
}

// Listing decodes nothing; the first opening converts, and that picture is
// kept for the rest of the run.
TEST_F(MadeFromFolder, APictureIsConvertedWhenFirstOpenedAndKept) {
  // The listing is made before photo.jpg is rewritten, so it cannot have converted the blue
  // version written below.
  std::vector<std::string> records = OpenFolder();
  auto at = std::find_if(records.begin(), records.end(), [](const std::string& r) { return NameOf(r) == "PHOTO.JPG"; });
  ASSERT_NE(at, records.end());
  size_t index = static_cast<size_t>(at - records.begin());
  // The photo becomes solid blue just before its first opening, which converts this version.
  dir.Write("photo.jpg", Encoded(Magick::Image(Magick::Geometry(64, 48), Magick::Color("blue")), "JPEG"));
  Screen first = OnScreen(OpenEntry(index));
  // Rewriting it red before the second opening tests whether the first conversion is kept.
  dir.Write("photo.jpg", Encoded(Magick::Image(Magick::Geometry(64, 48), Magick::Color("red")), "JPEG"));
  Screen again = OnScreen(OpenEntry(index));
  for (const Screen* screen : {&first, &again}) {
    std::array<int, 3> middle = screen->Rgb(160, 100);
    // Both openings must show blue in the middle of the screen, so the red version was never
    // converted.
    EXPECT_LT(middle[0], 16);
    EXPECT_GT(middle[2], 240);
  }
}

}  // namespace
