// What a frame says changed: the rows writers marked and that really differ,
// the DAC, the cursor; nothing when nothing was written. And the character
// generator's font, width and rows: what a load takes, what a mode set puts back.
#include <gtest/gtest.h>

#include <memory>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/frame.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video.h"

namespace {

class FrameChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    pc::PublishFrame(true);
    painted_ = pc::LatestFrameNumber();
  }

  // Publishes, and returns what changed since the frame taken last.
  pc::FrameChanges Next() {
    pc::PublishFrame(true);
    pc::FrameChanges changes;
    painted_ = pc::LatestFrame(frame_, painted_, changes);
    return changes;
  }

  uint64_t painted_ = 0;
  pc::VideoState frame_;
};

TEST_F(FrameChangesTest, TheFirstFrameIsAllOfIt) {
  pc::FrameChanges changes;
  pc::LatestFrame(frame_, 0, changes);
  EXPECT_TRUE(changes.all);
  EXPECT_EQ(painted_, 1u);
}

TEST_F(FrameChangesTest, NothingWrittenIsNoNewFrame) {
  pc::FrameChanges changes = Next();
  EXPECT_FALSE(changes.Any());
  EXPECT_EQ(pc::LatestFrameNumber(), 1u);
  EXPECT_FALSE(pc::Marks().Any());
}

TEST_F(FrameChangesTest, AWrittenCellIsItsRowOnly) {
  pc::con::GotoXY(5, 8);  // row 7 (0-based)
  Next();
  pc::con::WriteGlyphs("x");
  pc::FrameChanges changes = Next();
  EXPECT_EQ(changes.text_rows, 1u << 7);
  EXPECT_TRUE(changes.cursor);  // the cursor moved on by one
  EXPECT_FALSE(changes.all);
  EXPECT_FALSE(changes.dac);
  EXPECT_EQ(frame_.color_text[(7 * 80 + 4) * 2], 'x');
}

TEST_F(FrameChangesTest, TheSameBytesWrittenAgainAreNoChange) {
  pc::con::GotoXY(1, 3);
  pc::con::WriteGlyphs("abc");
  pc::con::GotoXY(1, 3);
  Next();
  pc::con::WriteGlyphs("abc");
  pc::con::GotoXY(1, 3);
  pc::FrameChanges changes = Next();
  EXPECT_FALSE(changes.Any());
}

TEST_F(FrameChangesTest, WritesThroughTextMemoryAreFoundRowByRow) {
  // Whoever takes the text memory may write anywhere: publishing compares the
  // page and reports just the rows that differ.
  uint8_t* text = pc::TextMemory(pc::kColorTextSegment);
  text[(3 * 80 + 10) * 2] = 'A';
  text[(20 * 80 + 79) * 2 + 1] = 0x1E;
  pc::FrameChanges changes = Next();
  EXPECT_EQ(changes.text_rows, (1u << 3) | (1u << 20));
  EXPECT_FALSE(changes.cursor);
}

TEST_F(FrameChangesTest, ChangesAddUpOverFramesNotTaken) {
  pc::TextMemory(pc::kColorTextSegment)[(2 * 80) * 2] = 'A';
  pc::PublishFrame(true);
  pc::TextMemory(pc::kColorTextSegment)[(9 * 80) * 2] = 'B';
  pc::FrameChanges changes = Next();
  EXPECT_EQ(changes.text_rows, (1u << 2) | (1u << 9));
}

TEST_F(FrameChangesTest, TheOtherTextPageIsNoChangeOfTheShownOne) {
  pc::TextMemory(pc::kMonoTextSegment)[0] = 'M';
  pc::FrameChanges changes = Next();
  EXPECT_EQ(changes.text_rows, 0u);
  EXPECT_EQ(frame_.mono_text[0], 'M');  // still in the frame for a mode 7 switch
}

TEST_F(FrameChangesTest, ScrollingMarksTheWindowsRows) {
  pc::con::Window(1, 5, 80, 10);
  pc::con::GotoXY(1, 6);
  pc::con::Write("line");
  Next();
  pc::con::GotoXY(1, 6);
  for (int i = 0; i < 5; ++i) pc::con::WriteLn("");  // down to row 10, then one scroll: "line" to row 5
  pc::FrameChanges changes = Next();
  EXPECT_EQ(changes.text_rows & ~(((1u << 6) - 1) << 4), 0u);  // rows 5..10 only
  EXPECT_NE(changes.text_rows & (1u << 4), 0u);
}

TEST_F(FrameChangesTest, APaletteWriteIsReported) {
  pc::PortOut(pc::kDacWriteIndexPort, 7);
  for (uint8_t v : {1, 2, 3}) pc::PortOut(pc::kDacDataPort, v);
  pc::FrameChanges changes = Next();
  EXPECT_TRUE(changes.dac);
  EXPECT_EQ(changes.text_rows, 0u);
  // The same values again: no change.
  pc::PortOut(pc::kDacWriteIndexPort, 7);
  for (uint8_t v : {1, 2, 3}) pc::PortOut(pc::kDacDataPort, v);
  EXPECT_FALSE(Next().Any());
}

TEST_F(FrameChangesTest, CursorShapeAndPositionAreReported) {
  pc::BiosSetCursorShape(0x20, 0);
  EXPECT_TRUE(Next().cursor);
  pc::BiosSetCursorPosition(40, 12);
  pc::FrameChanges changes = Next();
  EXPECT_TRUE(changes.cursor);
  EXPECT_EQ(changes.text_rows, 0u);
}

// The blink bit changes how every cell with bit 7 shows: all of it is redrawn.
TEST_F(FrameChangesTest, TheBlinkBitIsAChangeOfEverything) {
  pc::BiosSetBlink(false);
  pc::FrameChanges changes = Next();
  EXPECT_TRUE(changes.all);
  EXPECT_FALSE(frame_.blink);
  EXPECT_FALSE(Next().Any());
  pc::BiosSetBlink(true);
  EXPECT_TRUE(Next().all);
  EXPECT_TRUE(frame_.blink);
}

TEST_F(FrameChangesTest, GraphicsRowsAndModeChanges) {
  pc::BiosSetVideoMode(0x13);
  EXPECT_TRUE(Next().all);
  uint8_t* pixels = pc::GraphicsMemory();
  pixels[150 * 320 + 3] = 9;
  pc::FrameChanges changes = Next();
  EXPECT_FALSE(changes.all);
  for (int y = 0; y < 200; ++y) EXPECT_EQ(changes.GraphicsRow(y), y == 150) << y;
  pc::BiosSetVideoMode(3);
  EXPECT_TRUE(Next().all);
}

TEST_F(FrameChangesTest, AFrontEndThatSkippedFramesOrCameFromAnEarlierRunRedrawsAll) {
  pc::FrameChanges changes;
  pc::LatestFrame(frame_, 0, changes);
  EXPECT_TRUE(changes.all);
  pc::LatestFrame(frame_, ~uint64_t{0}, changes);
  EXPECT_TRUE(changes.all);
}

TEST_F(FrameChangesTest, TheCheckFindsWritesNobodyMarked) {
  pc::CheckFrameMarks(true);
  pc::Video().color_text[0] = '#';  // straight into the state, no mark
  Next();
  EXPECT_EQ(pc::UnmarkedFrameChanges(), 1u);
  EXPECT_EQ(frame_.color_text[0], '#');
  pc::CheckFrameMarks(false);
}


// A font of its own: `bytes` of glyph rows.
std::shared_ptr<const pc::CharacterFont> Font(int height, int characters, size_t bytes) {
  auto font = std::make_shared<pc::CharacterFont>();
  font->height = height;
  font->characters = characters;
  font->bitmap.assign(bytes, 0x81);
  return font;
}

TEST_F(FrameChangesTest, ALoadTakesFontsWithinTheLimitsAndTheRowsTheirHeightAllows) {
  struct Case {
    int height, characters;
    size_t bytes;
    int rows_asked;
    bool taken;
    int rows;
  };
  for (const Case& c : {Case{16, 256, 4096, 25, true, 25}, Case{8, 512, 4096, 50, true, 50},
                        Case{8, 256, 2048, 43, true, 43}, Case{8, 256, 0, 50, true, 50},  // the card's own
                        Case{14, 256, 3584, 50, true, 25}, Case{8, 256, 2048, 37, true, 25},
                        Case{32, 256, 8192, 25, true, 25}, Case{33, 256, 33 * 256, 25, false, 25},
                        Case{0, 256, 0, 25, false, 25}, Case{16, 300, 4800, 25, false, 25},
                        Case{16, 256, 4095, 25, false, 25}}) {
    pc::BiosSetVideoMode(pc::kTextMode);
    auto font = Font(c.height, c.characters, c.bytes);
    EXPECT_EQ(pc::BiosLoadFont(font, c.rows_asked), c.taken) << c.height << "x" << c.characters;
    EXPECT_EQ(pc::Video().font == font, c.taken) << c.height;
    EXPECT_EQ(pc::Video().text_rows, c.rows) << c.height << " " << c.rows_asked;
  }
}

TEST_F(FrameChangesTest, AModeSetPutsFontWidthRowsAndPaletteBack) {
  pc::BiosLoadFont(pc::CardFont(8), 50);
  pc::SetCharacterWidth(8);
  pc::BiosSetBlink(false);
  uint8_t red[3] = {63, 0, 0};
  pc::BiosSetDacBlock(0, 1, red);
  pc::BiosSetCursorPosition(0, 49);
  EXPECT_EQ(pc::Video().cursor_row, 49);
  pc::BiosSetVideoMode(pc::kTextMode);
  const pc::VideoState& v = pc::Video();
  EXPECT_EQ(v.font, nullptr);
  EXPECT_EQ(v.char_width, 9);
  EXPECT_EQ(v.text_rows, 25);
  EXPECT_TRUE(v.blink);
  EXPECT_EQ(v.dac[0], 0);
  pc::BiosSetCursorPosition(0, 49);
  EXPECT_EQ(v.cursor_row, 24);
}

// As the blink bit: a font, width or rows change redraws everything; rows
// past 25 are rows of their own.
TEST_F(FrameChangesTest, AFontWidthOrRowsChangeIsAChangeOfEverything) {
  pc::BiosLoadFont(Font(16, 256, 4096));
  EXPECT_TRUE(Next().all);
  EXPECT_NE(frame_.font, nullptr);
  EXPECT_FALSE(Next().Any());
  pc::SetCharacterWidth(8);
  EXPECT_TRUE(Next().all);
  EXPECT_EQ(frame_.char_width, 8);
  pc::BiosLoadFont(pc::CardFont(8), 50);
  EXPECT_TRUE(Next().all);
  EXPECT_EQ(frame_.text_rows, 50);
  pc::CheckFrameMarks(true);
  pc::UnmarkedTextMemory(pc::kColorTextSegment)[(47 * 80 + 3) * 2] = 'Z';
  pc::MarkTextRows(pc::kColorTextSegment, 47, 47);
  pc::FrameChanges changes = Next();
  EXPECT_FALSE(changes.all);
  EXPECT_EQ(changes.text_rows, uint64_t{1} << 47);
  EXPECT_EQ(frame_.color_text[(47 * 80 + 3) * 2], 'Z');
  EXPECT_EQ(pc::UnmarkedFrameChanges(), 0u);
  pc::CheckFrameMarks(false);
  pc::BiosSetVideoMode(pc::kTextMode);
  EXPECT_TRUE(Next().all);
  EXPECT_EQ(frame_.font, nullptr);
  EXPECT_EQ(frame_.text_rows, 25);
}

}  // namespace
