// PCX pictures: 320x200 in 256 colours, run-length coded, palette at the end.
#include "display/pcx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "display/pages.h"
#include "display/sites.h"
#include "pc/ansi_console.h"
#include "pc/dos_file.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video.h"

namespace display {
namespace {

constexpr size_t kReadBufferBytes = 8192;
constexpr uint32_t kPaletteTail = formats::pcx::kPaletteTailBytes;
constexpr uint32_t kImageStart = formats::pcx::kHeaderBytes;
constexpr uint8_t kPaletteMarker = formats::pcx::kPaletteMarker;
constexpr int kDiskReadError = 100;

void Check(int error, pc::CodeSite site) {
  if (error != 0) pc::RunError(error, site);
}

uint8_t ReadByte(pc::dos::File& file) {
  uint8_t byte = 0;
  size_t delivered = 0;
  Check(file.Read(&byte, 1, delivered), site::kPictureRead);
  if (delivered != 1) pc::RunError(kDiskReadError, site::kPictureRead);
  return byte;
}

void ReadPalette(pc::dos::File& file, uint64_t size, uint8_t* picture_palette) {
  // A file too short to hold the tail has no marker to read: the read fails.
  if (size < kPaletteTail) pc::RunError(kDiskReadError, site::kPictureRead);
  Check(file.Seek(size - kPaletteTail), site::kPictureSeek);
  if (ReadByte(file) != kPaletteMarker) return;
  for (size_t i = 0; i < kPaletteBytes; ++i) picture_palette[i] = static_cast<uint8_t>(ReadByte(file) >> 2);
}

// The compressed data, read 8,192 bytes at a time.
class RunReader {
 public:
  explicit RunReader(pc::dos::File& file) : file_(file) {}
  // False once the file has nothing more to give.
  bool Next(uint8_t& byte) {
    if (index_ == kReadBufferBytes) Refill();
    if (index_ >= filled_) return false;
    byte = buffer_[index_++];
    return true;
  }

 private:
  void Refill() {
    Check(file_.Read(buffer_, kReadBufferBytes, filled_), site::kPictureRead);
    index_ = 0;
  }

  pc::dos::File& file_;
  uint8_t buffer_[kReadBufferBytes] = {};
  size_t filled_ = 0;
  size_t index_ = kReadBufferBytes;
};

// Pixels stop at 64,000: a longer run is cut there, and a file that ends
// early leaves the rest of the picture as it was.
void DecodeRuns(pc::dos::File& file, uint8_t* picture_buffer) {
  RunReader reader(file);
  size_t position = 0;
  uint8_t byte = 0;
  while (position < kPictureBytes && reader.Next(byte)) {
    if (byte >= formats::pcx::kRunFlags) {
      size_t count = byte & formats::pcx::kMaxRun;
      uint8_t value = 0;
      if (!reader.Next(value)) return;
      count = std::min(count, kPictureBytes - position);
      std::memset(picture_buffer + position, value, count);
      position += count;
    } else {
      picture_buffer[position++] = byte;
    }
  }
}

void WaitForRetraceStart() {
  while ((pc::PortIn(pc::kInputStatusPort) & pc::kStatusRetrace) != 0) {
  }
  while ((pc::PortIn(pc::kInputStatusPort) & pc::kStatusRetrace) == 0) {
  }
}

void SetVideoMode(uint8_t mode) { pc::BiosSetVideoMode(mode); }

void ShowPictureBuffer(const uint8_t* picture_buffer, const uint8_t* picture_palette) {
  WaitForRetraceStart();
  SetVgaPalette(picture_palette);
  CopyBytes(picture_buffer, pc::GraphicsMemory(), kPictureBytes);
  pc::dos::ReadCharWithEcho();
}

}  // namespace

void LoadPcxPicture(uint8_t* picture_buffer, uint8_t* picture_palette, std::string_view name) {
  pc::dos::File file;
  // The viewer never writes a picture: read access is all it asks for.
  Check(file.Open(name, pc::dos::OpenMode::kReadOnly), site::kPictureOpen);
  uint64_t size = 0;
  Check(file.Size(size), site::kPictureSeek);
  ReadPalette(file, size, picture_palette);
  Check(file.Seek(kImageStart), site::kPictureSeek);
  DecodeRuns(file, picture_buffer);
  Check(file.Close(), site::kPictureClose);
}

void SetVgaPalette(const uint8_t* table) {
  WaitForRetraceStart();
  pc::PortOut(pc::kDacWriteIndexPort, 0);
  for (size_t i = 0; i < kPaletteBytes; ++i) pc::PortOut(pc::kDacDataPort, table[i]);
}

void CopyBytes(const uint8_t* source, uint8_t* destination, size_t count) {
  if (count % 2 == 1) *destination++ = *source++;
  std::memcpy(destination, source, count / 2 * 2);
}

void ShowPicture(std::string_view entry_name) {
  std::unique_ptr<uint8_t[]> picture_buffer(new (std::nothrow) uint8_t[kPictureBytes]());
  if (!picture_buffer) pc::RunError(pc::kHeapOverflow, site::kPictureHeap);
  SetVideoMode(pc::kGraphicsMode);
  // Without a palette in the file the picture shows in the colours the mode
  // set loaded.
  uint8_t picture_palette[kPaletteBytes];
  pc::BiosReadDacBlock(0, 256, picture_palette);
  LoadPcxPicture(picture_buffer.get(), picture_palette, entry_name);
  ShowPictureBuffer(picture_buffer.get(), picture_palette);
  picture_buffer.reset();
  SetVideoMode(pc::kTextMode);
}

}  // namespace display
