// The terminal front end in a pseudo-terminal, as a user's terminal sees it:
// the colour codes of each depth, the size message and its end, and real
// pixels for a picture where the terminal speaks sixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "tests/support/ppm.h"
#include "tests/support/pty_viewer.h"
#include "tests/support/sgr.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "tools/lib/demo_pictures.h"

namespace {

using testing_support::PtyViewer;
using testing_support::SgrParameters;
using testing_support::TempDir;

// The text the output shows, without its control sequences.
std::string PlainText(const std::string& out) {
  static const std::regex control("\x1b\\[[0-9;?]*[ -/]*[@-~]");
  return std::regex_replace(out, control, "");
}

bool Contains(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

// From the device menu on the screen to the list: no sound, past the logo. The
// screens blink, so each key follows a moment after its screen.
void ToTheList(PtyViewer& viewer) {
  viewer.ReadFor(0.3);
  viewer.Type("n");
  viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "four channel mod player"); });
  viewer.ReadFor(0.3);
  viewer.Type(" ");
  viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "PLASMA.PCX"); });
  viewer.ReadFor(0.3);
}

// A collection of one picture, the demo's plasma.
class TerminalFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    auto pcx = formats::pcx::EncodePcx(picture_);
    dir_.Write("PLASMA.PCX", std::string(pcx.begin(), pcx.end()));
    dir_.Write("vlmview.dat", testing_support::Record("PLASMA.PCX", "a picture", 'P') + "\r\n");
    dir_.Write("VLMMODS.DAT", "NONE.MOD\r\n");
  }

  TempDir dir_;
  formats::pcx::Picture picture_ = tools::PlasmaPicture();
};

TEST_F(TerminalFrontEnd, EachColourDepthHasItsOwnCodes) {
  struct Case {
    const char* term;
    const char* colorterm;
    std::set<int> allowed;  // every SGR parameter is one of these (beyond the colour numbers)
    const char* must;       // and the output holds this
  };
  std::set<int> sixteen = {0, 1, 22, 5, 25};
  for (int i = 30; i <= 37; ++i) sixteen.insert({i, i + 10});
  std::set<int> bright = sixteen;
  for (int i = 90; i <= 97; ++i) bright.insert({i, i + 10});
  const Case cases[] = {
      {"linux", "", sixteen, "\x1b[1;3"},
      {"xterm", "", bright, "\x1b[9"},
      {"xterm-256color", "", {}, ";5;"},
      {"xterm-256color", "truecolor", {}, ";2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.colorterm);
    PtyViewer viewer({{"TERM", c.term}, {"COLORTERM", c.colorterm}}, 80, 25);
    ASSERT_TRUE(viewer.started());
    std::string out = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
    out += viewer.ReadFor(0.3);
    ASSERT_TRUE(Contains(PlainText(out), "Sound Device"));
    EXPECT_TRUE(Contains(out, c.must));
    auto codes = SgrParameters(out);
    if (!c.allowed.empty()) {
      for (int code : codes) EXPECT_TRUE(c.allowed.count(code)) << code;
    }
    bool direct = Contains(out, "38;2;") || Contains(out, "48;2;");
    bool indexed = Contains(out, "38;5;") || Contains(out, "48;5;");
    EXPECT_EQ(direct, std::string(c.colorterm) == "truecolor");
    EXPECT_EQ(indexed, std::string(c.term) == "xterm-256color" && std::string(c.colorterm).empty());
  }
}

TEST_F(TerminalFrontEnd, ATooSmallTerminalSaysSoAndComesBackWhenLargeEnough) {
  PtyViewer viewer({{"TERM", "xterm-256color"}, {"VELMORA_GRAPHICS", "halfblocks"}}, 80, 23);
  ASSERT_TRUE(viewer.started());
  std::string out = viewer.ReadUntil([](const std::string& s) { return Contains(s, "(it is 80x23 now)"); });
  EXPECT_TRUE(Contains(out, "\x1b[8;25;80t")) << "the terminal was not asked to grow";
  ASSERT_TRUE(Contains(out, "Make the terminal at least 80x25")) << PlainText(out);
  EXPECT_FALSE(Contains(PlainText(out), "Sound Device"));

  // Keys still reach the program: N for no sound, and the logo follows.
  out = viewer.ReadFor(0.5);
  viewer.Type("n");
  out += viewer.ReadFor(1.0);
  EXPECT_FALSE(Contains(PlainText(out), "four channel mod player"));

  viewer.Resize(80, 25);
  out = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "four channel mod player"); });
  EXPECT_TRUE(Contains(out, "\x1b[2J"));
  EXPECT_TRUE(Contains(PlainText(out), "a scene viewer with a four channel mod player")) << PlainText(out);

  viewer.Resize(70, 25);
  out = viewer.ReadUntil([](const std::string& s) { return Contains(s, "(it is 70x25 now)"); });
  EXPECT_TRUE(Contains(out, "(it is 70x25 now)"));
}

// At 80x24 the terminal is asked for 80x25; until it grows, the screen shows
// without its last row, marked.
TEST_F(TerminalFrontEnd, EightyByTwentyFourShowsTheScreenOneRowShort) {
  PtyViewer viewer({{"TERM", "xterm-256color"}, {"VELMORA_GRAPHICS", "halfblocks"}}, 80, 24);
  ASSERT_TRUE(viewer.started());
  std::string out = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "1 row hidden"); });
  EXPECT_TRUE(Contains(out, "\x1b[8;25;80t"));
  EXPECT_TRUE(Contains(PlainText(out), "Sound Device")) << PlainText(out);
  EXPECT_FALSE(Contains(PlainText(out), "Make the terminal"));
  viewer.Resize(80, 25);
  out = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
  EXPECT_TRUE(Contains(PlainText(out), "Sound Device"));
  EXPECT_FALSE(Contains(PlainText(out), "row hidden"));
}

// LC_ALL=C: the screen reaches the terminal in ASCII and line drawing only.
TEST_F(TerminalFrontEnd, ANonUtf8LocaleGetsAsciiAndLineDrawing) {
  PtyViewer viewer({{"TERM", "xterm-256color"}, {"LC_ALL", "C"}, {"VELMORA_GRAPHICS", "halfblocks"}}, 80, 25);
  ASSERT_TRUE(viewer.started());
  std::string out = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
  out += viewer.ReadFor(0.5);
  ASSERT_TRUE(Contains(PlainText(out), "Sound Device"));
  size_t high = 0;
  for (char c : out) high += static_cast<unsigned char>(c) >= 0x80;
  EXPECT_EQ(high, 0u) << "bytes above 127 on a terminal that is not in UTF-8";
  EXPECT_TRUE(Contains(out, "\x1b(0")) << "no line drawing";
}

// Decodes the last sixel image of `out` with libsixel's sixel2png and netpbm.
testing_support::Ppm DecodeLastSixel(const std::string& out, const TempDir& dir) {
  size_t start = out.rfind("\x1bP");
  size_t end = start == std::string::npos ? start : out.find("\x1b\\", start);
  if (end == std::string::npos) return {};
  dir.Write("shown.six", out.substr(start, end + 2 - start));
  std::string command = "sixel2png -i '" + (dir.path() / "shown.six").string() + "' -o '" +
                        (dir.path() / "shown.png").string() + "' && pngtopnm '" + (dir.path() / "shown.png").string() +
                        "' > '" + (dir.path() / "shown.ppm").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return testing_support::ReadPpm(dir.path() / "shown.ppm");
}

TEST_F(TerminalFrontEnd, APictureOpensAsASixelImageOfItsPixels) {
  if (std::system("command -v sixel2png >/dev/null && command -v pngtopnm >/dev/null") != 0) {
    GTEST_SKIP() << "sixel2png (libsixel-bin) or pngtopnm (netpbm) is missing: run scripts/install-deps.sh";
  }
  // 8x16-pixel cells: 640x384 pixels above the last row.
  PtyViewer viewer({{"TERM", "xterm"}, {"VELMORA_GRAPHICS", "sixel"}}, 80, 25, 640, 400);
  ASSERT_TRUE(viewer.started());
  viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
  ToTheList(viewer);
  viewer.Type("\r");  // the picture
  std::string out = viewer.ReadUntil([](const std::string& s) { return Contains(s, "\x1bP"); });
  out += viewer.ReadUntilQuiet(500);
  ASSERT_TRUE(Contains(out, "\x1bP")) << "no sixel image";

  // 4:3 as large as fits, centred: 512x384 from column 9 of the top row.
  EXPECT_TRUE(Contains(out, "\x1b[1;9H\x1bP"));
  auto shown = DecodeLastSixel(out, dir_);
  ASSERT_EQ(shown.width, 512);
  ASSERT_EQ(shown.height, 384);
  // The sixel palette's quantising and its percentages leave colours a little off.
  EXPECT_GT(testing_support::ShareOfMatchingPixels(shown, 0, 0, 512, 384, picture_, 16), 0.98);

  // While it does not change it is not sent again.
  EXPECT_FALSE(Contains(viewer.ReadFor(1.0), "\x1bP"));
}

// A terminal whose size ioctl gives no pixels is asked for its cell size; a
// sixel picture then fills its room. Without an answer, symbols.
TEST_F(TerminalFrontEnd, TheCellSizeComesFromTheTerminalWhereTheIoctlHasNoPixels) {
  struct Case {
    const char* what;
    const char* answer;
    bool sixel;
  };
  const Case cases[] = {
      {"CSI 16 t", "\x1b[6;16;8t\x1b[4;400;640t\x1b[?62;4c", true},
      {"CSI 14 t alone", "\x1b[4;400;640t\x1b[?62;4c", true},
      {"no answer", "\x1b[?62;4c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyViewer viewer({{"TERM", "xterm"}, {"VELMORA_GRAPHICS", "sixel"}}, 80, 25);
    ASSERT_TRUE(viewer.started());
    std::string asked = viewer.ReadUntil([](const std::string& s) { return Contains(s, "\x1b[c"); });
    ASSERT_TRUE(Contains(asked, "\x1b[16t\x1b[14t\x1b[c")) << testing::PrintToString(asked);
    viewer.Type(c.answer);
    viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
    ToTheList(viewer);
    viewer.Type("\r");
    std::string out = viewer.ReadUntilQuiet(700);
    // 8x16 cells: 512x384 pixels from column 9 of the top row.
    EXPECT_EQ(Contains(out, "\x1b[1;9H\x1bP0;1;0q\"1;1;512;384"), c.sixel) << testing::PrintToString(out.substr(0, 120));
    EXPECT_EQ(Contains(out, "\x1bP"), c.sixel);
    if (!c.sixel) {
      EXPECT_TRUE(Contains(out, "\xe2\x96")) << "no symbol art";
    }
  }
}

// A paste holding `s` on the list is no key: the shell does not open (and the
// same key typed does open it).
TEST_F(TerminalFrontEnd, APasteIsNeverTheViewersKeys) {
  PtyViewer viewer({{"TERM", "xterm-256color"}, {"VELMORA_GRAPHICS", "halfblocks"}}, 80, 25);
  ASSERT_TRUE(viewer.started());
  std::string start = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
  EXPECT_TRUE(Contains(start, "\x1b[?2004h")) << "pastes are not marked";
  ToTheList(viewer);
  viewer.Type("\x1b[200~s\x1b[201~");
  std::string pasted = PlainText(viewer.ReadFor(1.5));
  EXPECT_FALSE(Contains(pasted, "EXIT") || Contains(pasted, "stop the MOD")) << pasted;
  viewer.Type("s");
  std::string typed = PlainText(viewer.ReadUntil([](const std::string& s) {
    return Contains(PlainText(s), "EXIT") || Contains(PlainText(s), "stop the MOD");
  }));
  EXPECT_TRUE(Contains(typed, "EXIT") || Contains(typed, "stop the MOD")) << typed;
}

}  // namespace

namespace {

// The start-up questions about pictures: a multiplexer, named by its
// environment or by its answer, hears no graphics query (tmux would show it as
// the pane's title); keys typed before the answers are kept, and an answer
// that comes late is no key (its ESC would quit).
TEST_F(TerminalFrontEnd, TheStartUpQuestionsKeepKeysAndTakeNoAnswerForOne) {
  struct Case {
    const char* what;
    const char* tmux_variable;
    const char* first_answer;
    bool kitty_query;
  };
  const Case cases[] = {
      {"in tmux", "/tmp/tmux-0/default,1,0", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2c", false},
      {"in tmux without TMUX", "", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2c", false},
      {"in screen without STY", "", "\x1b[>83;40800;0c\x1b[?1;2c", false},
      {"in a plain terminal", "", "\x1bP>|XTerm(388)\x1b\\\x1b[>41;388;0c\x1b[?62;22c", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyViewer viewer({{"TERM", "xterm-256color"}, {"TMUX", c.tmux_variable}}, 80, 25);
    ASSERT_TRUE(viewer.started());
    std::string asked = viewer.ReadUntil([](const std::string& s) { return Contains(s, "\x1b[c"); });
    ASSERT_TRUE(Contains(asked, "\x1b[>q\x1b[>c\x1b[c")) << testing::PrintToString(asked);
    EXPECT_FALSE(Contains(asked, "\x1b_G")) << "a graphics query before the answer";
    viewer.Type("n");  // no sound, typed before the terminal answers
    viewer.Type(c.first_answer);
    std::string then = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device") || Contains(s, "\x1b_G"); });
    EXPECT_EQ(Contains(then, "\x1b_G"), c.kitty_query) << testing::PrintToString(then.substr(0, 200));
    if (c.kitty_query) viewer.Type("\x1b_Gi=31;EINVAL\x1b\\\x1b[?62;22c");
    // The menu and the logo after it may come in one read.
    std::string logo = Contains(PlainText(then), "four channel mod player")
                           ? then
                           : then + viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "four channel mod player"); });
    ASSERT_TRUE(Contains(PlainText(logo), "four channel mod player")) << "the n typed early chose no sound";
    if (!c.kitty_query) {
      EXPECT_FALSE(Contains(logo, "\x1b_G"));
    }
    viewer.ReadFor(0.3);
    viewer.Type(" ");
    viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "PLASMA.PCX"); });
    viewer.Type("\x1b_Gi=31;OK\x1b\\");  // late
    std::string after = viewer.ReadFor(1.0);
    EXPECT_FALSE(Contains(after, "\x1b[?1049l")) << "the viewer quit";
  }
}

// A page taller than the screen: Shift+PgUp, Ctrl+PgUp (which xterm passes
// on) or the mouse wheel shows its top with the position mark, and the next
// key goes to the program, which returns to the list. Mouse reports are on
// only while the page waits.
TEST(TerminalLookBack, EachLookBackKeyShowsTheTopOfATallPage) {
  TempDir dir;
  std::string page;
  for (int i = 1; i <= 59; ++i) page += "row " + std::to_string(i) + (i < 59 ? "\r\n" : "");
  dir.Write("TALL.ANS", page);
  dir.Write("vlmview.dat", testing_support::Record("TALL.ANS", "a tall page", 'A') + "\r\n");
  dir.Write("VLMMODS.DAT", "NONE.MOD\r\n");
  const std::pair<const char*, const char*> looks[] = {
      {"Shift+PgUp", "\x1b[5;2~"}, {"Ctrl+PgUp", "\x1b[5;5~"}, {"the wheel", "\x1b[<64;40;12M"}};
  for (const auto& [what, look] : looks) {
    SCOPED_TRACE(what);
    PtyViewer viewer({{"TERM", "xterm-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, 80, 25);
    ASSERT_TRUE(viewer.started());
    viewer.ReadUntil([](const std::string& s) { return Contains(s, "\x1b[c"); });
    viewer.Type("n\x1b[?62;22c");
    std::string before = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "four channel mod player"); });
    before += viewer.ReadFor(0.3);
    viewer.Type(" ");
    before += viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "TALL.ANS"); });
    EXPECT_FALSE(Contains(before, "\x1b[?1000h")) << "mouse reports without a history";
    viewer.Type("\r");
    std::string drawn = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "row 59"); });
    ASSERT_TRUE(Contains(PlainText(drawn), "row 59"));
    drawn += viewer.ReadFor(0.3);
    EXPECT_TRUE(Contains(drawn, "\x1b[?1000h\x1b[?1006h")) << "no mouse reports for the wheel";
    viewer.Type(std::string(look) + look + look);
    std::string looked = viewer.ReadUntil([](const std::string& s) { return Contains(s, "of 59"); });
    EXPECT_TRUE(Contains(PlainText(looked), "line 1-25 of 59")) << PlainText(looked);
    // Only the cells that differ are sent: "row 35" on the first row becomes "row 1".
    EXPECT_TRUE(std::regex_search(looked, std::regex("\x1b\\[1;5H1[^0-9]"))) << testing::PrintToString(looked.substr(0, 200));
    EXPECT_FALSE(Contains(PlainText(looked), "TALL.ANS")) << "the page took the look as its key";
    viewer.Type("x");
    std::string back = viewer.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "TALL.ANS"); });
    EXPECT_TRUE(Contains(PlainText(back), "TALL.ANS")) << PlainText(back);
    back += viewer.ReadFor(0.3);
    EXPECT_TRUE(Contains(back, "\x1b[?1006l\x1b[?1000l")) << "mouse reports left on";
  }
}

}  // namespace
