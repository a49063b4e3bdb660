// Files opened below a folder, with the kernel's openat2 and with the
// part-by-part walk used where it is missing: nothing outside is reached.
#include "pc/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What opening `path` below the folder gives: "ok", "out" (leads out),
// "not regular" or the errno's name.
std::string Outcome(int folder, const std::string& path) {
  struct stat st;
  int fd = pc::beneath::OpenRegular(folder, path, O_RDONLY, st);
  if (fd >= 0) {
    ::close(fd);
    return "ok";
  }
  if (pc::beneath::LeadsOut(fd)) return "out";
  if (fd == -pc::beneath::kNotRegular) return "not regular";
  return fd == -ENOENT ? "missing" : "errno " + std::to_string(-fd);
}

TEST(Beneath, NothingOutsideTheFolderWithOrWithoutOpenat2) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "pack" / "sub");
  std::ofstream(dir.path() / "secret") << "outside";
  std::ofstream(dir.path() / "pack" / "in.txt") << "inside";
  std::ofstream(dir.path() / "pack" / "sub" / "deep.txt") << "inside";
  fs::create_symlink("in.txt", dir.path() / "pack" / "link-in");
  fs::create_symlink("../secret", dir.path() / "pack" / "link-out");
  fs::create_symlink("/etc", dir.path() / "pack" / "etc");
  fs::create_symlink("sub", dir.path() / "pack" / "sublink");
  ::mkfifo((dir.path() / "pack" / "fifo").c_str(), 0644);
  int folder = ::open((dir.path() / "pack").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const struct {
    const char* path;
    const char* with_openat2;
    const char* part_by_part;  // every link counts as leading out
  } cases[] = {
      {"in.txt", "ok", "ok"},
      {"sub/deep.txt", "ok", "ok"},
      {"sub/../in.txt", "ok", "ok"},
      {"link-in", "ok", "out"},
      {"sublink/deep.txt", "ok", "out"},
      {"link-out", "out", "out"},
      {"etc/passwd", "out", "out"},
      {"../secret", "out", "out"},
      {"sub/../../secret", "out", "out"},
      {"/etc/passwd", "out", "out"},
      {"sub", "not regular", "not regular"},
      {"fifo", "not regular", "not regular"},
      {"none.txt", "missing", "missing"},
  };
  for (bool fallback : {false, true}) {
    pc::beneath::UseFallbackForTesting(fallback);
    for (const auto& c : cases)
      EXPECT_EQ(Outcome(folder, c.path), fallback ? c.part_by_part : c.with_openat2) << c.path << " " << fallback;
  }
  pc::beneath::UseFallbackForTesting(false);
  ::close(folder);
}

}  // namespace
