// What a made collection shows of a folder's text files and names.
#include <gtest/gtest.h>

#include "collect/collect_lib.h"
#include "host/collection.h"
#include "pc/dos_file.h"
#include "pc/dos_names.h"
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
