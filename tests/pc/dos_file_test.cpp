/*
 * Tests the DOS-style file layer. TextFile reading is checked with CR, CR LF and optional lone-LF
 * line ends, with Ctrl-Z as end of file and with lines longer than the read buffer. ResolveName is
 * checked for case-insensitive lookup, and File for access errors, reads, seeks and sizes. Files
 * are written into a TempDir and opened by bare names. Errors come back as DOS codes: 2 file not
 * found, 3 path not found, 5 access denied.
 */
#include "pc/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(DosTextFile, LineEndsAndFileEnds) {
  TempDir dir;
  // Trace: "ab" ends at CR LF, "cd" at a lone CR, "ef\ngh" at CR LF, then an empty line ends at
  // CR, and Ctrl-Z makes the file end before "tail".
  dir.Write("t.txt", std::string("ab\r\ncd\ref\ngh\r\n\r\x1Atail"));
  pc::dos::TextFile f;
  ASSERT_EQ(f.Open("t.txt"), 0);
  EXPECT_EQ(f.ReadString(10), "ab");
  EXPECT_TRUE(f.Eoln());
  f.ReadLn();  // CR LF
  EXPECT_EQ(f.ReadString(10), "cd");
  f.ReadLn();  // a CR alone
  EXPECT_EQ(f.ReadString(10), "ef\ngh");  // a lone LF is an ordinary character
  f.ReadLn();
  EXPECT_FALSE(f.Eof());
  EXPECT_TRUE(f.Eoln());  // empty line
  f.ReadLn();
  EXPECT_TRUE(f.Eof());  // Ctrl-Z ends the file
  EXPECT_EQ(f.ReadString(10), "");
  // Past the end, ReadChar keeps returning 26 (Ctrl-Z).
  EXPECT_EQ(f.ReadChar(), 26);
  f.ReadLn();
  // Reading past the end does not set an error.
  EXPECT_EQ(f.Error(), 0);
  EXPECT_EQ(f.Close(), 0);
}

// Every line of a file as ReadString and ReadLn see it.
std::vector<std::string> Lines(const std::string& bytes, pc::dos::LineEnds line_ends) {
  // ReadString(255) keeps at most 255 characters, and ReadLn passes over the rest of the line, so
  // long lines come back cut to 255.
  TempDir dir;
  dir.Write("lines.txt", bytes);
  pc::dos::TextFile f;
  EXPECT_EQ(f.Open("lines.txt", line_ends), 0);
  std::vector<std::string> lines;
  while (!f.Eof()) {
    lines.push_back(f.ReadString(255));
    f.ReadLn();
  }
  EXPECT_EQ(f.Error(), 0);
  return lines;
}

TEST(DosTextFile, LoneLineFeedsEndLinesOnlyWhenAsked) {
  using V = std::vector<std::string>;
  const std::string long_line(64 * 1024 - 1, 'x');  // its CR ends the first buffer, the LF starts the next
  const std::string shown(255, 'x');                 // what ReadString keeps of it
  struct Case {
    std::string bytes;
    V dos;
    V dos_or_lf;
  } cases[] = {
      {"ab\ncd\n", {"ab\ncd\n"}, {"ab", "cd"}},
      {"ab\r\ncd\r\n", {"ab", "cd"}, {"ab", "cd"}},
      {"ab\rcd", {"ab", "cd"}, {"ab", "cd"}},
      {"ab\r\n\ncd", {"ab", "\ncd"}, {"ab", "", "cd"}},
      {"ab\n\r\ncd\x1A\nx", {"ab\n", "cd"}, {"ab", "", "cd"}},
      {"\n\nab", {"\n\nab"}, {"", "", "ab"}},
      {long_line + "\r\nY", {shown, "Y"}, {shown, "Y"}},
      // Lines of many buffers are passed over to their end, whatever they hold.
      {long_line + long_line + "\n\n" + long_line + "\r\nY", {shown, "Y"}, {shown, "", shown, "Y"}},
      {long_line + "\x1A" + long_line + "\r\nY", {shown}, {shown}},
      {std::string(200000, '\0') + "\r\n\r\nY", {std::string(255, '\0'), "", "Y"}, {std::string(255, '\0'), "", "Y"}},
  };
  // Every case runs under both rules. Only kDosOrLf treats a lone LF as a line end; under kDos it
  // stays inside the line.
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.bytes, pc::dos::LineEnds::kDos), c.dos) << c.bytes.substr(0, 40);
    EXPECT_EQ(Lines(c.bytes, pc::dos::LineEnds::kDosOrLf), c.dos_or_lf) << c.bytes.substr(0, 40);
  }
}

TEST(DosTextFile, LineFeedAfterAConsumedCarriageReturnStaysACharacter) {
  // A record cut short by CR LF: the CR is read as a character, and the LF
  // after it is the next character, as under the DOS rules alone.
  TempDir dir;
  dir.Write("short.dat", "abc\r\nd\ne");
  pc::dos::TextFile f;
  ASSERT_EQ(f.Open("short.dat", pc::dos::LineEnds::kDosOrLf), 0);
  EXPECT_EQ(f.ReadString(47), "abc");
  // ReadChar takes the CR itself, so no line end is left pending and the LF that follows is read
  // as data.
  EXPECT_EQ(f.ReadChar(), '\r');
  EXPECT_FALSE(f.Eoln());
  EXPECT_EQ(f.ReadString(47), "\nd");
  EXPECT_TRUE(f.Eoln());
  f.ReadLn();
  EXPECT_EQ(f.ReadString(47), "e");
}

TEST(DosTextFile, StringCapacityAndReadsAcrossTheBuffer) {
  TempDir dir;
  std::string line(300, 'x');
  dir.Write("long.txt", line + "\r\nY");
  pc::dos::TextFile f;
  ASSERT_EQ(f.Open("long.txt"), 0);
  EXPECT_EQ(f.ReadString(47).size(), 47u);
  // The first read takes 47 characters, and the second stops at the line end after the remaining
  // 253, not at its capacity: 47 + 253 = 300.
  EXPECT_EQ(f.ReadString(255).size(), 253u);
  f.ReadLn();
  EXPECT_EQ(f.ReadChar(), 'Y');
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadChar(), 26);
}

TEST(DosFileNames, LookupIgnoresCaseAndPaddingBlanks) {
  TempDir dir;
  dir.Write("Song.Mod", "x");
  std::filesystem::create_directory(dir.path() / "Art");
  dir.Write("Art/pic.pcx", "y");
  std::string path;
  // Trailing blanks are dropped and case is ignored, and the path comes back with the name as
  // stored. A backslash becomes '/'.
  EXPECT_EQ(pc::dos::ResolveName("SONG.MOD    ", path), 0);
  EXPECT_EQ(path, "Song.Mod");
  EXPECT_EQ(pc::dos::ResolveName("art\\PIC.PCX", path), 0);
  EXPECT_EQ(path, "Art/pic.pcx");
  EXPECT_EQ(pc::dos::ResolveName("NONE.MOD", path), 2);
  // A missing folder or a drive letter gives 3. A missing file, or a name of blanks only, gives 2.
  EXPECT_EQ(pc::dos::ResolveName("NODIR\\X.PCX", path), 3);
  EXPECT_EQ(pc::dos::ResolveName("            ", path), 2);
  EXPECT_EQ(pc::dos::ResolveName("C:\\X.PCX", path), 3);
}

TEST(DosFile, AccessRightsFollowTheFileModeForEverybody) {
  TempDir dir;
  dir.Write("ro.pcx", "data");
  ::chmod("ro.pcx", 0444);
  dir.Write("none.dat", "data");
  ::chmod("none.dat", 0000);
  pc::dos::File f;
  // Mode 0444 allows reading but not read-write. Mode 0000 and a directory refuse even reading.
  // All three give 5.
  EXPECT_EQ(f.Open("ro.pcx", pc::dos::OpenMode::kReadWrite), 5);
  EXPECT_EQ(f.Open("ro.pcx", pc::dos::OpenMode::kReadOnly), 0);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Open("none.dat", pc::dos::OpenMode::kReadOnly), 5);
  std::filesystem::create_directory(dir.path() / "sub");
  EXPECT_EQ(f.Open("sub", pc::dos::OpenMode::kReadOnly), 5);
  pc::dos::TextFile t;
  EXPECT_EQ(t.Open("none.dat"), 5);
  EXPECT_EQ(t.Open("missing.dat"), 2);
}

TEST(DosFile, ReadsSeeksAndSize) {
  TempDir dir;
  dir.Write("b.bin", "0123456789");
  pc::dos::File f;
  // The upper-case name still finds b.bin.
  ASSERT_EQ(f.Open("B.BIN", pc::dos::OpenMode::kReadOnly), 0);
  uint32_t size = 0;
  EXPECT_EQ(f.Size(size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(f.Seek(7), 0);
  char buf[8];
  size_t got = 0;
  // Seeking to 7 of 10 bytes leaves 3, so a read of 8 reports got = 3 and no error.
  EXPECT_EQ(f.Read(buf, 8, got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, got), "789");
}

}  // namespace
