#include "pc/beneath.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define VELMORA_HAVE_OPENAT2 1
#endif

namespace pc::beneath {
namespace {

std::atomic<bool> fallback{false};

// The parts of `relative` with "." and empty parts dropped and ".." taken
// back lexically; false when ".." climbs above the folder. Exact only when
// no part is a link, which the part-by-part walk makes sure of.
bool Parts(const std::string& relative, std::vector<std::string>& parts) {
  if (!relative.empty() && relative[0] == '/') return false;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string part = relative.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  return true;
}

// Where openat2 is missing: every part is opened without following a link.
int OpenPartByPart(int dir_fd, const std::string& relative, int flags) {
  std::vector<std::string> parts;
  if (!Parts(relative, parts)) return -EXDEV;
  if (parts.empty()) parts.push_back(".");
  int at = dir_fd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    struct stat st;
    if (next < 0 && error == ENOTDIR && ::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      error = EXDEV;
    if (at != dir_fd) ::close(at);
    if (next < 0) return -error;
    at = next;
  }
  int fd = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  int error = errno;
  if (at != dir_fd) ::close(at);
  if (fd < 0) return -(error == ELOOP ? EXDEV : error);
  struct stat st;
  if ((flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
    ::close(fd);
    return -EXDEV;
  }
  return fd;
}

}  // namespace

int Open(int dir_fd, const std::string& relative, int flags) {
  const std::string& path = relative.empty() ? std::string(".") : relative;
#ifdef VELMORA_HAVE_OPENAT2
  if (!fallback.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
      long fd = ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EINTR || errno == EAGAIN) continue;  // EAGAIN: a rename raced the walk
      if (errno != ENOSYS && errno != EPERM) return -errno;
      break;
    }
    // A kernel before 5.6, or a sandbox that forbids the call.
    fallback.store(true, std::memory_order_relaxed);
  }
  return OpenPartByPart(dir_fd, path, flags);
#else
  int fd = ::openat(dir_fd, path.c_str(), flags | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
#endif
}

int OpenRegular(int dir_fd, const std::string& relative, int flags, struct stat& st) {
#ifndef __EMSCRIPTEN__
  // A look at what it is first: opening a device for real can act, and a
  // FIFO would wait for a writer.
  int probe = Open(dir_fd, relative, kLookOnly);
  if (probe < 0) return probe;
  bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
  ::close(probe);
  if (!regular) return -kNotRegular;
#endif
  int fd = Open(dir_fd, relative, flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fd;
  struct stat now;
  // Swapped for something else since the look: refused all the same.
  if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
    ::close(fd);
    return -kNotRegular;
  }
  st = now;
  return fd;
}

bool LeadsOut(int error) { return error == EXDEV || error == -EXDEV; }

void UseFallbackForTesting(bool on) { fallback.store(on, std::memory_order_relaxed); }

}  // namespace pc::beneath
