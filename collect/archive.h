#pragma once
// Archives read into memory through libarchive (ZIP, LHA, 7z, tar and its
// compressed forms, and whatever else it reads), nothing unpacked to disk.
// Only regular files with plain relative names are kept; every other entry is
// left out with the reason, and so is an entry past one of the limits, while
// the rest of the archive opens.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace collect {

struct ArchiveLimits {
  // Entries looked at (folders included); the rest of a longer archive is left
  // out as one.
  size_t entries = 10'000;
  uint64_t entry_bytes = 64ull << 20;
  uint64_t total_bytes = 256ull << 20;
  // Unpacked bytes of an entry for each byte read from the archive while
  // unpacking it, counted as it unpacks (what its header says counts for
  // nothing); its first `ratio_allowance` bytes are never held against it.
  uint64_t ratio = 100;
  uint64_t ratio_allowance = 1ull << 20;
};

struct ArchiveEntry {
  std::string path;  // the full inner path, folders joined with '/'
  std::string bytes;
  bool executable = false;  // an execute bit in its mode
};

struct LeftOutEntry {
  std::string path;  // as stored, with pc::EscapeControls: safe to print
  std::string reason;
};

struct Archive {
  std::vector<ArchiveEntry> entries;  // in the archive's order
  std::vector<LeftOutEntry> left_out;
  // FILE_ID.DIZ's text (the one nearest the top, any case), up to its
  // end-of-file mark, trailing blank lines cut: the collection's title.
  std::optional<std::string> title;
};

struct ArchiveRead {
  std::optional<Archive> archive;
  std::string error;  // one sentence where there is no archive
};

// Reads the archive open on `fd` from where it stands; `fd` stays open.
ArchiveRead ReadArchive(int fd, const ArchiveLimits& limits = {});

// The archive at `path`, which must be a regular file (a link to one is
// followed: the user named it); the error where it is none or cannot be
// opened.
ArchiveRead ReadArchiveFile(const std::string& path, const ArchiveLimits& limits = {});

// Why an entry's name is not kept (absolute, a `..` part, control
// characters, nothing left of it); nothing when it is kept.
std::optional<std::string> ArchiveNameProblem(const std::string& path);

}  // namespace collect
