// The current directory as a folder of the host's that the process is not
// in, files held in memory, and aliases that open the files they stand for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "pc/dos_file.h"
#include "pc/dos_names.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class DosFolder : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "art");
    fs::create_directory(dir_.path() / "elsewhere");
    Put("art/Sunset Beach.pcx", "the long one");
    Put("art/SUNSET.PCX", "the short one");
    Put("art/vlmview.dat", "on disk");
    fs::current_path(dir_.path() / "elsewhere");
    pc::dos::UseFolder("../art", pc::dos::MakeDosNames({"Sunset Beach.pcx", "SUNSET.PCX", "vlmview.dat"}));
  }
  void TearDown() override { pc::dos::ResetCurrentDirectory(); }

  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
  }
  static std::string Read(std::string_view name, pc::dos::OpenMode mode = pc::dos::OpenMode::kReadOnly) {
    pc::dos::File f;
    if (int err = f.Open(name, mode)) return "error " + std::to_string(err);
    std::string bytes(64, '\0');
    size_t got = 0;
    EXPECT_EQ(f.Read(bytes.data(), bytes.size(), got), 0);
    bytes.resize(got);
    EXPECT_EQ(f.Close(), 0);
    return bytes;
  }

  TempDir dir_;
};

TEST_F(DosFolder, NamesAreLookedUpInTheFolderNotWhereTheProcessIs) {
  EXPECT_EQ(pc::dos::CurrentFolder(), (dir_.path() / "art").string());
  EXPECT_EQ(Read("sunset.pcx"), "the short one");
  EXPECT_EQ(Read("SUNSET~1.PCX    "), "the long one");  // the alias, blank-padded as the catalogue gives it
  EXPECT_EQ(Read("sunset~1.pcx"), "the long one");
  EXPECT_EQ(Read("SUNSET~2.PCX"), "error 2");
  std::string path;
  EXPECT_EQ(pc::dos::ResolveName("SUNSET~1.PCX", path), 0);
  EXPECT_EQ(path, (dir_.path() / "art" / "Sunset Beach.pcx").string());
  EXPECT_EQ(pc::dos::ResolveName("\\", path), 2);  // the folder itself is no file
  pc::dos::ResetCurrentDirectory();
  EXPECT_EQ(Read("SUNSET~1.PCX"), "error 2");
  EXPECT_EQ(pc::dos::CurrentFolder(), "");
}

// The current folder is the whole drive: ".." leads no higher.
TEST_F(DosFolder, NoNameLeadsAboveTheFolder) {
  Put("elsewhere/secret", "outside");
  fs::create_directory(dir_.path() / "art" / "sub");
  for (const char* name : {"..\\elsewhere\\secret", "../elsewhere/secret", "..\\art\\SUNSET.PCX",
                           "sub\\..\\..\\elsewhere\\secret", ".\\..\\x", "\\..\\elsewhere\\secret",
                           "sub\\\\..\\..\\elsewhere\\secret"}) {
    EXPECT_EQ(Read(name), "error 3") << name;
  }
  EXPECT_EQ(Read("sub\\..\\SUNSET.PCX"), "the short one");
  EXPECT_EQ(Read(".\\SUNSET.PCX"), "the short one");
}

TEST_F(DosFolder, MemoryFilesOpenLikeHostFilesButReadOnly) {
  std::string made = "MADE.PCX    a made entry                       P\r\nline 2\r\n";
  pc::dos::PutMemoryFile("VLMVIEW.DAT", made);
  EXPECT_EQ(Read("vlmview.dat   "), made.substr(0, 64));  // found before the file on disk
  EXPECT_EQ(Read("vlmview.dat", pc::dos::OpenMode::kReadWrite), "error 5");
  EXPECT_EQ(Read("vlmview.dat", pc::dos::OpenMode::kWriteOnly), "error 5");

  pc::dos::File f;
  ASSERT_EQ(f.Open("VlmView.Dat", pc::dos::OpenMode::kReadOnly), 0);
  EXPECT_TRUE(f.IsOpen());
  uint64_t size = 0;
  EXPECT_EQ(f.Size(size), 0);
  EXPECT_EQ(size, made.size());
  EXPECT_EQ(f.Seek(size - 4), 0);
  char tail[8] = {};
  size_t got = 0;
  EXPECT_EQ(f.Read(tail, sizeof tail, got), 0);
  EXPECT_EQ(std::string(tail, got), " 2\r\n");
  EXPECT_EQ(f.Seek(size + 100), 0);  // past the end: reads give nothing, as on disk
  EXPECT_EQ(f.Read(tail, sizeof tail, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Close(), 6);

  pc::dos::TextFile text;  // the catalogue's own reader, through the same File
  ASSERT_EQ(text.Open("VLMVIEW.DAT"), 0);
  EXPECT_EQ(text.ReadString(47), made.substr(0, 47));
  EXPECT_EQ(text.ReadChar(), 'P');
  text.ReadLn();
  EXPECT_EQ(text.ReadString(47), "line 2");
  text.ReadLn();
  EXPECT_TRUE(text.Eof());
  EXPECT_EQ(text.Close(), 0);

  std::ifstream disk(dir_.path() / "art" / "vlmview.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(disk), {}), "on disk");
}

// An archive's directory: its memory files only, nothing on disk found,
// opened or run, not even where the process stands.
TEST_F(DosFolder, AMemoryOnlyDirectoryReachesNoHostFile) {
  Put("elsewhere/HOST.TXT", "on disk where the process is");
  fs::permissions(dir_.path() / "elsewhere" / "HOST.TXT", fs::perms::owner_all);
  pc::dos::UseMemoryOnly();
  pc::dos::PutMemoryFile("PAGE.ANS", "held");
  EXPECT_EQ(Read("page.ans"), "held");
  for (const char* name : {"HOST.TXT", ".\\HOST.TXT", "..\\art\\SUNSET.PCX", "vlmview.dat"}) {
    EXPECT_EQ(Read(name), "error 2") << name;
  }
  std::string relative;
  EXPECT_LT(pc::dos::OpenProgram("HOST.TXT", relative), 0);
  EXPECT_EQ(pc::dos::CurrentFolder(), "");
  // A folder named later is a folder again.
  pc::dos::UseFolder("../art", {});
  EXPECT_EQ(Read("SUNSET.PCX"), "the short one");
}

}  // namespace
