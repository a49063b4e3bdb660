// The archive reader over archives written here with libarchive's writer:
// what it keeps, what it leaves out and why, and damaged archives.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "collect/archive.h"
#include "tests/support/archive_writer.h"

namespace {

using testing_support::Kind;
using testing_support::Member;
using testing_support::Noise;
using testing_support::Write;
using testing_support::Written;

// "(kept)" differs from every reason, so a kept or absent path never equals an expected reason.
std::string ReasonFor(const collect::Archive& archive, const std::string& path) {
  for (const auto& left : archive.left_out) {
    if (left.path == path) return left.reason;
  }
  return "(kept)";
}

std::vector<std::string> Paths(const collect::Archive& archive) {
  std::vector<std::string> paths;
  for (const auto& entry : archive.entries) paths.push_back(entry.path);
  return paths;
}

// The DIZ ends with a blank line, a 0x1A mark and more text. "ART/" is a directory with no bytes,
// and "./WIDE.BIN" has a leading "./".
const std::vector<Member> kPack = {
    {"FILE_ID.DIZ", "Pack of the month\r\n\r\n\x1A" "after the mark"},
    {"ART/ART.XB", Noise(3000, 1)},
    {"ART/", "", AE_IFDIR},
    {"./WIDE.BIN", std::string(5000, 'w')},
    {"DEEP/ER/PAGE.ANS", "\x1b[1mHi"},
};

TEST(ReadArchive, EntriesOfEveryKindReadBack) {
  for (Kind kind : {Kind::kZip, Kind::kTarGz, Kind::kSevenZip}) {
    auto file = Write(kind, kPack);
    collect::ArchiveRead read = collect::ReadArchive(file->fd);
    ASSERT_TRUE(read.archive) << read.error;
    const collect::Archive& archive = *read.archive;
    // The directory is dropped without a left-out record, and "./WIDE.BIN" is kept as "WIDE.BIN".
    EXPECT_EQ(Paths(archive),
              (std::vector<std::string>{"FILE_ID.DIZ", "ART/ART.XB", "WIDE.BIN", "DEEP/ER/PAGE.ANS"}));
    ASSERT_EQ(archive.entries.size(), 4u);
    EXPECT_EQ(archive.entries[1].bytes, kPack[1].bytes);
    EXPECT_EQ(archive.entries[2].bytes, kPack[3].bytes);
    EXPECT_EQ(archive.entries[3].bytes, kPack[4].bytes);
    EXPECT_TRUE(archive.left_out.empty());
    // The title has neither the trailing line ends nor the text after the 0x1A mark.
    EXPECT_EQ(archive.title, "Pack of the month");
  }
}

TEST(ReadArchive, TheTopmostFileIdDizInAnyCaseIsTheTitle) {
  // The DIZ in the subfolder comes first, but the top-level one, in lower case, gives the title.
  auto file = Write(Kind::kZip, {{"sub/FILE_ID.DIZ", "inner"}, {"file_id.diz", "outer"}, {"x.txt", "x"}});
  collect::ArchiveRead read = collect::ReadArchive(file->fd);
  ASSERT_TRUE(read.archive) << read.error;
  EXPECT_EQ(read.archive->title, "outer");
  auto none = Write(Kind::kZip, {{"x.txt", "x"}});
  EXPECT_EQ(collect::ReadArchive(none->fd).archive->title, std::nullopt);
}

TEST(ReadArchive, AZipBombIsLeftOutByItsRatio) {
  // 32 MiB of zeros. The size assertion keeps the ratio above 32 MiB / 200,000 bytes, about 167,
  // so the entry stays past the 100 limit.
  auto file = Write(Kind::kZip, {{"BOMB.BIN", std::string(32 << 20, '\0')}, {"KEPT.TXT", "kept"}});
  struct stat status;
  fstat(file->fd, &status);
  ASSERT_LT(status.st_size, 200'000) << "the bomb must pack small";
  collect::ArchiveRead read = collect::ReadArchive(file->fd);
  ASSERT_TRUE(read.archive) << read.error;
  EXPECT_EQ(ReasonFor(*read.archive, "BOMB.BIN"), "unpacks to more than 100 times the bytes it was packed in");
  // Only the bomb is left out; the entry after it is still read.
  EXPECT_EQ(Paths(*read.archive), std::vector<std::string>{"KEPT.TXT"});
}

// Text that packs about 8:1 is far from a bomb in any format, solid 7z included.
TEST(ReadArchive, ALargeOrdinaryEntryIsKept) {
  std::string text = Noise(4 << 20, 9);
  // Bytes of 224 and above, about one in eight, become one of sixteen letters; the rest become
  // spaces.
  for (char& c : text) c = static_cast<uint8_t>(c) < 224 ? ' ' : static_cast<char>('a' + (c & 15));
  for (Kind kind : {Kind::kZip, Kind::kTarGz, Kind::kSevenZip}) {
    auto file = Write(kind, {{"SMALL.TXT", "small"}, {"LONG.TXT", text}}, [](struct archive* w) {
      archive_write_set_options(w, "compression-level=1");  // LZMA's best takes long
    });
    collect::ArchiveRead read = collect::ReadArchive(file->fd);
    ASSERT_TRUE(read.archive) << read.error;
    EXPECT_TRUE(read.archive->left_out.empty()) << read.archive->left_out[0].reason;
    ASSERT_EQ(read.archive->entries.size(), 2u);
    EXPECT_EQ(read.archive->entries[1].bytes, text);
  }
}

TEST(ReadArchive, EntriesPastTheSizeCapsAreLeftOut) {
  collect::ArchiveLimits limits{.entries = 100, .entry_bytes = 1 << 20, .total_bytes = 2 << 20};
  // BIG passes the 1 MiB entry cap. A and B make 1800 KiB, and C would bring the total to 2700
  // KiB, past 2048, so it goes. SMALL.TXT still fits after it.
  std::vector<Member> members = {
      {"BIG.PCX", Noise(1536 << 10, 2)}, {"A.PCX", Noise(900 << 10, 3)}, {"B.PCX", Noise(900 << 10, 4)},
      {"C.PCX", Noise(900 << 10, 5)},    {"SMALL.TXT", "small"},
  };
  for (Kind kind : {Kind::kZip, Kind::kTar}) {
    auto file = Write(kind, members);
    collect::ArchiveRead read = collect::ReadArchive(file->fd, limits);
    ASSERT_TRUE(read.archive) << read.error;
    EXPECT_EQ(ReasonFor(*read.archive, "BIG.PCX"), "is larger than 1 MiB");
    EXPECT_EQ(ReasonFor(*read.archive, "C.PCX"), "would take what the archive unpacks to past 2 MiB");
    EXPECT_EQ(Paths(*read.archive), (std::vector<std::string>{"A.PCX", "B.PCX", "SMALL.TXT"}));
    EXPECT_EQ(read.archive->entries[1].bytes, members[2].bytes);
  }
}

TEST(ReadArchive, NamesOutsideTheArchiveAreLeftOut) {
  // Kept names come out with slashes and without "." parts from both formats. Left-out names are
  // reported as each format's reader gave them.
  std::vector<Member> members = {
      {"../EVIL.TXT", "e"},       {"/etc/passwd", "p"},      {"A/../../B.TXT", "b"}, {"C:\\DOS\\X.TXT", "x"},
      {"BAD\x01NAME.TXT", "c"},   {"OK/./GOOD.TXT", "good"}, {"DOS\\SUB\\F.TXT", "f"},
  };
  for (Kind kind : {Kind::kTar, Kind::kZip}) {
    auto file = Write(kind, members);
    collect::ArchiveRead read = collect::ReadArchive(file->fd);
    ASSERT_TRUE(read.archive) << read.error;
    const collect::Archive& archive = *read.archive;
    EXPECT_EQ(Paths(archive), (std::vector<std::string>{"OK/GOOD.TXT", "DOS/SUB/F.TXT"}));
    EXPECT_EQ(ReasonFor(archive, "../EVIL.TXT"), "has a .. part in its name");
    EXPECT_EQ(ReasonFor(archive, "A/../../B.TXT"), "has a .. part in its name");
    // The ZIP reader turns a DOS writer's backslashes into slashes itself.
    EXPECT_EQ(ReasonFor(archive, kind == Kind::kZip ? "C:/DOS/X.TXT" : "C:\\DOS\\X.TXT"), "has a name with a drive");
    // Escaped, so that saying it cannot drive a terminal.
    EXPECT_EQ(ReasonFor(archive, "BAD\\x01NAME.TXT"), "has control characters in its name");
    // Writers may drop the leading slash themselves; where it stays, it is refused.
    EXPECT_NE(ReasonFor(archive, "/etc/passwd"), "(kept)");
  }
  EXPECT_EQ(collect::ArchiveNameProblem("/etc/passwd"), "has an absolute name");
  // "./" reduces to no parts at all, and "b..c" has two dots inside a part, which is not a ".."
  // part.
  EXPECT_EQ(collect::ArchiveNameProblem("./"), "has no name");
  EXPECT_EQ(collect::ArchiveNameProblem("a/b..c/d"), std::nullopt);
}

TEST(ReadArchive, LinksDevicesAndFifosAreLeftOut) {
  std::vector<Member> members = {
      {"REAL.TXT", "real"},
      {"SOFT.TXT", "", AE_IFLNK, "/etc/passwd"},
      {"HARD.TXT", "", AE_IFREG, "", "REAL.TXT"},
      {"DEV", "", AE_IFCHR},
      {"PIPE", "", AE_IFIFO},
  };
  auto file = Write(Kind::kTar, members);
  collect::ArchiveRead read = collect::ReadArchive(file->fd);
  ASSERT_TRUE(read.archive) << read.error;
  EXPECT_EQ(Paths(*read.archive), std::vector<std::string>{"REAL.TXT"});
  EXPECT_EQ(ReasonFor(*read.archive, "SOFT.TXT"), "is a symbolic link");
  // The hard link is left out even though its target, REAL.TXT, is kept.
  EXPECT_EQ(ReasonFor(*read.archive, "HARD.TXT"), "is a hard link");
  EXPECT_EQ(ReasonFor(*read.archive, "DEV"), "is a device");
  EXPECT_EQ(ReasonFor(*read.archive, "PIPE"), "is a FIFO");

  // The ZIP link is refused for being a link, whatever its target.
  auto zip = Write(Kind::kZip, {{"LINK", "", AE_IFLNK, "../../x"}, {"FILE", "f"}});
  collect::ArchiveRead zip_read = collect::ReadArchive(zip->fd);
  ASSERT_TRUE(zip_read.archive) << zip_read.error;
  EXPECT_EQ(ReasonFor(*zip_read.archive, "LINK"), "is a symbolic link");
}

TEST(ReadArchive, AnEncryptedEntryIsLeftOut) {
  // The callback gets the libarchive writer; here it turns on ZipCrypto encryption and sets a
  // passphrase.
  auto file = Write(Kind::kZip, {{"SECRET.TXT", std::string(4000, 's')}}, [](struct archive* w) {
    ASSERT_EQ(archive_write_set_options(w, "zip:encryption=zipcrypt"), ARCHIVE_OK) << archive_error_string(w);
    ASSERT_EQ(archive_write_set_passphrase(w, "velmora"), ARCHIVE_OK);
  });
  collect::ArchiveRead read = collect::ReadArchive(file->fd);
  ASSERT_TRUE(read.archive) << read.error;
  // The archive itself still reads; only the encrypted entry is left out.
  EXPECT_TRUE(read.archive->entries.empty());
  EXPECT_EQ(ReasonFor(*read.archive, "SECRET.TXT"), "is encrypted");
}

TEST(ReadArchive, PastTheEntryCapTheRestIsLeftOutAsOne) {
  std::vector<Member> members;
  for (int i = 0; i < 6; ++i) members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  auto file = Write(Kind::kZip, members);
  // Against a cap of 4, F4 and F5 share one left-out record rather than one each, and reading
  // stops there.
  collect::ArchiveRead read = collect::ReadArchive(file->fd, {.entries = 4});
  ASSERT_TRUE(read.archive) << read.error;
  EXPECT_EQ(read.archive->entries.size(), 4u);
  ASSERT_EQ(read.archive->left_out.size(), 1u);
  EXPECT_EQ(read.archive->left_out[0].reason, "the entries after the first 4 (no more are looked at)");
}

TEST(ReadArchive, ASecondEntryOfTheSameNameIsLeftOut) {
  // Tar can hold two entries of one name. The first keeps its bytes, and the second is left out.
  auto file = Write(Kind::kTar, {{"SAME.TXT", "first"}, {"SAME.TXT", "second"}});
  collect::ArchiveRead read = collect::ReadArchive(file->fd);
  ASSERT_TRUE(read.archive) << read.error;
  ASSERT_EQ(read.archive->entries.size(), 1u);
  EXPECT_EQ(read.archive->entries[0].bytes, "first");
  EXPECT_EQ(ReasonFor(*read.archive, "SAME.TXT"), "has the name of an earlier entry");
}

// Every cut of a damaged archive: one sentence, no archive, no crash.
TEST(ReadArchive, TruncatedOrDamagedGivesOneSentence) {
  std::vector<Member> members = {{"A.BIN", Noise(40000, 6)}, {"B.BIN", Noise(40000, 7)}};
  for (Kind kind : {Kind::kZip, Kind::kTarGz, Kind::kSevenZip}) {
    auto whole = Write(kind, members);
    struct stat status;
    fstat(whole->fd, &status);
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    // pread reads from offset 0 without moving the descriptor, copying the whole archive to cut
    // from.
    ASSERT_EQ(pread(whole->fd, bytes.data(), bytes.size(), 0), status.st_size);
    // A ZIP cut inside its central directory still has every entry whole
    // before it, which its local headers find; cut into an entry it is damaged.
    for (size_t keep : {bytes.size() / 2, bytes.size() - (kind == Kind::kZip ? 200 : 30)}) {
      Written cut(memfd_create("cut", 0));
      ASSERT_EQ(write(cut.fd, bytes.data(), keep), static_cast<ssize_t>(keep));
      // write left the offset at the end of what it wrote; rewinding lets reading start from byte
      // 0.
      lseek(cut.fd, 0, SEEK_SET);
      collect::ArchiveRead read = collect::ReadArchive(cut.fd);
      EXPECT_FALSE(read.archive) << static_cast<int>(kind) << " cut at " << keep;
      EXPECT_FALSE(read.error.empty());
      // The error must be one line, with no newline.
      EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
    }
  }
  Written noise(memfd_create("noise", 0));
  std::string junk = Noise(5000, 8);
  ASSERT_EQ(write(noise.fd, junk.data(), junk.size()), 5000);
  lseek(noise.fd, 0, SEEK_SET);
  collect::ArchiveRead read = collect::ReadArchive(noise.fd);
  EXPECT_FALSE(read.archive);
  // rfind from position 0 only matches at the start, so this checks the error's fixed opening.
  EXPECT_EQ(read.error.rfind("not an archive that can be read: ", 0), 0u) << read.error;
}

}  // namespace
