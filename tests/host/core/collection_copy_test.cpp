// The collection `velmora FOLDER` shows, written out for velmora-web.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "collect/copies.h"
#include "host/core/collection_copy.h"
#include "pc/dos_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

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

  std::string error;

  bool Run(host::SiteCaps caps = {collect::kLargestSiteFile, collect::kLargestSite}) {
    bool ok = host::CopyCollection(folder.path().string(), site.path().string(), caps, copied, error);
    pc::dos::ResetCurrentDirectory();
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
  ASSERT_TRUE(copy.Run()) << copy.error;
  EXPECT_EQ(copy.copied.files, (std::vector<std::string>{"CAFPAGE.ANS", "NOTES.TXT", "VLMMODS.DAT", "VLMVIEW.DAT"}));
  EXPECT_EQ(copy.Site("CAFPAGE.ANS"), "\x1b[1mhello");
  EXPECT_EQ(fs::status(copy.site.path() / "CAFPAGE.ANS").permissions() & fs::perms::owner_exec, fs::perms::none);
  const collect::MadePage text{"notes.txt", true, false};
  EXPECT_EQ(copy.Site("NOTES.TXT"), collect::MadePageBytes(copy.folder.path() / "notes.txt", text));
  EXPECT_NE(copy.Site("NOTES.TXT"), "one\ntwo\n");
  EXPECT_EQ(copy.Site("VLMVIEW.DAT").substr(0, 12), "CAFPAGE.ANS ");
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"passwd.ans\": a link that leads out of the folder"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"pipe.ans\""));
  EXPECT_EQ(std::distance(fs::directory_iterator(copy.folder.path()), {}), 4);
}

// The author's catalogue and playlist are copied byte for byte, with the
// pages, pictures and modules they name; never a program (type E), never a
// file a browser would run or show as a document, whatever the entry says,
// and nothing they do not name.
TEST(CopyCollection, CopiesWhatTheAuthorsListsNameAndNoProgramOrWebDocument) {
  Copy copy;
  using testing_support::Record;
  const std::string catalogue = Record("PAGE.ANS", "My own words \xb0\xb1", 'A') + "\r\n" +
                                Record("RUN.EXE", "Sunset over the bay", 'P') + Record("RUN.EXE", "a program", 'E') +
                                "\r\n" + Record("EVIL.HTM", "a page", 'A') + "\n" + Record("IMG.SVG", "a picture", 'p') +
                                "\x1a";
  copy.folder.Write("vlmview.dat", catalogue);
  copy.folder.Write("VLMMODS.DAT", "tune.mod\r\n");
  for (const char* name : {"page.ans", "run.exe", "EVIL.HTM", "IMG.SVG", "extra.txt", "tune.mod", "evil.html"})
    copy.folder.Write(name, "bytes");
  copy.folder.Write("run.exe", "MZ the program");
  fs::permissions(copy.folder.path() / "run.exe", fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_TRUE(copy.Run()) << copy.error;
  EXPECT_EQ(copy.copied.files,
            (std::vector<std::string>{"PAGE.ANS", "RUN.EXE", "TUNE.MOD", "VLMMODS.DAT", "VLMVIEW.DAT"}));
  // The program's entry finds an empty stand-in, not the program.
  EXPECT_EQ(copy.copied.programs, std::vector<std::string>{"RUN.EXE"});
  EXPECT_EQ(copy.Site("RUN.EXE"), "");
  EXPECT_EQ(fs::status(copy.site.path() / "RUN.EXE").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(copy.Site("VLMVIEW.DAT"), catalogue);
  EXPECT_EQ(copy.Site("VLMMODS.DAT"), "tune.mod\r\n");
  for (const char* why : {"\"run.exe\": a program", "\"EVIL.HTM\": a browser would run it or show it as a document (.HTM)",
                          "\"IMG.SVG\": a browser would", "\"extra.txt\": named by neither",
                          "\"evil.html\": a browser would run it or show it as a document (.HTML)"})
    EXPECT_TRUE(copy.Has(copy.copied.left_out, why)) << why;
  EXPECT_NE(host::CopiedJson(copy.copied).find("\"programs\":[\"RUN.EXE\"]"), std::string::npos);
}

// Judged by the name alone: the host's or the DOS name the site serves.
TEST(CopyCollection, KnowsTheNamesABrowserRunsOrShowsAsADocument) {
  for (const char* name : {"a.htm", "A.HTML", "x.svg", "x.SVGZ", "f.xml", "s.js", "m.mjs", "c.css", "w.wasm",
                           "p.xhtml", "q.xht", "d.pdf", "i.php", "h.mhtml"})
    EXPECT_NE(host::BrowserDocument(name), "") << name;
  for (const char* name : {"a.ans", "b.pcx", "c.mod", "d.txt", "e.nfo", "html", "svg.ans", "README", "x.htm.ans"})
    EXPECT_EQ(host::BrowserDocument(name), "") << name;
}

// Each file's size decides before it is read (a sparse file past the cap
// costs nothing), and the site's total stops further files; both are said,
// and the made catalogue no longer lists what the site lacks.
TEST(CopyCollection, KeepsToTheCapsOfAFileAndOfTheSite) {
  Copy copy;
  for (const char* name : {"a.ans", "b.ans", "c.ans", "d.ans"}) copy.folder.Write(name, std::string(1000, 'x'));
  copy.folder.Write("big.ans", "");
  ASSERT_EQ(::truncate((copy.folder.path() / "big.ans").c_str(), 3ll << 30), 0);
  ASSERT_TRUE(copy.Run({1500, 3500})) << copy.error;
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"big.ans\": larger than 1500 bytes, the most a site copies of one file"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"d.ans\": past the 3500 bytes a site holds in all"));
  EXPECT_FALSE(fs::exists(copy.site.path() / "BIG.ANS"));
  EXPECT_FALSE(fs::exists(copy.site.path() / "D.ANS"));
  EXPECT_EQ(copy.Site("C.ANS"), std::string(1000, 'x'));
  EXPECT_LE(copy.copied.bytes, 3500u);
  std::string listed = copy.Site("VLMVIEW.DAT");
  EXPECT_NE(listed.find("C.ANS"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("BIG.ANS"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("D.ANS"), std::string::npos) << listed;
  EXPECT_NE(host::CopiedJson(copy.copied).find("\"bytes\":" + std::to_string(copy.copied.bytes)), std::string::npos);
}

// A link in the site's folder of a name to be written stops the run and is
// left alone, and what the run wrote goes again; a hard link to somebody's
// file is replaced, never written through; the site's folder may be no link
// and must lie outside the collection.
TEST(CopyCollection, WritesThroughNoLinkInTheSite) {
  testing_support::TempDir outside;
  outside.Write("victim.txt", "keep");
  {
    Copy copy;
    copy.folder.Write("notes.txt", "page");
    fs::create_symlink(outside.path() / "victim.txt", copy.site.path() / "VLMVIEW.DAT");
    EXPECT_FALSE(copy.Run());
    EXPECT_NE(copy.error.find("VLMVIEW.DAT: a link is there"), std::string::npos) << copy.error;
    EXPECT_TRUE(fs::is_symlink(copy.site.path() / "VLMVIEW.DAT"));
    EXPECT_FALSE(fs::exists(copy.site.path() / "NOTES.TXT"));
  }
  EXPECT_EQ(Read(outside.path() / "victim.txt"), "keep");
  {
    Copy copy;
    copy.folder.Write("notes.ans", "page");
    fs::create_hard_link(outside.path() / "victim.txt", copy.site.path() / "NOTES.ANS");
    ASSERT_TRUE(copy.Run()) << copy.error;
    EXPECT_EQ(copy.Site("NOTES.ANS"), "page");
  }
  EXPECT_EQ(Read(outside.path() / "victim.txt"), "keep");
  Copy copy;
  copy.folder.Write("notes.ans", "page");
  fs::create_directories(copy.folder.path() / "web");
  fs::create_symlink(outside.path(), copy.site.path() / "link");
  for (fs::path into : {copy.site.path() / "link", copy.folder.path() / "web", copy.folder.path(), outside.path() / ".."}) {
    std::string error;
    host::CopiedCollection copied;
    EXPECT_FALSE(host::CopyCollection(copy.folder.path().string(), into.string(), copied, error)) << into;
    pc::dos::ResetCurrentDirectory();
    EXPECT_NE(error, "") << into;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), {}), 1);
}

// Names with ESC, C1 controls and bytes that are not UTF-8 reach the JSON
// escaped: it is UTF-8 with no control byte.
TEST(CopyCollection, ItsJsonHoldsNoControlByteAndOnlyUtf8) {
  host::CopiedCollection copied;
  copied.left_out = {"\"a\x1b]2;x\x1b\\.ans\": why", "\xc2\x9b" "2J.ans", "caf\xe9.ans", "\x7f"};
  std::string json = host::CopiedJson(copied);
  for (char c : json) EXPECT_FALSE(static_cast<uint8_t>(c) < 0x20 || c == 0x7f || static_cast<uint8_t>(c) >= 0x80) << json;
  EXPECT_NE(json.find("\\u001b]2;x\\u001b"), std::string::npos) << json;
  EXPECT_NE(json.find("\\u009b2J"), std::string::npos) << json;
  EXPECT_NE(json.find("caf\\\\xe9"), std::string::npos) << json;
}

// Past the catalogue's 200 entries nothing is copied, and the count is told;
// a program stays out.
TEST(CopyCollection, LeavesOutWhatTheCatalogueHasNoRoomFor) {
  Copy copy;
  for (int i = 0; i < 203; ++i) {
    std::string name = "P";  // appended: "P" + a temporary draws a false -Wrestrict warning from g++ 12 at -O3
    name += std::to_string(1000 + i) + ".ANS";
    copy.folder.Write(name, "page");
  }
  copy.folder.Write("tool", "#!/bin/sh\n");
  fs::permissions(copy.folder.path() / "tool", fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_TRUE(copy.Run());
  EXPECT_EQ(copy.copied.past_catalogue, 3u);
  EXPECT_EQ(copy.copied.files.size(), 202u);
  EXPECT_FALSE(fs::exists(copy.site.path() / "P1202.ANS"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"P1202.ANS\": the catalogue holds 200 entries"));
  EXPECT_TRUE(copy.Has(copy.copied.left_out, "\"tool\": a program; a browser cannot run it"));
  EXPECT_NE(host::CopiedJson(copy.copied).find("\"past_catalogue\":3,"), std::string::npos);
}

}  // namespace
