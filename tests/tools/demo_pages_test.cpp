/*
 * Checks the generated demo pages from tools::DemoPages(), a list of name and byte pairs, and the
 * catalogue file in demo/ that names them. The rendering tests reset the machine, feed one page's
 * bytes before its end marker through pc::ansi::Write, then read the character and attribute bytes
 * back from pc::Video(). Resetting before each page keeps one page's screen and colours from
 * leaking into the checks on the next.
 */
#include "tools/lib/demo_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "pc/ansi_console.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

TEST(DemoPages, EachPageEndsWithOneEndMarker) {
  for (const auto& [name, bytes] : tools::DemoPages()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    // find returns the first marker, so equality with size - 1 means the only marker is the last
    // byte: a 10-byte page passes only with its sole 0x1A at index 9.
    EXPECT_EQ(bytes.find('\x1a'), bytes.size() - 1);
  }
}

TEST(DemoPages, TheScrollingPageIsLongerThanAScreen) {
  for (const auto& [name, bytes] : tools::DemoPages()) {
    if (name == "SCROLL.ANS") {
      // More than 50 line feeds means the page cannot fit on the 25-row screen, so drawing it must
      // scroll.
      EXPECT_GT(std::count(bytes.begin(), bytes.end(), '\n'), 50);
    }
  }
}

// The iCE piece turns the blink bit off and draws on bright backgrounds.
TEST(DemoPages, TheIcePieceShowsBrightBackgrounds) {
  for (const auto& [name, bytes] : tools::DemoPages()) {
    if (name != "ICE.ANS") continue;
    pc::ResetMachine();
    // bytes.find gives the marker's index; with no marker it is npos and substr keeps the whole
    // page.
    for (char c : bytes.substr(0, bytes.find('\x1a'))) pc::ansi::Write(static_cast<uint8_t>(c));
    const pc::VideoState& video = pc::Video();
    EXPECT_FALSE(video.blink);
    std::set<int> backgrounds;
    // Odd bytes of color_text are attributes, and their high nibble is the background, 0 to 15, so
    // a set of 16 means every background appears somewhere on screen.
    for (size_t i = 1; i < video.color_text.size(); i += 2) backgrounds.insert(video.color_text[i] >> 4);
    EXPECT_EQ(backgrounds.size(), 16u);
    // Only the first ICE.ANS is checked; leaving the loop means no page had that name.
    return;
  }
  ADD_FAILURE() << "no ICE.ANS";
}

// Every frame a page draws is whole once the page is drawn: no text runs
// over its right border.
TEST(DemoPages, TextStaysInsideItsFrames) {
  constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kSide = 0xBA, kBottomLeft = 0xC8;
  for (const auto& [name, bytes] : tools::DemoPages()) {
    if (name == "SCROLL.ANS") continue;  // taller than the screen: its top is gone
    SCOPED_TRACE(name);
    pc::ResetMachine();
    for (char c : bytes.substr(0, bytes.find('\x1a'))) pc::ansi::Write(static_cast<uint8_t>(c));
    const pc::VideoState& video = pc::Video();
    // The character byte of a cell: 80 cells a row, two bytes a cell, character first.
    auto at = [&](int row, int col) { return video.color_text[(row * 80 + col) * 2]; };
    for (int top = 0; top < 25; ++top) {
      for (int left = 0; left < 80; ++left) {
        if (at(top, left) != kTopLeft) continue;
        // Searches the same row for the matching top right corner; reaching column 80 means none
        // was found.
        int right = left + 1;
        while (right < 80 && at(top, right) != kTopRight) ++right;
        ASSERT_LT(right, 80) << "a frame without its top right corner, row " << top;
        // Walks down the left edge until the bottom left corner or the last row; each row between
        // must show a side at both edge columns.
        for (int row = top + 1; row < 25 && at(row, left) != kBottomLeft; ++row) {
          EXPECT_EQ(at(row, left), kSide) << "row " << row;
          EXPECT_EQ(at(row, right), kSide) << "row " << row;
        }
      }
    }
  }
}

// The catalogue in demo/ names the generated pages, pictures and program.
TEST(DemoPages, CatalogueNamesWhatIsGenerated) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/demo/vlmview.dat", std::ios::binary);
  ASSERT_TRUE(in);
  std::set<std::string> pages;
  for (const auto& page : tools::DemoPages()) pages.insert(page.first);
  const std::set<std::string> others = {"PLASMA.PCX", "LOGO.PCX", "GRADIENT.PCX", "HELLO"};
  std::string line;
  int entries = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Catalogue lines are a fixed 48 characters once a CRLF line end has lost its CR.
    ASSERT_EQ(line.size(), 48u) << line;
    std::string name = line.substr(0, 12);
    // The name field is the first 12 characters padded with spaces; an all-space field gives npos
    // + 1 = 0 and becomes empty.
    name.erase(name.find_last_not_of(' ') + 1);
    // A line ending in 'A' is checked against the generated pages, any other against the fixed set
    // of pictures and the program.
    const std::set<std::string>& known = line.back() == 'A' ? pages : others;
    EXPECT_TRUE(known.count(name)) << name;
    ++entries;
  }
  EXPECT_EQ(entries, 13);
}

}  // namespace
