// What a made collection shows of a folder's text files and names.
#include <gtest/gtest.h>

#include "host/collection.h"
#include "pc/dos_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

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
