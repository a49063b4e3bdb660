#pragma once
// A collection folder held open: its files are listed and opened only below
// it (pc/beneath.h), so a link in a downloaded folder never reaches the
// user's other files, and only regular files are read.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace collect {

class FolderFd {
 public:
  explicit FolderFd(const std::filesystem::path& folder);
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd();

  // The names in the folder, "." and ".." left out; false with `error` set
  // when it cannot be listed.
  bool List(std::vector<std::string>& names, std::string& error) const;
  // pc::beneath::OpenRegular below this folder.
  int OpenRegular(const std::string& name, struct stat& st) const;
  // A regular file's bytes, refused when larger than `limit`.
  std::string ReadWhole(const std::string& name, uint64_t limit, std::string& error) const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int open_error_ = 0;
};

// Why an OpenRegular failed, for a report.
std::string OpenProblem(int error, const struct stat& st);

// Writes all `size` bytes to `fd`, through short writes and interruptions;
// 0, or the errno of the failure (ENOSPC where a write took nothing).
int WriteAll(int fd, const char* data, size_t size);

}  // namespace collect
