// The catalogue list window, through whole headless runs of the viewer.
#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

using testing_support::Record;
using testing_support::RunViewerWithKeys;
using testing_support::TempDir;
using testing_support::ViewerRun;

// No sound, then one key for the logo.
constexpr const char* kStart = "n,x";

// Builds `entries` records numbered from 1, each of type 'A' and each followed by CRLF.
std::string Catalogue(int entries) {
  std::string file;
  for (int i = 1; i <= entries; ++i) file += Record("FILE" + std::to_string(i) + ".ANS", "entry " + std::to_string(i), 'A') + "\r\n";
  return file;
}

// The list row r (1..7) shows `text` in `attr`.
void ExpectRow(const ViewerRun& run, int r, const std::string& text, uint8_t attr) {
  // List rows are 47 columns wide, starting at column 18, with list row r on screen row 11 + r.
  std::string padded = text;
  padded.resize(47, ' ');
  EXPECT_EQ(run.Text(18, 11 + r, 47), padded) << "row " << r;
  // ASSERT stops at the first wrong cell, so one bad row does not report 47 failures.
  for (int col = 18; col < 18 + 47; ++col) ASSERT_EQ(run.Attr(col, 11 + r), attr) << "row " << r << " col " << col;
}

// This is what one list row can show of a record: its first 47 characters.
std::string EntryText(int i) { return Record("FILE" + std::to_string(i) + ".ANS", "entry " + std::to_string(i), 'A').substr(0, 47); }

TEST(CatalogueList, FirstPageShowsSevenRowsWithTheFirstSelected) {
  TempDir dir;
  dir.Write("vlmview.dat", Catalogue(9));
  ViewerRun run = RunViewerWithKeys(kStart);
  // 0x0D marks the selected row and 0x0F marks the others.
  ExpectRow(run, 1, EntryText(1), 0x0D);
  for (int r = 2; r <= 7; ++r) ExpectRow(run, r, EntryText(r), 0x0F);
  EXPECT_EQ(app::Catalogue.EntryCount, 9);
}

TEST(CatalogueList, PagingBySevenBothWays) {
  TempDir dir;
  dir.Write("vlmview.dat", Catalogue(8));
  // Seven DOWNs move from entry 1 to entry 8, which opens the second page on its own. The empty
  // rows below it are blank with attribute 0.
  ViewerRun down = RunViewerWithKeys(std::string(kStart) + ",DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,DOWN");
  ExpectRow(down, 1, EntryText(8), 0x0D);
  for (int r = 2; r <= 7; ++r) ExpectRow(down, r, "", 0x00);
  EXPECT_EQ(app::Catalogue.CurrentEntry, 8);

  // The eighth DOWN has nowhere to go, so UP lands on entry 7, the last row of the first page.
  ViewerRun back = RunViewerWithKeys(std::string(kStart) + ",DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,UP");
  for (int r = 1; r <= 6; ++r) ExpectRow(back, r, EntryText(r), 0x0F);
  ExpectRow(back, 7, EntryText(7), 0x0D);
  EXPECT_EQ(app::Catalogue.ListRow, 7);
}

TEST(CatalogueList, ShapesOfLines) {
  TempDir dir;
  std::string two = Record("A.ANS", "first", 'A') + Record("B.PCX", "second", 'p');
  std::string short_line = "SHORT.ANS   too short A";
  // Two records share one line, a short line follows, and the last line has no line end.
  dir.Write("vlmview.dat", two + "\r\n" + short_line + "\r\nNEXT");
  RunViewerWithKeys(kStart);
  const auto& c = app::Catalogue;
  ASSERT_EQ(c.EntryCount, 4);
  EXPECT_EQ(c.Text[2].substr(0, 5), "B.PCX");
  EXPECT_EQ(c.EntryType[2], 'p');
  EXPECT_EQ(c.Text[3], short_line);  // the type letter becomes text
  EXPECT_EQ(c.EntryType[3], '\r');   // and the CR the type
  EXPECT_EQ(c.Text[4], "\nNEXT");    // the LF leads the next entry
  EXPECT_EQ(c.EntryType[4], 26);     // read past the end
}

// Line ends alone give no entries. The selection stays at 1, and DOWN, UP and ENTER change
// nothing.
TEST(CatalogueList, EmptyFileGivesNoEntriesAndInertKeys) {
  TempDir dir;
  dir.Write("vlmview.dat", "\r\n\r\n");
  ViewerRun run = RunViewerWithKeys(std::string(kStart) + ",DOWN,UP,ENTER");
  EXPECT_EQ(app::Catalogue.EntryCount, 0);
  EXPECT_EQ(app::Catalogue.CurrentEntry, 1);
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(run.Text(18, 11 + r, 47), std::string(47, ' '));
}

TEST(CatalogueList, MoreEntriesThanTheTableHoldsAreIgnored) {
  TempDir dir;
  dir.Write("vlmview.dat", Catalogue(260));
  std::string keys = kStart;
  // 230 DOWNs are 30 more than the 200 entries kept, so the selection stops at the last one.
  for (int i = 0; i < 230; ++i) keys += ",DOWN";
  ViewerRun run = RunViewerWithKeys(keys);
  EXPECT_EQ(app::Catalogue.EntryCount, 200);
  EXPECT_EQ(app::Catalogue.CurrentEntry, 200);
  ExpectRow(run, 4, EntryText(200), 0x0D);  // 200 = 28 * 7 + 4
}

}  // namespace
