// The collection `velmora FOLDER` shows, written out for velmora-web.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "collect/copies.h"
#include "host/core/collection_copy.h"
#include "pc/dos_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Copy {
  testing_support::TempDir folder;
  testing_support::TempDir site;
  host::CopiedCollection copied;

  bool Run(bool programs = false) {
    std::string error;
    bool ok = host::CopyCollection(folder.path().string(), site.path().string(), programs, copied, error);
    pc::dos::ResetCurrentDirectory();
    EXPECT_EQ(error, "");
    return ok;
  }
  std::string Site(const std::string& name) const { return Read(site.path() / name); }
  bool Has(const std::vector<std::string>& list, const std::string& words) const {
    return std::any_of(list.begin(), list.end(), [&](const std::string& l) { return l.find(words) != l.npos; });
  }
};

// A folder with no catalogue: the made lists, a text file as the page the
// viewer makes of it, a name that is not UTF-8 under its alias; a link out
// of the folder and a FIFO are left out with the reason; the folder gets nothing.
// A page with an execute bit (as files from FAT disks and zips often have) is
// still the page its catalogue lists, not a program.
TEST(CopyCollection, WritesTheMadeCollectionUnderDosNames) {
  Copy copy;
  copy.folder.Write("caf\xe9 page.ans", "\x1b[1mhello");
  fs::permissions(copy.folder.path() / "caf\xe9 page.ans", fs::perms::owner_exec, fs::perm_options::add);
  copy.folder.Write("notes.txt", "one\ntwo\n");
  fs::create_symlink("/etc/passwd", copy.folder.path() / "passwd.ans");
  ASSERT_EQ(::mkfifo((copy.folder.path() / "pipe.ans").c_str(), 0644), 0);
  ASSERT_TRUE(copy.Run());
  EXPECT_EQ(copy.copied.files, (std::vector<std::string>{"CAFPAGE.ANS", "NOTES.TXT", "VLMMODS.DAT", "VLMVIEW.DAT"}));
  EXPECT_EQ(copy.Site("CAFPAGE.ANS"), "\x1b[1mhello");
  EXPECT_TRUE(copy.copied.programs.empty());
  const collect::MadePage text{"notes.txt", true, false};
  EXPECT_EQ(copy.Site("NOTES.TXT"), collect::MadePageBytes(copy.folder.path() / "notes.txt", text));
  EXPECT_NE(copy.Site("NOTES.TXT"), "one\ntwo\n");
  EXPECT_EQ(copy.Site("VLMVIEW.DAT").substr(0, 12), "CAFPAGE.ANS ");
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"passwd.ans\": a link that leads out of the folder"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"pipe.ans\""));
  EXPECT_EQ(std::distance(fs::directory_iterator(copy.folder.path()), {}), 4);
}

// The author's catalogue and playlist are copied byte for byte, with the
// programs it names, which keep their execute bit.
TEST(CopyCollection, KeepsTheAuthorsOwnListsAndPrograms) {
  Copy copy;
  const std::string catalogue = "RUN.EXE     My own words \xb0\xb1                     X\r\n\x1a";
  copy.folder.Write("vlmview.dat", catalogue);
  copy.folder.Write("VLMMODS.DAT", "none\r\n");
  copy.folder.Write("run.exe", "MZ");
  fs::permissions(copy.folder.path() / "run.exe", fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_TRUE(copy.Run());
  EXPECT_EQ(copy.copied.files, (std::vector<std::string>{"RUN.EXE", "VLMMODS.DAT", "VLMVIEW.DAT"}));
  EXPECT_EQ(copy.Site("VLMVIEW.DAT"), catalogue);
  EXPECT_EQ(copy.Site("VLMMODS.DAT"), "none\r\n");
  EXPECT_EQ(copy.copied.programs, std::vector<std::string>{"RUN.EXE"});
  EXPECT_NE(fs::status(copy.site.path() / "RUN.EXE").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Past the catalogue's 200 entries nothing is copied, and the count is told;
// without a catalogue of the author's a program stays out unless asked for.
TEST(CopyCollection, LeavesOutWhatTheCatalogueHasNoRoomFor) {
  Copy copy;
  for (int i = 0; i < 203; ++i) copy.folder.Write("P" + std::to_string(1000 + i) + ".ANS", "page");
  copy.folder.Write("tool", "#!/bin/sh\n");
  fs::permissions(copy.folder.path() / "tool", fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_TRUE(copy.Run());
  EXPECT_EQ(copy.copied.past_catalogue, 3u);
  EXPECT_EQ(copy.copied.files.size(), 202u);
  EXPECT_FALSE(fs::exists(copy.site.path() / "P1202.ANS"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"P1202.ANS\": the catalogue holds 200 entries"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"tool\""));
  EXPECT_NE(host::CopiedJson(copy.copied).find("\"past_catalogue\":3}"), std::string::npos);
}

}  // namespace
