/*
 * Draws ANSI pages through display::ShowAnsiPage on the emulated machine and checks the text
 * screen, the virtual clock and the key queue afterwards. A virtual-time listener fires on every
 * clock step, and RecordDelay keeps only the 3,000 µs steps of the default 3 ms delay, storing how
 * many cells were drawn at that moment. The list therefore shows both how many delays ran and what
 * was on screen at each one. A run ends either at a key read once host.keys is empty, which is not
 * an error, or with a run-time error whose code and report the fixture captures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/pages.h"
#include "page_test_support.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"

namespace {

// The number of cells that are not blank, at each delay of a page.
std::vector<int> drawn_at_delay;

// Counts non-blank characters on the 80×25 colour text screen; each cell is a character byte
// followed by an attribute byte, so characters sit at even offsets.
int DrawnCells() {
  int n = 0;
  for (int i = 0; i < 2000; ++i) n += pc::Video().color_text[i * 2] != ' ';
  return n;
}

void RecordDelay(uint64_t from_us, uint64_t to_us) {
  // Only steps of exactly 3,000 µs count, so a zero delay records nothing and other clock steps
  // are ignored.
  if (to_us - from_us == 3000) drawn_at_delay.push_back(DrawnCells());
}

class AnsiPageTest : public page_test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // drawn_at_delay lives at namespace scope, so it must be cleared before the listener is
    // installed or the previous test's counts remain.
    drawn_at_delay.clear();
    pc::SetVirtualTimeListener(RecordDelay);
  }
  void Show(const std::string& name, int delay_ms = 3) {
    RunPage([&] { display::ShowAnsiPage(name, delay_ms); });
  }
  testing_support::TempDir dir;
};

TEST_F(AnsiPageTest, StopsAtTheFirstCtrlZWithADelayBeforeEachCharacter) {
  dir.Write("PAGE.ANS", std::string("AB\x1a" "CD\r\n", 7));
  host.keys = {{' '}};
  // The name is padded with trailing spaces and the file must still be found.
  Show("PAGE.ANS    ");
  EXPECT_FALSE(ended);
  // Delays ran only before A and before B, with 0 and then 1 cells drawn; nothing after the Ctrl-Z
  // reaches the screen.
  EXPECT_EQ(drawn_at_delay, (std::vector<int>{0, 1}));
  EXPECT_EQ(CharAt(1, 1), 'A');
  EXPECT_EQ(CharAt(2, 1), 'B');
  EXPECT_EQ(CharAt(3, 1), ' ');
  EXPECT_EQ(DrawnCells(), 2);
  EXPECT_EQ(host.waits.size(), 1u);  // a complete drawing waits for the user
}

TEST_F(AnsiPageTest, AnEmptyPageWritesOnlyTheEndMarker) {
  dir.Write("EMPTY.ANS", "");
  host.keys = {{' '}};
  Show("EMPTY.ANS");
  // Even with no bytes one delay runs, with nothing drawn.
  EXPECT_EQ(drawn_at_delay, (std::vector<int>{0}));
  EXPECT_EQ(DrawnCells(), 0);
}

TEST_F(AnsiPageTest, SequencesAndLineEndsReachTheDriverUnchanged) {
  const std::string page = "\x1b[1;32mA\r\nB\x1b[3;5HC\x1b[0m\nD";
  dir.Write("SEQ.ANS", page);
  host.keys = {{' '}};
  Show("SEQ.ANS");
  // Each of the 24 bytes, escape and line-end bytes included, costs one delay, so the clock
  // reaches at least 72,000 µs.
  EXPECT_EQ(drawn_at_delay.size(), page.size());
  EXPECT_GE(pc::NowMicros(), page.size() * 3000);
  EXPECT_EQ(CharAt(1, 1), 'A');
  // The bold green sequence gives attribute 0x0A; the reset before D gives 0x07, which also stays
  // the console attribute afterwards.
  EXPECT_EQ(AttrAt(1, 1), 0x0A);
  EXPECT_EQ(CharAt(1, 2), 'B');  // no line end added after the CR LF
  // ESC[3;5H puts C at row 3, column 5, leaving the cursor in column 6, where D lands one row
  // lower.
  EXPECT_EQ(CharAt(5, 3), 'C');
  EXPECT_EQ(CharAt(6, 4), 'D');  // a lone LF keeps the column
  EXPECT_EQ(AttrAt(6, 4), 0x07);
  EXPECT_EQ(pc::con::TextAttr(), 0x07);
}

TEST_F(AnsiPageTest, AKeyStopsTheDrawingAfterTheCurrentCharacterAndIsConsumed) {
  dir.Write("LONG.ANS", "ABCDEFGHIJ");
  // The key is pushed at the third key-pressed poll with no delay, and exactly three cells end up
  // drawn.
  host.keys_at_poll = {{3, {'q'}}};
  Show("LONG.ANS", 0);
  EXPECT_FALSE(ended);
  EXPECT_EQ(DrawnCells(), 3);
  // No blocking read happens, and the key is taken from the queue rather than left behind.
  EXPECT_TRUE(host.waits.empty());
  EXPECT_FALSE(pc::KeyQueued());
}

TEST_F(AnsiPageTest, WithoutADelayNoTimePasses) {
  dir.Write("FAST.ANS", "ABC");
  host.keys = {{' '}};
  Show("FAST.ANS", 0);
  EXPECT_EQ(DrawnCells(), 3);
  EXPECT_EQ(pc::NowMicros(), 0u);
}

TEST_F(AnsiPageTest, AMissingPageIsARunTimeError) {
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"NOPE.ANS", 2}, {"NODIR\\PAGE.ANS", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture only ever sets ended, so each case resets it.
    ended = false;
    Show(c.name);
    ASSERT_TRUE(ended);
    EXPECT_EQ(exit_code, c.error);
    EXPECT_EQ(exit_report.substr(0, 18), "Runtime error 00" + std::to_string(c.error) + " ");
  }
}

std::filesystem::path CorpusDir() { return testing_support::CorpusPath("ans"); }

TEST_F(AnsiPageTest, RealArtWithSauceRecordsDraws) {
  VELMORA_NEED_CORPUS("ans");
  for (const char* file : {"ANSINUL.ANS", "BF-TUTOR.ANS", "retrotxt.ans", "k1-bombq.ans"}) {
    SCOPED_TRACE(file);
    // Each file starts on a reset machine so cells left by the previous file don't count.
    pc::ResetMachine();
    std::filesystem::copy_file(CorpusDir() / file, dir.path() / file);
    host.keys = {{' '}};
    Show(file, 0);
    ASSERT_FALSE(ended) << exit_report;
    std::string screen;
    for (int i = 0; i < 2000; ++i) screen += static_cast<char>(pc::Video().color_text[i * 2]);
    // The screen holds no SAUCE text and no raw ESC byte, so drawing stopped before the trailing
    // record and sequences were acted on rather than printed.
    EXPECT_EQ(screen.find("SAUCE"), std::string::npos);
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    EXPECT_GT(DrawnCells(), 200);
  }
}

}  // namespace
