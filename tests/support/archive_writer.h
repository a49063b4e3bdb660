/*
 * Builds archives for tests from Member descriptions with libarchive's writer, into an anonymous
 * memory file whose descriptor a Written owns and closes. SetFormat picks the format and filter
 * for a Kind, Write adds each member's header and data and then rewinds the descriptor, and Bytes
 * reads the whole archive back with pread. Noise makes pseudo-random contents that are the same
 * for the same seed.
 */
#pragma once
// Archives written with libarchive's writer, for the tests of packs read in
// place: each in a memory file, or its bytes.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// An empty link or hard_link means none; a size and data are given only for regular files.
struct Member {
  std::string name = "";
  std::string bytes = "";
  unsigned type = AE_IFREG;
  std::string link = "";  // a symbolic link's target
  std::string hard_link = "";
  unsigned perm = 0644;
};

enum class Kind { kZip, kTarGz, kSevenZip, kTar };

// Owns the descriptor and cannot be copied, so it is closed exactly once; -1 (memfd_create
// failing) is skipped.
struct Written {
  int fd = -1;
  explicit Written(int f) : fd(f) {}
  ~Written() {
    if (fd >= 0) close(fd);
  }
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;
};

// Both tar kinds use the pax restricted format; kTarGz only adds the gzip filter on top.
inline void SetFormat(struct archive* w, Kind kind) {
  switch (kind) {
    case Kind::kZip: archive_write_set_format_zip(w); break;
    case Kind::kTarGz:
      archive_write_set_format_pax_restricted(w);
      archive_write_add_filter_gzip(w);
      break;
    case Kind::kSevenZip: archive_write_set_format_7zip(w); break;
    case Kind::kTar: archive_write_set_format_pax_restricted(w); break;
  }
}

// The archive in a memory file, its offset back at 0.
inline std::unique_ptr<Written> Write(Kind kind, const std::vector<Member>& members,
                               const std::function<void(struct archive*)>& options = {}) {
  auto out = std::make_unique<Written>(memfd_create("archive", 0));
  struct archive* w = archive_write_new();
  SetFormat(w, kind);
  // Runs after the format is set and before the archive is opened, where libarchive takes format
  // and filter options.
  if (options) options(w);
  EXPECT_EQ(archive_write_open_fd(w, out->fd), ARCHIVE_OK) << archive_error_string(w);
  for (const Member& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, member.type);
    archive_entry_set_perm(entry, member.perm);
    if (!member.link.empty()) archive_entry_set_symlink(entry, member.link.c_str());
    if (!member.hard_link.empty()) archive_entry_set_hardlink(entry, member.hard_link.c_str());
    if (member.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
    EXPECT_EQ(archive_write_header(w, entry), ARCHIVE_OK) << member.name << ": " << archive_error_string(w);
    // Data is written only for a regular member that is not a hard link and has bytes.
    if (member.type == AE_IFREG && member.hard_link.empty() && !member.bytes.empty()) {
      EXPECT_EQ(archive_write_data(w, member.bytes.data(), member.bytes.size()),
                static_cast<la_ssize_t>(member.bytes.size()));
    }
    archive_entry_free(entry);
  }
  // Closing flushes the writer and writes the archive's closing structures into the file.
  EXPECT_EQ(archive_write_close(w), ARCHIVE_OK) << archive_error_string(w);
  archive_write_free(w);
  // Rewinds, so a reader handed the descriptor starts at the archive's first byte.
  lseek(out->fd, 0, SEEK_SET);
  return out;
}

// Each mt19937 draw is cut to its low byte.
inline std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The whole archive's bytes, to be written where a program reads it.
inline std::string Bytes(const Written& written) {
  // The size comes from fstat and pread reads from offset 0, so the descriptor's own offset is not
  // moved.
  struct stat status {};
  fstat(written.fd, &status);
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  EXPECT_EQ(pread(written.fd, bytes.data(), bytes.size(), 0), status.st_size);
  return bytes;
}

}  // namespace testing_support
