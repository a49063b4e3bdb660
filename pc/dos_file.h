#pragma once
// DOS files on the host's file system. Names are looked up the way DOS users
// expect: case-insensitively, relative to the current directory, '\' or '/'
// between directories, and a name ends at its first blank as DOS parses it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// The current directory: by default the process's own. UseFolder makes it a
// host folder (an absolute path) whose files DOS finds by their DOS names
// (host name -> DOS name, dos_names.h) as well as by their own. Set before a
// run, never during one.
void UseFolder(const std::string& folder, const std::map<std::string, std::string>& dos_names);
// A current directory of memory files only (an archive read into memory):
// no host file is found, opened or run.
void UseMemoryOnly();
// A read-only file held in memory under a DOS name in the current directory,
// found before a host file of the same name (a collection made on the fly).
void PutMemoryFile(std::string_view dos_name, std::string bytes);
// The same, its bytes made by `make` when it is first opened and then kept
// for the run (a picture converted only when it is shown).
void PutMadeFile(std::string_view dos_name, std::function<std::string()> make);
// Called with a file's DOS name before it is opened: a host whose files
// still arrive (the web page) waits there until that one is in.
void SetOpenWaiter(std::function<void(std::string_view dos_name)> wait);
// Back to the process's own directory, with no aliases and no memory files.
void ResetCurrentDirectory();
// The host folder of the current directory; "" for the process's own.
const std::string& CurrentFolder();
// A descriptor of it (AT_FDCWD for the process's own) that every file is
// opened below: nothing outside it is read, listed or run, links included.
int CurrentFolderFd();

// Finds the host path of a DOS name (memory files have none). Returns 0, or the DOS error number
// (2 file not found, 3 path not found).
int ResolveName(std::string_view dos_name, std::string& host_path);

// Opens a program file below the current directory to run it: a regular file
// with an execute bit. Returns the descriptor (close-on-exec) and its path
// relative to the folder, or minus the DOS error.
int OpenProgram(std::string_view dos_name, std::string& relative);

// The last file that could not be opened and why (the DOS error), so that a
// run-time error it causes can name it once the run is over; error 0 when
// every open succeeded.
struct FileError {
  std::string name;
  int error = 0;
};
const FileError& LastFileError();
// Its text: "file not found" and the like.
std::string DosErrorText(int error);

enum class OpenMode { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

// A file handle: binary reads, seeks and the size, all 64-bit: a file past
// 4 GiB is never cut short.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int Open(std::string_view name, OpenMode mode);
  // Reads up to `count` bytes; `delivered` is what the read gave.
  int Read(void* dest, size_t count, size_t& delivered);
  int Seek(uint64_t position);
  int Size(uint64_t& size);
  int Close();
  bool IsOpen() const { return fd_ >= 0 || memory_; }

 private:
  int OpenFile(std::string_view name, OpenMode mode);

  int fd_ = -1;
  // A memory file instead of a host one.
  std::shared_ptr<const std::string> memory_;
  uint64_t position_ = 0;
};

// How lines end in a text file. kDos: a CR (and one LF right after it) ends a
// line and a lone LF is an ordinary character. kDosOrLf: a lone LF, one not
// directly after a CR, ends a line too, as in files written on Linux; CR LF
// and CR read exactly as under kDos.
enum class LineEnds { kDos, kDosOrLf };

// A text file read through a 128-byte buffer with the DOS text conventions:
// lines end as `LineEnds` says, Ctrl-Z or the physical end ends the file, and
// reading past the end gives nothing and no error. Every call leaves its
// outcome in Error().
class TextFile {
 public:
  int Open(std::string_view name, LineEnds line_ends = LineEnds::kDos);
  bool Eof();
  bool Eoln();
  // Up to `capacity` characters, stopping before a line end or Ctrl-Z.
  std::string ReadString(size_t capacity);
  // One character; at the end of the file it is Ctrl-Z (26).
  uint8_t ReadChar();
  // Skips past the next line end (a CR and one LF directly after it).
  void ReadLn();
  int Close();
  // The DOS error of the last operation, 0 when it succeeded.
  int Error() const { return error_; }

 private:
  int Peek();  // next byte, or -1 at the physical end
  void Advance();
  bool IsLineEnd(int c) const;
  size_t NextStop() const;  // where in the buffer the next line end or Ctrl-Z may be

  LineEnds line_ends_ = LineEnds::kDos;
  bool after_cr_ = false;  // the last byte consumed was a CR

  File file_;
  // Large, so that a line of any length is skipped in few reads.
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(64 * 1024);
  size_t filled_ = 0;
  size_t index_ = 0;
  bool at_end_ = false;
  int error_ = 0;
};

// A whole file's bytes, for small fixtures and tools.
int ReadWholeFile(std::string_view name, std::vector<uint8_t>& bytes);

}  // namespace pc::dos
