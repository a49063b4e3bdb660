/*
 * Keeps one folder open as a descriptor and does every later listing and opening relative to it
 * through pc::beneath, so each name is resolved against that descriptor rather than against a
 * path. A failed open is remembered as its errno and reported by each later call instead of
 * failing at construction. ReadWhole builds on OpenRegular and turns its negative errno results
 * into text through OpenProblem.
 */
#include "collect/folder_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/beneath.h"

namespace collect {

FolderFd::FolderFd(const std::filesystem::path& folder) {
  fd_ = ::open(folder.c_str(), pc::beneath::kLookOnly | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) open_error_ = errno;
}

FolderFd::~FolderFd() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderFd::List(std::vector<std::string>& names, std::string& error) const {
  // Listing opens "." again below fd_ so that fdopendir owns, and closedir closes, a second
  // descriptor, leaving fd_ open for later calls; a folder that never opened carries its
  // remembered errno negated.
  int fd = fd_ < 0 ? -open_error_ : pc::beneath::Open(fd_, ".", O_RDONLY | O_DIRECTORY);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!dir) {
    error = std::strerror(fd < 0 ? -fd : errno);
    // fdopendir failed, so the descriptor is still ours to close.
    if (fd >= 0) ::close(fd);
    return false;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return true;
}

int FolderFd::OpenRegular(const std::string& name, struct stat& st) const {
  if (fd_ < 0) return -open_error_;
  return pc::beneath::OpenRegular(fd_, name, O_RDONLY, st);
}

std::string FolderFd::ReadWhole(const std::string& name, uint64_t limit, std::string& error) const {
  struct stat st = {};
  int fd = OpenRegular(name, st);
  if (fd < 0) {
    error = OpenProblem(-fd, st);
    return "";
  }
  std::string bytes;
  // Checked against the stat of the opened file; the message rounds down to whole MiB, so a limit
  // of 8388608 reads "larger than 8 MB".
  if (static_cast<uint64_t>(st.st_size) > limit) {
    error = "larger than " + std::to_string(limit >> 20) + " MB";
  } else {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // Trimmed to what was read: a file that shrank, or a read that failed, yields the bytes got so
    // far, with `error` set in the failing case.
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

int WriteAll(int fd, const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would loop forever, so it ends the loop as ENOSPC.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    written += static_cast<size_t>(n);
  }
  return 0;
}

std::string OpenProblem(int error, const struct stat& st) {
  if (pc::beneath::LeadsOut(error)) return "a link that leads out of the folder";
  if (error == pc::beneath::kNotRegular) return S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
  return std::strerror(error);
}

}  // namespace collect
