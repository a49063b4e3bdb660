// What a made collection shows of a folder's text files and names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "collect/collect_lib.h"
#include "host/core/collection.h"
#include "host/core/look_back.h"
#include "pc/dos_file.h"
#include "pc/dos_names.h"
#include "tests/support/sauce.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "tools/lib/demo_tunes.h"
#include "tools/lib/mod_writer.h"

namespace {

// A Linux text file, LF line ends and UTF-8, opened from the list: each line
// starts at the first column, and the umlauts are the page's own characters.
TEST(MadeCollection, ATextFileShowsItsLinesAsLines) {
  testing_support::TempDir dir;
  dir.Write("notes.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\nsecond line\nthird line\n");
  std::string error, report;
  ASSERT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
  testing_support::ViewerRun run = testing_support::RunViewerWithKeys("n,wait:100,SPACE,ENTER,wait:200");
  pc::dos::ResetCurrentDirectory();
  EXPECT_EQ(run.Text(1, 1, 14), "Gr\x81\xE1" "e aus K\x94ln");
  EXPECT_EQ(run.Text(1, 2, 11), "second line");
  EXPECT_EQ(run.Text(1, 3, 10), "third line");
}

}  // namespace

namespace {

// An .NFO is described by its first line with a letter (its first lines are
// often the group's logo); --verbose says which digit plays which module.
TEST(MadeCollection, DescribesAnNfoByItsTitleAndNamesEachModulesKey) {
  testing_support::TempDir dir;
  dir.Write("release.nfo", "\xDB\xDB\xDB\xDB\r\n  \xB0\xB1\xB2  \r\n   Velmora Art Pack 3\r\nmore\r\n");
  auto module = tools::EncodeMod(tools::VelmoraTune());
  dir.Write("Some Long Song.mod", std::string(module.begin(), module.end()));
  std::string error, report;
  ASSERT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
  pc::dos::ResetCurrentDirectory();
  collect::MadeCollection made = collect::MakeCollection(dir.path(), pc::dos::MakeDosNames({"release.nfo", "Some Long Song.mod"}));
  EXPECT_EQ(made.catalogue, testing_support::Record("RELEASE.NFO", "Velmora Art Pack 3", 'A') + "\r\n");
  EXPECT_NE(report.find("velmora: key 1: SOMELO~1.MOD \""), std::string::npos) << report;
}

}  // namespace

namespace {

// Real-style art: blinking red backgrounds, a lone LF (which keeps the column
// on a DOS console), a SAUCE record after the Ctrl-Z.
std::string Art(uint8_t flags) {
  return "\x1b[0;5;41m ice \x1b[0m\n|" "\x1a" + testing_support::Sauce("Bright Side", "inkwell", 1, 1, flags);
}

constexpr char kOpenFirst[] = "n,wait:100,SPACE,ENTER,wait:200";

// A made collection gives a piece whose SAUCE asks for non-blink mode the iCE
// sequence in front: it shows with bright backgrounds, under its SAUCE title,
// drawn as its bytes say; the next page starts with blink on again.
TEST(MadeCollection, SauceNonBlinkShowsBrightBackgrounds) {
  testing_support::TempDir dir;
  dir.Write("a_ice.ans", Art(0x01));
  dir.Write("b_plain.ans", Art(0x00));
  std::string error, report;
  ASSERT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
  collect::MadeCollection made = collect::MakeCollection(dir.path(), pc::dos::MakeDosNames({"a_ice.ans", "b_plain.ans"}));
  EXPECT_EQ(made.catalogue, testing_support::Record("A_ICE.ANS", "Bright Side / inkwell", 'A') + "\r\n" +
                                testing_support::Record("B_PLAIN.ANS", "Bright Side / inkwell", 'A') + "\r\n");

  testing_support::ViewerRun ice = testing_support::RunViewerWithKeys(kOpenFirst);
  EXPECT_FALSE(ice.video.blink);
  EXPECT_EQ(ice.Text(1, 1, 5), " ice ");
  EXPECT_EQ(ice.Attr(1, 1), 0xC7);
  EXPECT_EQ(ice.Char(6, 2), '|');  // the lone LF kept its column: the bytes are the artist's

  testing_support::ViewerRun next = testing_support::RunViewerWithKeys(std::string(kOpenFirst) + ",SPACE,DOWN,ENTER,wait:200");
  pc::dos::ResetCurrentDirectory();
  EXPECT_TRUE(next.video.blink);
  EXPECT_EQ(next.Attr(1, 1), 0xC7);  // the same art, blinking
}

// A catalogue the author wrote shows its pages byte for byte: no sequence added.
TEST(MadeCollection, AnAuthorsCatalogueGetsNoSequence) {
  testing_support::TempDir dir;
  dir.Write("a_ice.ans", Art(0x01));
  dir.Write("vlmview.dat", testing_support::Record("A_ICE.ANS", "mine", 'A') + "\r\n");
  std::string error, report;
  ASSERT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
  testing_support::ViewerRun run = testing_support::RunViewerWithKeys(kOpenFirst);
  pc::dos::ResetCurrentDirectory();
  EXPECT_EQ(run.Text(1, 1, 5), " ice ");
  EXPECT_TRUE(run.video.blink);
}

}  // namespace

namespace {

// A page of 59 lines: after it is drawn, Shift+PgUp looks back at its top
// without the program seeing a key, and the keys it reads stay the same.
TEST(MadeCollection, ATallPageCanBeLookedBackThrough) {
  testing_support::TempDir dir;
  std::string page;
  for (int i = 1; i <= 59; ++i) page += "row " + std::to_string(i) + (i < 59 ? "\r\n" : "");
  dir.Write("tall.ans", page);
  std::string error, report;
  ASSERT_TRUE(host::OpenFolder(dir.path().string(), error, report)) << error;
  const std::string screen = (dir.path() / "screen.txt").string();
  auto run = [&](const std::string& keys) {
    std::string parse_error;
    auto tokens = host::ParseKeyScript(keys, parse_error);
    EXPECT_TRUE(tokens.has_value()) << parse_error;
    host::HeadlessHost headless(tokens.value_or(std::vector<host::KeyToken>{}), screen);
    EXPECT_EQ(host::RunProgram(headless).exit_code, 0);
    return pc::Video();
  };
  auto read_screen = [&] {
    std::ifstream in(screen, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  run("n,wait:100,SPACE,ENTER,wait:200,SPGUP,SPGUP,SPGUP,dump");
  std::string top = read_screen();
  EXPECT_EQ(top.substr(0, 6), "row 1 ");
  EXPECT_NE(top.find("\nrow 25 "), std::string::npos);
  EXPECT_EQ(top.substr(top.size() - 17), "\nline 1-25 of 59\n");
  run("n,wait:100,SPACE,ENTER,wait:200,SPGUP,SPGUP,SPGUP,SPGDN,dump");
  EXPECT_NE(read_screen().find("line 13-37 of 59\n"), std::string::npos);
  run("n,wait:100,SPACE,ENTER,wait:200,dump");
  std::string live = read_screen();
  EXPECT_EQ(live.substr(0, 7), "row 35 ");
  EXPECT_EQ(live.find(" of 59"), std::string::npos);

  // Another key returns to the list; the same script without the looks ends
  // on the same screen.
  pc::VideoState looked = run("n,wait:100,SPACE,ENTER,wait:200,SPGUP,SPGUP,dump,SPGDN,DOWN,wait:100,dump");
  EXPECT_EQ(read_screen().find(" of 59"), std::string::npos);
  pc::VideoState plain = run("n,wait:100,SPACE,ENTER,wait:200,DOWN,wait:100");
  pc::dos::ResetCurrentDirectory();
  EXPECT_EQ(looked.color_text, plain.color_text);
  EXPECT_NE(looked.color_text[0], 'r');  // the list, not the page
}

}  // namespace

namespace {

// VELMORA_TALL: unset is today's live screen; only the two words are taken.
TEST(TallSetting, ScrollOrWhole) {
  const struct {
    const char* value;
    bool ok;
    host::Tall tall;
  } cases[] = {
      {nullptr, true, host::Tall::kScroll}, {"scroll", true, host::Tall::kScroll}, {"whole", true, host::Tall::kWhole},
      {"", false, {}}, {"Whole", false, {}}, {"whole ", false, {}}, {"1", false, {}},
  };
  for (const auto& c : cases) {
    host::Tall tall = c.value ? host::Tall::kScroll : host::Tall::kWhole;
    std::string error;
    EXPECT_EQ(host::ParseTall(c.value, tall, error), c.ok) << (c.value ? c.value : "(unset)");
    if (c.ok) EXPECT_EQ(tall, c.tall) << c.value;
    else EXPECT_NE(error.find("VELMORA_TALL: '" + std::string(c.value) + "'"), std::string::npos) << error;
  }
}

}  // namespace
