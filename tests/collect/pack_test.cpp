// An archive as a made collection: the files of all its folders under DOS
// names of their own, what is left out of it and why, and the title its
// FILE_ID.DIZ gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "collect/collect_lib.h"
#include "collect/pack.h"
#include "tests/support/archive_writer.h"

namespace {

using testing_support::Kind;
using testing_support::Write;

struct Listed {
  std::vector<std::string> found;
  std::map<std::string, std::string> skipped;  // name -> why
};

Listed List(const collect::Pack& pack) {
  collect::ScanResult scan = collect::ScanPack(pack);
  Listed listed;
  for (const auto& found : scan.found) listed.found.push_back(found.name);
  for (const auto& skipped : scan.skipped) listed.skipped[skipped.name] = skipped.detail;
  return listed;
}

TEST(Pack, ShowsEveryFolderAndSaysWhatItLeftOut) {
  const std::string program = "a program inside an archive; never run (it has no file on disk)";
  const struct {
    std::vector<testing_support::Member> members;
    std::vector<std::string> found;
    std::map<std::string, std::string> skipped;
  } cases[] = {
      // Flat: every file; programs by their mode or their DOS extension left out.
      {{{"B.ANS", "b"}, {"A.TXT", "a"}, {"TOOL", "#!/bin/sh\n", AE_IFREG, "", "", 0755}, {"GAME.EXE", "MZ"}},
       {"A.TXT", "B.ANS"},
       {{"TOOL", program}, {"GAME.EXE", program}}},
      // One folder holding everything is the top; folders inside it are listed by their paths below it.
      {{{"PACK/A.ANS", "a"}, {"PACK/ART/B.ANS", "b"}, {"PACK/ART/DEEP/ER/C.ANS", "c"}},
       {"A.ANS", "ART/B.ANS", "ART/DEEP/ER/C.ANS"},
       {}},
      // Files beside the folder: the archive's top is the top. A file's kind is
      // its own name's, never its folder's; a hidden folder hides its files.
      {{{"A.ANS", "a"}, {"PACK/B.ANS", "b"}, {"ART.ANS/NOTES", "n"}, {"PACK/.git/C.ANS", "c"}},
       {"A.ANS", "PACK/B.ANS"},
       {{"ART.ANS/NOTES", "not a picture, page, program or module"}, {"PACK/.git/C.ANS", "hidden"}}},
      // The archive's own rules are said as its reasons.
      {{{"../UP.ANS", "u"}, {"LINK.ANS", "", AE_IFLNK, "/etc/passwd"}, {"OK.ANS", "ok"}},
       {"OK.ANS"},
       {{"../UP.ANS", "has a .. part in its name"}, {"LINK.ANS", "is a symbolic link"}}},
  };
  for (const auto& c : cases) {
    auto file = Write(Kind::kTar, c.members);
    collect::ArchiveRead read = collect::ReadArchive(file->fd);
    ASSERT_TRUE(read.archive) << read.error;
    Listed listed = List(collect::PackOf(*read.archive));
    EXPECT_EQ(listed.found, c.found) << c.members[0].name;
    EXPECT_EQ(listed.skipped, c.skipped) << c.members[0].name;
  }
}

// One DOS name for each file, unique in the pack and the same every time: a
// name at the top keeps its own, and only the top's lists are the lists.
TEST(Pack, EachFileHasADosNameOfItsOwn) {
  const struct {
    std::vector<std::string> paths;
    std::map<std::string, std::string> names;
  } cases[] = {
      {{"B/README.TXT", "README.TXT", "A/README.TXT", "A/Long Name.ans"},
       {{"README.TXT", "README.TXT"},
        {"A/README.TXT", "README~1.TXT"},
        {"B/README.TXT", "README~2.TXT"},
        {"A/Long Name.ans", "LONGNAME.ANS"}}},
      // A deeper file never takes the lists' names, even where the top has none.
      {{"ART/vlmview.dat", "ART/VLMMODS.DAT", "A.ANS"},
       {{"A.ANS", "A.ANS"}, {"ART/vlmview.dat", "VLMVIE~1.DAT"}, {"ART/VLMMODS.DAT", "VLMMOD~1.DAT"}}},
      // In the folder that wraps everything, they are the pack's own.
      {{"PACK/vlmview.dat", "PACK/ART/vlmview.dat"},
       {{"vlmview.dat", "VLMVIEW.DAT"}, {"ART/vlmview.dat", "VLMVIE~1.DAT"}}},
  };
  for (const auto& c : cases) {
    for (bool reversed : {false, true}) {
      std::vector<testing_support::Member> members;
      for (const std::string& path : c.paths) members.push_back({path, path});
      if (reversed) std::reverse(members.begin(), members.end());
      auto file = Write(Kind::kZip, members);
      collect::ArchiveRead read = collect::ReadArchive(file->fd);
      ASSERT_TRUE(read.archive) << read.error;
      EXPECT_EQ(collect::PackDosNames(collect::PackOf(*read.archive)), c.names) << c.paths[0] << reversed;
    }
  }
}

TEST(Pack, TheTitleIsFileIdDizsFirstLineWithALetter) {
  const struct {
    std::string diz;
    std::optional<std::string> title;
  } cases[] = {
      {"  \xDB\xDB\xDB\r\n   ACiD Pack 42  \r\nmore\r\n\x1A", "ACiD Pack 42"},
      {"\xDB\xDB\r\n\r\n", std::nullopt},
      {"tab\there\n", "tab here"},  // code page 437 for the catalogue: no control characters
  };
  for (const auto& c : cases) {
    auto file = Write(Kind::kZip, {{"file_id.diz", c.diz}, {"A.ANS", "a"}});
    collect::ArchiveRead read = collect::ReadArchive(file->fd);
    ASSERT_TRUE(read.archive) << read.error;
    EXPECT_EQ(collect::PackOf(*read.archive).title, c.title) << c.diz;
  }
}

// The catalogue's 200 entries stay the list's limit; the rest are said.
TEST(Pack, PastTheCataloguesTwoHundredEntriesTheRestAreSaid) {
  std::vector<testing_support::Member> members;
  for (int i = 0; i < 205; ++i) members.push_back({"P" + std::to_string(1000 + i) + ".ANS", "page"});
  auto file = Write(Kind::kZip, members);
  collect::ArchiveRead read = collect::ReadArchive(file->fd);
  ASSERT_TRUE(read.archive) << read.error;
  collect::ScanResult scan = collect::ScanPack(collect::PackOf(*read.archive));
  collect::Plan plan = collect::MakePlan(scan, true);
  EXPECT_EQ(plan.entries.size(), 200u);
  ASSERT_EQ(plan.skipped.size(), 5u);
  EXPECT_EQ(plan.skipped[0].name, "P1200.ANS");
  EXPECT_EQ(plan.skipped[0].detail, "the catalogue holds 200 entries");
}

// An mtree spec names files on the disk, which its reader would read: it is
// no archive here.
TEST(Pack, AnMtreeSpecIsNoArchive) {
  testing_support::Written spec(memfd_create("mtree", 0));
  const std::string text = "#mtree\n/etc/hostname type=file\nhostname type=file\n";
  ASSERT_EQ(write(spec.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(spec.fd, 0, SEEK_SET);
  collect::ArchiveRead read = collect::ReadArchive(spec.fd);
  EXPECT_FALSE(read.archive);
  EXPECT_EQ(read.error.rfind("not an archive that can be read", 0), 0u) << read.error;
}

}  // namespace
