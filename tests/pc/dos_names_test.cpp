// DOS names for a folder's host files: which names are 8.3 already, and the
// aliases the others get.
#include "pc/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

TEST(DosNames, ShortNamesAreEightThreeWithDosCharacters) {
  const struct {
    const char* name;
    bool short_name;
  } cases[] = {
      {"SUNSET.PCX", true},   {"sunset.pcx", true},  {"A", true},          {"ABCDEFGH.ABC", true},
      {"ZZ~1.MOD", true},     {"X-Y_Z!.A", true},    {"ABCDEFGHI.PCX", false}, {"ABC.DEFG", false},
      {"A.B.C", false},       {"MY PIC.PCX", false}, {".PCX", false},     {"ABC.", false},
      {"A+B.TXT", false},     {"caf\xC3\xA9.mod", false}, {"", false},    {"A\\B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::dos::IsShortName(c.name), c.short_name) << c.name;
}

TEST(DosNames, EightThreeNamesClaimThemselvesAndTheRestGetAliasesInNameOrder) {
  std::vector<std::string> folder = {
      "Sunset Beach.pcx", "sunset beach 2.pcx", "SUNSET~1.PCX",  // a real file holds the first alias
      "Readme.txt",       "README.TXT",                          // the same name twice, case apart
      "archive.tar.gz",   "tune.mod",           "My Long Song Title.MOD", "noext with space",
      "a.b.c",            "\xE6\x97\xA5.mod",
  };
  const std::map<std::string, std::string> expected = {
      {"SUNSET~1.PCX", "SUNSET~1.PCX"},
      {"sunset beach 2.pcx", "SUNSET~2.PCX"},  // before "Sunset Beach.pcx": ' ' sorts before '.'
      {"Sunset Beach.pcx", "SUNSET~3.PCX"},
      {"README.TXT", "README.TXT"},
      {"Readme.txt", "README~1.TXT"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},  // the extension is what follows the last dot
      {"tune.mod", "TUNE.MOD"},
      {"My Long Song Title.MOD", "MYLONG~1.MOD"},
      {"noext with space", "NOEXTW~1"},
      {"a.b.c", "AB.C"},
      {"\xE6\x97\xA5.mod", "FILE.MOD"},
  };
  EXPECT_EQ(pc::dos::MakeDosNames(folder), expected);
  // The listing's order does not matter: the same folder gives the same names.
  std::mt19937 shuffle(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(folder.begin(), folder.end(), shuffle);
    EXPECT_EQ(pc::dos::MakeDosNames(folder), expected);
  }
}

// A name's kind comes from its own extension; an alias never makes one up
// by cutting or cleaning the extension, whatever the file is.
TEST(DosNames, AnAliasClaimsNoKindItsNameLacks) {
  const std::map<std::string, std::string> expected = {
      {"sunset.pcxx", "SUNSET"},       {"beach.pcx;", "BEACH"},     {"page.ansi", "PAGE"},
      {"song.mod~", "SONG"},           {"notes.t+x+t", "NOTES"},    {"sunset over the bay.pcx ", "SUNSET~1.PCX"},
      {"photo.jpeg", "PHOTO.JPE"},     {"Long Picture.Pcx", "LONGPI~1.PCX"}, {"data.pcx1", "DATA"},
  };
  std::vector<std::string> folder;
  for (const auto& [name, alias] : expected) folder.push_back(name);
  EXPECT_EQ(pc::dos::MakeDosNames(folder), expected);
  EXPECT_EQ(pc::dos::ShortName("sunset.pcxx", {"SUNSET"}), "SUNSET~1");
}

TEST(DosNames, ManyLongNamesCountOnWithShorterBases) {
  std::vector<std::string> folder;
  for (int i = 0; i < 120; ++i) folder.push_back("Holiday Picture " + std::to_string(1000 + i) + ".pcx");
  auto names = pc::dos::MakeDosNames(folder);
  EXPECT_EQ(names["Holiday Picture 1000.pcx"], "HOLIDA~1.PCX");
  EXPECT_EQ(names["Holiday Picture 1008.pcx"], "HOLIDA~9.PCX");
  EXPECT_EQ(names["Holiday Picture 1009.pcx"], "HOLID~10.PCX");
  EXPECT_EQ(names["Holiday Picture 1099.pcx"], "HOLI~100.PCX");
  std::set<std::string> distinct;
  for (const auto& [host, dos] : names) {
    EXPECT_TRUE(pc::dos::IsShortName(dos)) << dos;
    distinct.insert(dos);
  }
  EXPECT_EQ(distinct.size(), folder.size());
}

TEST(DosNames, AFolderOfManySimilarNamesStillGetsDistinctNames) {
  std::vector<std::string> folder;
  for (int i = 0; i < 20000; ++i) folder.push_back("Scan of page " + std::to_string(i) + ".pcx");
  folder.push_back("SCANOF~3.PCX");  // a real file in the middle of the numbers
  auto names = pc::dos::MakeDosNames(folder);
  std::set<std::string> distinct;
  for (const auto& [host, dos] : names) distinct.insert(dos);
  EXPECT_EQ(distinct.size(), folder.size());
  EXPECT_EQ(names["Scan of page 0.pcx"], "SCANOF~1.PCX");
  EXPECT_EQ(names["Scan of page 1.pcx"], "SCANOF~2.PCX");
  EXPECT_EQ(names["Scan of page 10.pcx"], "SCANOF~4.PCX");  // "1." sorts before "10"
  EXPECT_EQ(names["Scan of page 100.pcx"], "SCANOF~5.PCX");
  EXPECT_EQ(names["Scan of page 9999.pcx"], "SC~20001.PCX");  // the last in name order
}

}  // namespace
