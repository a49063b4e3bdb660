#pragma once
// Opening files below a folder and never outside it. A collection comes from
// anywhere, so neither a name in its catalogue nor a link in the folder may
// lead to the user's other files: links are followed only while they stay
// inside, and only regular files are read, so that no FIFO or device can make
// the program wait or act.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace pc::beneath {

// Open flags for a descriptor that only names a file or folder.
#ifdef __EMSCRIPTEN__
constexpr int kLookOnly = 0;  // O_RDONLY: the page's in-memory files have no O_PATH
#else
constexpr int kLookOnly = O_PATH;
#endif

// Opens `relative` below the folder `dir_fd` (AT_FDCWD: the current
// directory). Returns the descriptor, or -errno: -EXDEV when the path or a
// link on it leads out of the folder (where the kernel has no openat2, any
// link counts as leading out).
int Open(int dir_fd, const std::string& relative, int flags);

// Opens a regular file below `dir_fd` with `flags` (O_RDONLY, O_WRONLY or
// O_RDWR) and fills `st`. Returns the descriptor, -kNotRegular for anything
// but a regular file (checked before it is opened for real, so opening a
// device has no effect and a FIFO never waits), or -errno.
constexpr int kNotRegular = 0x10000;
int OpenRegular(int dir_fd, const std::string& relative, int flags, struct stat& st);

// Whether an error of Open means "outside the folder".
bool LeadsOut(int error);

// Tests: resolve as where the kernel has no openat2.
void UseFallbackForTesting(bool on);

}  // namespace pc::beneath
