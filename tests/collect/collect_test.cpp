// velmora-collect: the pieces that judge files and build records, whole runs
// on folders made in the test, and the viewer started on what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/catalogue.h"
#include "app/playlist.h"
#include "app/viewer.h"
#include "pc/sound.h"
#include "player/player.h"
#include "tests/support/corpus.h"
#include "tests/support/sauce.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "collect/collect_lib.h"
#include "tools/collect_command.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// ---- Fixtures built in code ----

void PutLittleWord(std::string& bytes, size_t at, int value) {
  // Stores value as a little-endian 16-bit word in bytes[at] and bytes[at + 1], so both must
  // already exist in bytes; for example, 319 becomes 0x3F then 0x01.
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// Header fields that a case can change one at a time. The defaults make the only shape PcxProblem
// accepts: 320x200, 8 bits in one plane, run-length encoded, with the marker 12 in front of a
// 256-colour palette.
struct PcxShape {
  int width = 320;
  int height = 200;
  int bits = 8;
  int planes = 1;
  int encoding = 1;
  int marker = 12;
};

// A picture of one colour: runs of 63 pixels, then the palette tail.
std::string MakePcx(const PcxShape& shape = {}) {
  // The 128-byte header starts as zeros, so every field not set below stays 0, including the
  // window's left and top.
  std::string bytes(128, '\0');
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = static_cast<char>(shape.encoding);
  bytes[3] = static_cast<char>(shape.bits);
  // The window end holds width - 1 and height - 1, so the default writes 319 and 199. The
  // bytes-per-line field at offset 66 gets the full width.
  PutLittleWord(bytes, 8, shape.width - 1);
  PutLittleWord(bytes, 10, shape.height - 1);
  bytes[65] = static_cast<char>(shape.planes);
  PutLittleWord(bytes, 66, shape.width);
  // Covers width * height pixels in runs of at most 63. Each run is a count byte with its top two
  // bits set, followed by the pixel value 7. For 64000 pixels this makes 1015 runs of 63 and one
  // run of 55, which is 2032 bytes.
  for (int left = shape.width * shape.height; left > 0; left -= 63) {
    bytes += static_cast<char>(0xC0 | std::min(left, 63));
    bytes += '\x07';
  }
  // The marker sits just before the 768 palette bytes, so the picture test reads it at size - 769.
  bytes += static_cast<char>(shape.marker);
  // The palette is 256 colours of 3 bytes each, all 0x20.
  return bytes + std::string(768, '\x20');
}

// A module with one pattern and samples of the given lengths in words.
std::string MakeModule(const std::string& title, const std::string& signature, std::vector<int> sample_words = {8}) {
  // The first 1084 bytes are the header up to and including the 4-byte signature at offset 1080.
  // Zero-filling leaves unused sample records and order-table slots empty.
  std::string bytes(1084, '\0');
  // The title is cut to 20 bytes, and a shorter title is followed by zeros.
  bytes.replace(0, std::min<size_t>(title.size(), 20), title.substr(0, 20));
  size_t data = 0;
  // Sample records are 30 bytes each, starting at offset 20. The length at offsets 22–23 is stored
  // high byte first and counts words; for example, 100 words in record 2 writes 0 and 100 at
  // offsets 72 and 73.
  for (size_t i = 0; i < sample_words.size(); ++i) {
    bytes[20 + 30 * i + 22] = static_cast<char>(sample_words[i] >> 8);
    bytes[20 + 30 * i + 23] = static_cast<char>(sample_words[i] & 0xFF);
    data += 2 * sample_words[i];
  }
  // Sets a song length of 1 while the order table stays zero, so the song plays pattern 0 only.
  bytes[950] = 1;
  bytes.replace(1080, 4, signature);
  // Appends one 1024-byte pattern and then the sample data at two bytes per word. With {8, 0, 100}
  // the data is 216 bytes, so the module is 1084 + 1024 + 216 = 2324 bytes.
  return bytes + std::string(1024 + data, '\0');
}

using testing_support::Sauce;

// Returns an empty string when the file can't be opened, and Lines turns that into zero lines;
// OddFolders relies on this for folders where nothing was written.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every record must end in CR LF. An unterminated tail fails the test and is dropped, and empty
// input gives no lines.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// What one in-process run gives back: the exit code and the text it wrote to its output and error
// streams.
struct CollectRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Arguments that fail to parse return the parse error as err without running. Otherwise answers
// becomes the run's input, and the single terminal flag sets both flags of Terminal. Tests later
// read the outputs by bare name, so they depend on the folder being the working directory.
CollectRun Collect(std::vector<std::string> args, const std::string& answers = "", bool terminal = false) {
  collect::Options options;
  std::string error;
  if (!collect::ParseArguments(args, options, error)) return {collect::kExitBadArguments, "", error};
  std::istringstream in(answers);
  std::ostringstream out;
  std::ostringstream err;
  collect::Terminal io{in, out, err, terminal, terminal};
  CollectRun run;
  run.exit_code = collect::RunCollect(options, io);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Writes a script with only the owner's read, write and run bits set; a --programs run lists it as
// Program, type E.
void MakeExecutable(const TempDir& dir, const std::string& name) {
  dir.Write(name, "#!/bin/sh\n");
  fs::permissions(dir.path() / name, fs::perms::owner_all);
}

// ---- Records and text ----

TEST(CatalogueRecord, IsFortySevenCharactersOfTextThenTheType) {
  // The name is padded to 12 columns and the description to 35, then the type letter follows: 7 +
  // 5 blanks, 15 + 20 blanks, then P.
  EXPECT_EQ(collect::CatalogueRecord("BG1.PCX", "320x200 picture", 'P'),
            "BG1.PCX     320x200 picture                    P");
  // The name fills 12 columns, so after the separating blank only 34 of the 40 description
  // characters fit, keeping the record at 47 columns.
  std::string cut = collect::CatalogueRecord("ABCDEFGH.ANS", std::string(40, 'x'), 'A');
  // A name of all 12 columns gets a blank before its description.
  EXPECT_EQ(cut, "ABCDEFGH.ANS " + std::string(34, 'x') + "A");
  // With an empty description, the 5-character name is followed by 42 blanks to reach 47 columns.
  EXPECT_EQ(collect::CatalogueRecord("E.EXE", "", 'E'), "E.EXE" + std::string(42, ' ') + "E");
}

TEST(CatalogueText, KeepsCodePage437AndReplacesTheRestVisibly) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Plain ASCII", "Plain ASCII"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\x81\xE1"
       "e"},                                         // UTF-8 u-umlaut and sharp s have code page 437 bytes
      {"snow \xE2\x98\x83 man", "snow ? man"},       // U+2603 has none
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},            // neither has CJK
      {"\xB0\xB1\xB2 shade", "\xB0\xB1\xB2 shade"},  // not UTF-8: taken as code page 437 bytes
      {"cr\rlf\nend\x1A"
       "bell\x07",
       "cr?lf?end?bell?"},  // controls would break the record or drive the console
      {"tab\there", "tab here"},
      {std::string("nul\0in", 6), "nul?in"},
  };
  // The input is printed on failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(collect::CatalogueText(c.in), c.out) << c.in;
}

TEST(SauceDescription, JoinsTitleAuthorAndGroupThatArePresent) {
  // An escape, some text, then the 0x1A end-of-text byte that a SAUCE record follows.
  std::string page = "\x1b[0mART\x1a";
  struct Case {
    std::string tail;
    std::optional<std::string> description;
  } cases[] = {
      {page + Sauce("Bomb Queen", "knocturnal", "FUEL"), "Bomb Queen / knocturnal / FUEL"},
      {page + Sauce("Only a title", "", ""), "Only a title"},
      {page + Sauce("", "someone", ""), "someone"},
      {page + Sauce("", "", ""), std::nullopt},
      {page, std::nullopt},                                             // no record
      {Sauce("Short", "x", "y").substr(0, 127), std::nullopt},          // cut short
      {page + "SAUCE01" + Sauce("T", "", "").substr(7), std::nullopt},  // another version
      {page + Sauce("Caf\x82 title", "", ""), "Caf\x82 title"},         // code page 437 kept
  };
  // The non-blank fields are joined with " / ". Each case expects exactly one value, so a record
  // with all fields blank must give nullopt rather than an empty string.
  for (const auto& c : cases) EXPECT_EQ(collect::SauceDescription(c.tail), c.description);
}

TEST(SauceNonBlink, OnlyACharacterFileWithTheFlag) {
  std::string page = "\x1b[0mART\x1a";
  struct Case {
    std::string tail;
    bool non_blink;
  } cases[] = {
      {page + Sauce("ice", "", 1, 1, 0x01), true},   // ANSi
      {page + Sauce("ice", "", 1, 0, 0x11), true},   // ASCII, other flags too
      {page + Sauce("ice", "", 1, 2, 0x01), true},   // ANSiMation
      {page + Sauce("blink", "", 1, 1, 0x10), false},
      {page + Sauce("rip", "", 1, 3, 0x01), false},  // RIPscrip
      {page + Sauce("bin", "", 5, 1, 0x01), false},  // binary text
      {page + Sauce("pic", "", 2, 1, 0x01), false},  // bitmap
      {Sauce("ice", "", 1, 1, 0x01).substr(1), false},
      {page + "SAUCE01" + Sauce("ice", "", 1, 1, 0x01).substr(7), false},
  };
  // On failure it prints the last 121 bytes of the tail, where the record's fields lie.
  for (const auto& c : cases) EXPECT_EQ(collect::SauceNonBlink(c.tail), c.non_blink) << c.tail.substr(c.tail.size() - 121);
}

// ---- Names ----

TEST(NameProblem, AcceptsOnlyWhatTheViewerCanOpen) {
  struct Case {
    std::string name;
    // nullptr means NameProblem must report nothing; otherwise the report must contain this
    // fragment.
    const char* problem;  // a part of the report, or nullptr when fine
  } cases[] = {
      {"BG1.PCX", nullptr},     {"abcdefgh.ans", nullptr},
      {"README", nullptr},      {"abcdefghi.ans", "longer than 12"},
      {"my pic.pcx", "blank"},  {"caf\xC3\xA9.ans", "outside ASCII"},
      {"a\x01.ans", "control"}, {"a\\b.ans", "'\\'"},
      {"c:x.ans", "':'"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> problem = collect::NameProblem(c.name);
    if (!c.problem) {
      EXPECT_FALSE(problem) << c.name << ": " << problem.value_or("");
    } else {
      // ASSERT ends the test before problem is dereferenced when it is empty.
      ASSERT_TRUE(problem) << c.name;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
}

TEST(ShortName, OffersAFreeEightThreeName) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string expected;
  } cases[] = {
      {"my pic.pcx", {}, "MYPIC.PCX"},
      {"blademaster_issue136.ans", {}, "BLADEM~1.ANS"},
      {"blademaster_issue136.ans", {"bladem~1.ans"}, "BLADEM~2.ANS"},
      {"caf\xC3\xA9.ansi", {}, "CAF"},  // .ANS would claim an ANSI page: the file is looked at as no page
      {"\xE6\x97\xA5.mod", {}, "FILE.MOD"},
      {"archive.tar.gz", {}, "ARCHIV~1.GZ"},
      {"noext with space", {}, "NOEXTW~1"},
      {"short.ans", {"SHORT.ANS"}, "SHORT~1.ANS"},
  };
  // Every offered name must itself pass NameProblem. Taken names are compared without regard to
  // case: "bladem~1.ans" pushes the offer to BLADEM~2.ANS. A short name that is already taken
  // still gets a tilde form, as SHORT~1.ANS shows. The extension comes from the last dot, as
  // archive.tar.gz becoming ARCHIV~1.GZ shows.
  for (const auto& c : cases) {
    std::string name = collect::ShortName(c.name, c.taken);
    EXPECT_EQ(name, c.expected) << c.name;
    EXPECT_FALSE(collect::NameProblem(name)) << name;
  }
}

// ---- Pictures and modules ----

TEST(PcxProblem, AcceptsOnlyThe320x200With256ColoursAndPalette) {
  struct Case {
    PcxShape shape;
    const char* problem;  // nullptr: shown by the viewer
  } cases[] = {
      {{}, nullptr},
      {{.width = 320, .height = 192}, "320x192"},
      {{.bits = 8, .planes = 3}, "24-bit"},
      {{.bits = 1, .planes = 1}, "2 colours"},
      {{.bits = 2, .planes = 1}, "4 colours"},
      {{.encoding = 0}, "not run-length"},
      {{.marker = 10}, "no 256-colour palette"},
  };
  for (const auto& c : cases) {
    std::string file = MakePcx(c.shape);
    // The header, the size and the byte 769 from the end are passed; that byte is the marker,
    // since the 768 palette bytes follow it.
    auto problem = collect::PcxProblem(file.substr(0, 128), file.size(), static_cast<uint8_t>(file[file.size() - 769]));
    if (!c.problem) {
      EXPECT_FALSE(problem) << problem.value_or("");
    } else {
      ASSERT_TRUE(problem) << c.problem;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
  std::string not_pcx = MakePcx();
  // A changed first byte makes it something other than a PCX, so a problem is reported even though
  // the rest is valid.
  not_pcx[0] = 'G';
  EXPECT_TRUE(collect::PcxProblem(not_pcx.substr(0, 128), not_pcx.size(), 12));
  // 800 bytes is less than the 128-byte header plus 769 bytes of marker and palette (897), so
  // there is no room for the tail.
  EXPECT_TRUE(collect::PcxProblem(std::string(128, '\0'), 800, -1));  // too short for the tail
}

TEST(ModuleProblem, RefusesWhatTheLoaderWouldRefuse) {
  // The samples of 8, 0 and 100 words add 216 bytes of data, making 2324 bytes in all, which the
  // size cases below trim.
  std::string good = MakeModule("song", "M.K.", {8, 0, 100});
  struct Case {
    std::string header;
    uint64_t size;
    bool usable;
  } cases[] = {
      {good, good.size(), true},
      {good, good.size() - 4, true},  // the loader allows the last read 4 bytes short
      {good, good.size() - 5, false},
      {good, good.size() - 1000, false},
      {good, 1083, false},
      {MakeModule("song", "8CHN"), MakeModule("song", "8CHN").size(), false},
      {MakeModule("song", "FLT8"), MakeModule("song", "FLT8").size(), false},
      {MakeModule("no signature", "\0\0\0\0"), MakeModule("x", "\0\0\0\0").size(), true},
  };
  for (const auto& c : cases) {
    // Only the first min(1084, size) bytes go in, so the 1083-byte case gets a header too short to
    // hold the signature.
    EXPECT_EQ(!collect::ModuleProblem(c.header.substr(0, std::min<size_t>(1084, c.size)), c.size), c.usable)
        << c.size << " of " << c.header.size();
  }
  // Signatures that count as four channels and others are told apart, and each of the others is
  // recognised as such, not as unknown.
  for (const char* sig : {"M.K.", "M!K!", "FLT4", "4CHN"}) EXPECT_TRUE(collect::IsFourChannelSignature(sig));
  for (const char* sig : {"6CHN", "8CHN", "12CH", "FLT8", "OKTA"}) {
    EXPECT_FALSE(collect::IsFourChannelSignature(sig));
    EXPECT_TRUE(collect::IsOtherChannelSignature(sig)) << sig;
  }
  EXPECT_EQ(collect::SongTitle(MakeModule("Caf\xE9 song", "M.K.")), "Caf? song");
}

TEST(ModuleProblem, OtherKindsUnderAModuleNameAreLeftOutWithTheirReason) {
  std::string xm = "Extended Module: song";
  // XM files open with the text "Extended Module: "; padding to 336 bytes gives ModuleProblem
  // enough bytes to look at.
  xm.resize(336, '\0');
  std::string s3m(96, '\0');
  // S3M keeps "SCRM" at offset 44, and IT opens with "IMPM".
  s3m.replace(44, 4, "SCRM");
  std::string it = "IMPMsong";
  it.resize(192, '\0');
  const std::pair<std::string, std::string> cases[] = {
      {MakeModule("song", "6CHN"), "a 6-channel module; the player plays four channels"},
      {MakeModule("song", "8CHN"), "an 8-channel module; the player plays four channels"},
      {xm, "an Extended Module (XM), not a four-channel MOD"},
      {s3m, "a Scream Tracker 3 module (S3M), not a four-channel MOD"},
      {it, "an Impulse Tracker module (IT), not a four-channel MOD"},
  };
  for (const auto& [bytes, reason] : cases) {
    // ModuleProblem returns these exact reasons, which are reported for the skipped files.
    EXPECT_EQ(collect::ModuleProblem(bytes.substr(0, 1084), bytes.size()), reason);
  }
  // The 15-sample layout of the same song: its title, one record, song
  // length, order table, then the pattern and the sample data.
  const std::string wide = MakeModule("old song", "M.K.", {8});
  // The old layout is 470 bytes of title and 15 records, the song-length byte, one more byte, and
  // the 128-byte order table: 600 bytes with no signature. It is followed by the same pattern and
  // sample data, giving 1640 bytes. It must be accepted and its title still read.
  const std::string old = wide.substr(0, 470) + wide[950] + '\x78' + wide.substr(952, 128) + wide.substr(1084);
  EXPECT_EQ(collect::ModuleProblem(old.substr(0, 1084), old.size()), std::nullopt);
  EXPECT_EQ(collect::SongTitle(old), "old song");
}

// ---- Whole runs ----

TEST(Collect, WritesExactRecordsAndPlaylistLines) {
  // Records come out sorted by byte value, so "BG1.PCX" precedes "bomb.ans". Modules go only to
  // the playlist. song.bin is taken as a module by its FLT4 signature rather than its extension.
  // For notes.txt, the leading blank line and blanks are skipped, trailing blanks are dropped, and
  // the text is converted as CatalogueText does.
  TempDir dir;
  dir.Write("BG1.PCX", MakePcx());
  dir.Write("bomb.ans", "\x1b[1mART\x1a" + Sauce("Bomb Queen", "knocturnal", "FUEL"));
  dir.Write("plain.ans", "\x1b[1mART");
  dir.Write("notes.txt",
            "\n  Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x98\x83 from the notes  \r\nmore\r\n");
  MakeExecutable(dir, "game");
  dir.Write("b.mod", MakeModule("Second song", "M.K."));
  dir.Write("a.mod", MakeModule("First song", "M.K."));
  dir.Write("song.bin", MakeModule("By signature", "FLT4"));
  CollectRun run = Collect({"--programs"});
  ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
  EXPECT_EQ(ReadFile("vlmview.dat"),
            "BG1.PCX     320x200 picture                    P\r\n"
            "bomb.ans    Bomb Queen / knocturnal / FUEL     A\r\n"
            "game        Program                            E\r\n"
            "notes.txt   Gr\x81\xE1"
            "e ? from the notes             A\r\n"
            "plain.ans   ANSI page                          A\r\n");
  EXPECT_EQ(ReadFile("VLMMODS.DAT"), "a.mod\r\nb.mod\r\nsong.bin\r\n");
  EXPECT_NE(run.out.find("\"First song\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"By signature\""), std::string::npos);
  // Five entries: one picture, three A entries (bomb, notes and plain), and the program.
  EXPECT_NE(run.out.find("5 entries (1 picture P, 3 ANSI pages A, 1 program E); playlist: 3 modules"),
            std::string::npos)
      << run.out;
  // Any name starting with a dot counts as a temporary the run left behind.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();
  }
}

TEST(Collect, OddFolders) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    size_t records;
    size_t modules;
    std::vector<std::string> reported;  // parts of stderr
  } cases[] = {
      {"empty", {}, 0, 0, {}},
      {"only unsupported files",
       {{"letter.doc", "words"}, {"image.gif", "GIF89a"}, {"short.mod", "too short"}},
       0,
       0,
       {"\"letter.doc\": not a picture", "\"image.gif\": not a picture that can be decoded", "\"short.mod\": too short"}},
      {"names with spaces and non-ASCII characters",
       {{"my page.ans", "x"},
        {"caf\xC3\xA9.ans", "x"},
        {"fine.ans", "x"},
        {"longer_than_12.mod", MakeModule("", "M.K.")}},
       1,
       0,
       {"\"my page.ans\": name has a blank", "\"caf\xC3\xA9.ans\": name has characters outside ASCII",
        "\"longer_than_12.mod\": name is longer than 12 characters; --rename offers"}},
      {"other picture kinds",
       {{"cga.pcx", MakePcx({.bits = 2})}, {"tall.pcx", MakePcx({.width = 320, .height = 360})}},
       0,
       0,
       {"warning: skipped \"cga.pcx\": 4 colours", "\"tall.pcx\": 320x360"}},
      {"a name that drives the terminal", {{"\x1b[2J.ans", "x"}}, 0, 0, {"\"\\x1b[2J.ans\": name has control"}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh folder, so outputs from one case can't reach the next.
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
    CollectRun run = Collect({});
    // An empty catalogue is not written: it would hide what the viewer shows of the folder.
    EXPECT_EQ(run.exit_code, c.records == 0 ? collect::kExitRefused : collect::kExitOk) << c.what << "\n" << run.err;
    EXPECT_EQ(fs::exists("vlmview.dat"), c.records != 0) << c.what;
    if (c.records == 0) {
      EXPECT_NE(run.err.find("nothing to list"), std::string::npos) << c.what << "\n" << run.err;
    }
    // When nothing was written, ReadFile gives "" and so zero lines, which makes this check valid
    // for refused runs too.
    EXPECT_EQ(Lines(ReadFile("vlmview.dat")).size(), c.records) << c.what;
    EXPECT_EQ(Lines(ReadFile("VLMMODS.DAT")).size(), c.modules) << c.what;
    for (const std::string& part : c.reported)
      EXPECT_NE(run.err.find(part), std::string::npos) << c.what << ": " << part << "\n" << run.err;
    // No raw escape byte may reach the error stream; the name made of one is reported as "\x1b"
    // text.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.what;
  }
}

TEST(Collect, UnreadableFilesAreReportedAndNothingHangs) {
  TempDir dir;
  dir.Write("secret.ans", "x");
  // These cover a file with no permissions, a link to nothing, a folder and a FIFO. A FIFO opened
  // for reading blocks until a writer appears, so the run must turn it away by its type for the
  // test to end.
  fs::permissions(dir.path() / "secret.ans", fs::perms::none);
  fs::create_symlink("missing.ans", dir.path() / "gone.ans");
  fs::create_directory(dir.path() / "folder.ans");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.mod").c_str(), 0644), 0);
  dir.Write("ro.pcx", MakePcx());
  // Read-only for owner and group: it must still be listed and never named in the errors.
  fs::permissions(dir.path() / "ro.pcx", fs::perms::owner_read | fs::perms::group_read);
  dir.Write("ok.ans", "x");
  CollectRun run = Collect({});
  ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
  // The viewer opens pictures for reading only: a read-only one is listed.
  EXPECT_EQ(ReadFile("vlmview.dat"), "ok.ans      ANSI page                          A\r\n"
                                     "ro.pcx      320x200 picture                    P\r\n");
  for (const char* part : {"\"secret.ans\": cannot be read: no read permission", "\"gone.ans\": cannot be read",
                           "\"folder.ans\": a folder", "\"pipe.mod\": not a regular file"}) {
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  }
  EXPECT_EQ(run.err.find("ro.pcx"), std::string::npos) << run.err;
  // The four files named above are counted as skipped; ro.pcx is not.
  EXPECT_NE(run.out.find("Skipped 4 files:"), std::string::npos) << run.out;
}

TEST(Collect, KeepsTwoHundredEntriesAndTenModulesAndReportsTheRest) {
  TempDir dir;
  // The 205 pages are P1000 to P1204, and their names sort in number order.
  for (int i = 0; i < 205; ++i) dir.Write(std::string("P") + std::to_string(1000 + i) + ".ANS", "x");
  for (int i = 0; i < 12; ++i) dir.Write(std::string("M") + std::to_string(10 + i) + ".MOD", MakeModule("", "M.K."));
  CollectRun run = Collect({});
  ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
  std::vector<std::string> records = Lines(ReadFile("vlmview.dat"));
  // The first 200 in name order are kept, P1000 to P1199, and the five after them are reported.
  ASSERT_EQ(records.size(), 200u);
  EXPECT_EQ(records.back().substr(0, 12), "P1199.ANS   ");
  std::vector<std::string> modules = Lines(ReadFile("VLMMODS.DAT"));
  ASSERT_EQ(modules.size(), 10u);
  // The modules M10 to M21 keep their first ten in name order, M10 to M19; M20 and M21 are
  // reported.
  EXPECT_EQ(modules.front(), "M10.MOD");
  EXPECT_EQ(modules.back(), "M19.MOD");
  for (const char* part : {"\"P1200.ANS\": the catalogue holds 200", "\"P1204.ANS\": the catalogue holds 200",
                           "\"M21.MOD\": the playlist holds ten"}) {
    EXPECT_NE(run.err.find(part), std::string::npos) << part;
  }
  EXPECT_NE(run.out.find("over the catalogue's 200 entries 5, over the playlist's ten modules 2"), std::string::npos)
      << run.out;
}

TEST(Collect, ShowsProgressOnlyForALargeFolderOnATerminal) {
  TempDir dir;
  for (int i = 0; i < 520; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    dir.Write(name + ".ANS", "x");
  }
  // 520 files is enough for progress on a run that has a terminal, and the line is redrawn in
  // place with a carriage return. The piped run with the same folder must print none.
  CollectRun terminal = Collect({"--dry-run"}, "", true);
  EXPECT_NE(terminal.err.find("\rvelmora-collect: looked at 500 of 520 files"), std::string::npos);
  CollectRun piped = Collect({"--dry-run"});
  EXPECT_EQ(piped.err.find("looked at"), std::string::npos);
}

TEST(Collect, NeverOverwritesWithoutForce) {
  for (const char* existing : {"vlmview.dat", "VLMMODS.DAT"}) {
    TempDir dir;
    dir.Write("new.ans", "x");
    dir.Write(existing, "mine\r\n");
    CollectRun refused = Collect({});
    EXPECT_EQ(refused.exit_code, collect::kExitRefused);
    EXPECT_NE(refused.err.find("already exists; nothing written"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(existing), "mine\r\n");
    // The folder still holds just new.ans and the existing file, so nothing was written, not even
    // the other output.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "nothing added";

    // --dry-run succeeds despite the existing file and shows the records on the output instead.
    CollectRun dry = Collect({"--dry-run"});
    EXPECT_EQ(dry.exit_code, collect::kExitOk);
    EXPECT_EQ(ReadFile(existing), "mine\r\n");
    EXPECT_NE(dry.out.find("new.ans     ANSI page                          A"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("Nothing written"), std::string::npos);

    CollectRun forced = Collect({"--force"});
    EXPECT_EQ(forced.exit_code, collect::kExitOk) << forced.err;
    EXPECT_EQ(ReadFile("vlmview.dat"), "new.ans     ANSI page                          A\r\n");
    // With no modules, the forced run still replaces the existing playlist with an empty one.
    EXPECT_EQ(ReadFile("VLMMODS.DAT"), "");
  }
}

TEST(Collect, DryRunWritesNothing) {
  TempDir dir;
  dir.Write("a.ans", "x");
  CollectRun run = Collect({"--dry-run", "."});
  EXPECT_EQ(run.exit_code, collect::kExitOk);
  EXPECT_FALSE(fs::exists("vlmview.dat"));
  EXPECT_FALSE(fs::exists("VLMMODS.DAT"));
  // Only a.ans remains after the run.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Collect, BadArgumentsGiveTwo) {
  TempDir dir;
  dir.Write("file.ans", "x");
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--frobnicate"}, {".", "."}, {"no-such-folder"}, {"file.ans"}}) {
    EXPECT_EQ(Collect(args).exit_code, collect::kExitBadArguments) << args[0];
  }
  EXPECT_FALSE(fs::exists("vlmview.dat"));
  // After "--", "--force" is a folder name, and no folder of that name exists.
  EXPECT_EQ(Collect({"--", "--force"}).exit_code, collect::kExitBadArguments);  // a folder named --force
  EXPECT_EQ(Collect({"--help"}).exit_code, collect::kExitOk);
}

TEST(Collect, RenameAsksOnTheTerminalOnly) {
  TempDir dir;
  dir.Write("long page name.ans", "x");
  dir.Write("another_long_one.ans", "x");
  // Without a terminal, --rename refuses the whole run even when answers are supplied: nothing is
  // renamed and nothing is written.
  CollectRun refused = Collect({"--rename"}, "y\ny\n", false);
  EXPECT_EQ(refused.exit_code, collect::kExitRefused);
  EXPECT_NE(refused.err.find("not a terminal"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::exists("long page name.ans"));
  EXPECT_FALSE(fs::exists("vlmview.dat"));

  CollectRun dry = Collect({"--rename", "--dry-run"});
  EXPECT_NE(dry.out.find("would offer LONGPA~1.ANS for \"long page name.ans\""), std::string::npos) << dry.out;
  EXPECT_TRUE(fs::exists("long page name.ans"));

  // Questions follow name order, so "n" declines another_long_one.ans and "y" accepts long page
  // name.ans. The declined file keeps its name and stays out of the catalogue.
  CollectRun asked = Collect({"--rename"}, "n\ny\n", true);
  ASSERT_EQ(asked.exit_code, collect::kExitOk) << asked.err;
  EXPECT_NE(asked.out.find("Rename \"another_long_one.ans\" (name is longer than 12 characters) to ANOTHE~1.ANS?"),
            std::string::npos)
      << asked.out;
  EXPECT_TRUE(fs::exists("another_long_one.ans"));
  EXPECT_TRUE(fs::exists("LONGPA~1.ANS"));
  EXPECT_FALSE(fs::exists("long page name.ans"));
  // A name of all 12 columns gets a blank before its description.
  EXPECT_EQ(ReadFile("vlmview.dat"), "LONGPA~1.ANS ANSI page                         A\r\n");
}

TEST(Collect, RenameOffersOnlyNamesNotTaken) {
  TempDir dir;
  dir.Write("second long name.ans", "second");
  // A mixed-case 8.3 name already holds the ~1 slot when compared without case, so the long name
  // is offered the ~2 form. Both files end up listed.
  dir.Write("secOND~1.ANS", "there first");
  CollectRun asked = Collect({"--rename"}, "y\n", true);
  ASSERT_EQ(asked.exit_code, collect::kExitOk) << asked.err;
  EXPECT_EQ(ReadFile("secOND~1.ANS"), "there first");
  EXPECT_EQ(ReadFile("SECOND~2.ANS"), "second");
  EXPECT_EQ(Lines(ReadFile("vlmview.dat")).size(), 2u);
}

TEST(MakeCollection, ListsFifteenSampleModulesAndLeavesOutOtherKindsWithTheReason) {
  TempDir dir;
  const std::string wide = MakeModule("old", "M.K.", {8});
  dir.Write("OLD.MOD", wide.substr(0, 470) + wide[950] + '\x78' + wide.substr(952, 128) + wide.substr(1084));
  dir.Write("EIGHT.MOD", MakeModule("eight", "8CHN"));
  std::string xm = "Extended Module: song";
  xm.resize(336, '\0');
  dir.Write("TUNE.MOD", xm);
  // With no DOS names given, files are named as they stand. The 15-sample module is listed, and
  // the other two are skipped in name order with their reasons.
  collect::MadeCollection made = collect::MakeCollection(dir.path(), {});
  EXPECT_EQ(made.playlist, "OLD.MOD\r\n");
  ASSERT_EQ(made.skipped.size(), 2u);
  EXPECT_EQ(made.skipped[0].name, "EIGHT.MOD");
  EXPECT_EQ(made.skipped[0].detail, "an 8-channel module; the player plays four channels");
  EXPECT_EQ(made.skipped[1].name, "TUNE.MOD");
  EXPECT_EQ(made.skipped[1].detail, "an Extended Module (XM), not a four-channel MOD");
}

TEST(MakeCollection, NamesEveryFileByItsDosNameAndWritesNothing) {
  TempDir dir;
  dir.Write("Sunset Beach.pcx", MakePcx());
  dir.Write("secOND~1.ANS", "x");  // an 8.3 name in mixed case keeps it
  dir.Write("second long name.ans", "x");
  dir.Write("short.ans", "x");
  dir.Write("My Long Song Title.mod", MakeModule("long", "M.K."));
  dir.Write("cover 24-bit.pcx", MakePcx({.bits = 8, .planes = 3}));  // shown converted
  dir.Write("notes.doc", "of no kind the viewer shows");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // The DOS names made for the folder's own files are passed in. As the expected records show,
  // renamed pictures carry their long name as the description. A 12-column name gets the blank
  // separator inside its description, as SHORT.ANS, with 9 columns, does not.
  collect::MadeCollection made = collect::MakeCollection(dir.path(), pc::dos::MakeDosNames(names));
  EXPECT_EQ(made.catalogue, testing_support::Record("COVER2~1.PCX", " cover 24-bit.pcx", 'P') + "\r\n" +
                                testing_support::Record("SECOND~1.ANS", " ANSI page", 'A') + "\r\n" +
                                testing_support::Record("SECOND~2.ANS", " ANSI page", 'A') + "\r\n" +
                                testing_support::Record("SHORT.ANS", "ANSI page", 'A') + "\r\n" +
                                testing_support::Record("SUNSET~1.PCX", " Sunset Beach.pcx", 'P') + "\r\n");
  EXPECT_EQ(made.playlist, "MYLONG~1.MOD\r\n");
  EXPECT_EQ(made.entries, 5u);
  EXPECT_EQ(made.modules, 1u);
  ASSERT_EQ(made.skipped.size(), 1u);
  EXPECT_EQ(made.skipped[0].name, "notes.doc");
  // The 24-bit picture is recorded by DOS name against its original name, as one to be shown
  // converted.
  EXPECT_EQ(made.converted, (std::map<std::string, std::string>{{"COVER2~1.PCX", "cover 24-bit.pcx"}}));
  // All seven files remain, and MakeCollection wrote no output.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 7);

  // --rename offers the same names the viewer shows.
  CollectRun dry = Collect({"--rename", "--dry-run"});
  EXPECT_NE(dry.out.find("would offer SECOND~2.ANS for \"second long name.ans\""), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("would offer SUNSET~1.PCX for \"Sunset Beach.pcx\""), std::string::npos) << dry.out;
}

// ---- The viewer on a collection of real files ----

void CopyCorpusInto(const fs::path& target) {
  // Copies every corpus file of each kind, then makes each copy writable by its owner so the test
  // folder can be removed.
  for (const char* kind : {"ans", "pcx", "mod"}) {
    for (const auto& e : fs::directory_iterator(testing_support::CorpusPath(kind))) {
      fs::path copy = target / e.path().filename();
      fs::copy_file(e.path(), copy);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);  // the corpus is read-only
    }
  }
}

// The pixels of a 320x200 picture, decoded here from the file on its own.
std::vector<uint8_t> DecodePcx(const std::string& file) {
  std::vector<uint8_t> pixels;
  // This stops at 64000 pixels, so the palette tail is never decoded as pixels. A count byte is
  // 0xC0 or more and gives a count in its low six bits; any other byte is one pixel of that value.
  // A count byte as the last byte of the file stands as its own value.
  for (size_t i = 128; i < file.size() && pixels.size() < 64000;) {
    auto b = static_cast<uint8_t>(file[i++]);
    size_t count = b >= 0xC0 ? b & 63 : 1;
    uint8_t value = b >= 0xC0 && i < file.size() ? static_cast<uint8_t>(file[i++]) : b;
    pixels.insert(pixels.end(), std::min(count, 64000 - pixels.size()), value);
  }
  return pixels;
}

// A folder made from the corpus, collected, for the viewer to start in.
class CollectOnCorpus : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is collected with default options, so the list holds only A and P entries. More
    // than seven records means the list spans more than one page.
    VELMORA_NEED_CORPUS("");
    CopyCorpusInto(dir.path());
    CollectRun run = Collect({});
    ASSERT_EQ(run.exit_code, collect::kExitOk) << run.err;
    records = Lines(ReadFile("vlmview.dat"));
    modules = Lines(ReadFile("VLMMODS.DAT"));
    ASSERT_GT(records.size(), 7u) << "expected more than one page";
    ASSERT_FALSE(modules.empty());
  }
  static std::string Down(size_t times) {
    std::string keys;
    // Builds a comma-separated key script with one DOWN per step, to be appended after other keys.
    for (size_t i = 0; i < times; ++i) keys += ",DOWN";
    return keys;
  }

  TempDir dir;
  std::vector<std::string> records;
  std::vector<std::string> modules;
};

TEST_F(CollectOnCorpus, TheViewerListsEveryEntryWritten) {
  std::set<char> types;
  for (const std::string& r : records) types.insert(r.back());
  EXPECT_EQ(types, (std::set<char>{'A', 'P'}));
  // It starts the viewer once per page, moving down to the page's first entry. The entry count and
  // each entry's type are indexed from 1. Each record's 47 text columns must appear on its own
  // list row, starting at column 18 with row 12 for the first entry.
  for (size_t first = 0; first < records.size(); first += app::kListRows) {
    testing_support::ViewerRun view = testing_support::RunViewerWithKeys("n,x" + Down(first));
    ASSERT_EQ(app::Catalogue.EntryCount, static_cast<int16_t>(records.size()));
    for (size_t row = 1; row <= app::kListRows && first + row <= records.size(); ++row) {
      const std::string& record = records[first + row - 1];
      EXPECT_EQ(view.Text(18, 11 + static_cast<int>(row), 47), record.substr(0, 47)) << "entry " << first + row;
      EXPECT_EQ(app::Catalogue.EntryType[first + row], record.back());
    }
  }
}

TEST_F(CollectOnCorpus, EveryEntryOpens) {
  for (size_t i = 0; i < records.size(); ++i) {
    // The file name runs up to the first blank, which every record has between its name and
    // description.
    std::string name = records[i].substr(0, records[i].find(' '));
    // The run ends at the key wait of the open picture or page.
    testing_support::ViewerRun open = testing_support::RunViewerWithKeys("n,x" + Down(i) + ",ENTER");
    EXPECT_EQ(open.report, "") << name;
    if (records[i].back() == 'P') {
      std::string file = ReadFile(name);
      EXPECT_EQ(open.video.mode, 0x13) << name;
      EXPECT_TRUE(std::ranges::equal(open.video.graphics, DecodePcx(file))) << name;
      for (size_t k = 0; k < 768; ++k) {
        // The DAC takes 6-bit values, so each 8-bit palette byte from the file is shifted right by
        // two.
        ASSERT_EQ(open.video.dac[k], static_cast<uint8_t>(file[file.size() - 768 + k]) >> 2) << name << " " << k;
      }
    } else {
      EXPECT_EQ(open.video.mode, 3) << name;
      int drawn = 0;
      for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) drawn += open.Char(col, row) != ' ' && open.Char(col, row) != 0;
      }
      EXPECT_GT(drawn, 0) << name;
      // Row 12 is the first list row; once the page is open it must no longer show the record.
      EXPECT_NE(open.Text(18, 12, 47), records[i].substr(0, 47)) << name << ": still the list";
    }
  }
  // Opening each in turn comes back to the list every time.
  std::string keys = "n,x";
  // Each entry is opened, left with x, and followed by a step down. The run ends on the last
  // entry, which is numbered from 1.
  for (size_t i = 0; i < records.size(); ++i) keys += ",ENTER,x,DOWN";
  testing_support::ViewerRun opened = testing_support::RunViewerWithKeys(keys);
  EXPECT_EQ(opened.report, "");
  EXPECT_EQ(opened.exit_code, 0);
  EXPECT_EQ(app::Catalogue.CurrentEntry, static_cast<int16_t>(records.size()));
}

// What the sound device has put out since the music last started.
struct HeardSound : pc::SoundSink {
  // Begin resets the counts, so only output since the last start is measured.
  void Begin(uint32_t, int) override { frames = sounding = 0; }
  void Frames(const pc::AudioFrame* out, size_t count) override {
    frames += count;
    // 128 is the silence level of an unsigned 8-bit sample; only frames that differ from it count.
    for (size_t i = 0; i < count; ++i) sounding += out[i].left != 128;
  }
  void End() override {}
  size_t frames = 0;
  size_t sounding = 0;  // off the silence level
};

// Each digit key loads and starts its module, and the device plays it.
TEST_F(CollectOnCorpus, DigitKeysPlayTheModules) {
  for (size_t k = 0; k < modules.size(); ++k) {
    // Keys 1 to 9 pick the first nine modules, and 0 picks the tenth.
    char key = k == 9 ? '0' : static_cast<char>('1' + k);
    HeardSound heard;
    pc::SetSoundSink(&heard);
    testing_support::ViewerRun run = testing_support::RunViewerWithKeys(std::string("s,ENTER,x,") + key + ",wait:1000");
    // The sink is cleared before heard goes out of scope at the end of the iteration, so nothing
    // later writes into a destroyed object.
    pc::SetSoundSink(nullptr);
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(app::PlaylistIndex, static_cast<int16_t>(k));
    EXPECT_EQ(app::Viewer.PlayResultWord, player::kPlayStarted) << modules[k];
    EXPECT_GE(heard.frames, 10000u) << modules[k] << ": a second at 10,000 Hz";
    // More than a tenth of the frames must be off the silence level for the module to count as
    // heard.
    EXPECT_GT(heard.sounding, heard.frames / 10) << modules[k] << ": hardly a sound";
  }
}

}  // namespace
