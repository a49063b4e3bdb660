#include "player/loader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "formats/mod.h"
#include "pc/dos_file.h"
#include "player/memory.h"
#include "player/mixer.h"
#include "player/module_kind.h"
#include "player/playback.h"
#include "player/sequencer.h"
#include "player/state.h"

namespace player {
namespace {

constexpr uint32_t kImageStartBytes = 1088;   // room for the header
constexpr uint32_t kImageSlackBytes = 20;     // kept after the patterns
constexpr uint32_t kLongSampleWords = 32768;  // from here on, word addressing

// A read succeeds with all `count` bytes, or with exactly four fewer.
bool ReadExact(pc::dos::File& file, uint32_t count, uint8_t* dest) {
  size_t delivered = 0;
  if (file.Read(dest, count, delivered) != 0) return false;
  return delivered == count || delivered + 4 == count;
}

uint16_t PatternCountOf(const uint8_t* image) {
  const uint8_t* order = image + kModOrderTableOffset;
  return static_cast<uint16_t>(1 + *std::max_element(order, order + formats::mod::kOrderCount));
}

uint16_t SampleLengthWords(const uint8_t* image, int sample) {
  const uint8_t* record = image + formats::mod::SampleRecordOffset(sample) + formats::mod::kSampleLengthField;
  return static_cast<uint16_t>(record[0] << 8 | record[1]);
}

bool ReadSamples(pc::dos::File& file) {
  Module.WordAddressing = 0;
  for (int i = 0; i < kSampleCount; ++i) {
    uint16_t words = SampleLengthWords(Module.ModuleImage, i);
    if (words == 0) continue;
    uint32_t bytes = SampleBlockSize(words);
    uint8_t* block = RequestBlock(bytes);
    if (!block) return false;
    Module.SampleTable[i] = block;
    Module.SampleBlockBytes[i] = bytes;
    if (words >= kLongSampleWords) Module.WordAddressing = 1;
    if (!ReadExact(file, 2 * uint32_t{words}, block)) return false;
  }
  return true;
}

std::string LastRefusal;

// Reads the header and decides what the file is: a 15-sample module's header
// is widened in the image to the 31-sample one and the file goes on at its
// patterns, so what follows reads both alike. False for a failed read or a
// file of a kind the player does not play (LastRefusal says which).
bool ReadHeader(pc::dos::File& file) {
  size_t delivered = 0;
  if (file.Read(Module.ModuleImage, kHeaderBytes, delivered) != 0) return false;
  uint64_t size = 0;
  if (file.Size(size) != 0) return false;
  const ModuleVerdict verdict = ClassifyModule(std::span(Module.ModuleImage, delivered), size);
  LastRefusal = ModuleRefusal(verdict);
  if (!LastRefusal.empty()) return false;
  if (delivered != kHeaderBytes && delivered + 4 != kHeaderBytes) return false;
  if (verdict.kind != ModuleKind::kFifteenSample) return true;
  std::array<uint8_t, kOldModHeaderBytes> old_header;
  std::copy_n(Module.ModuleImage, old_header.size(), old_header.begin());
  WidenFifteenSampleHeader(old_header.data(), Module.ModuleImage);
  return file.Seek(kOldModHeaderBytes) == 0;
}

// Steps after the header block exists; false on any failure.
bool ReadModule(pc::dos::File& file) {
  if (!ReadHeader(file)) return false;
  uint16_t patterns = PatternCountOf(Module.ModuleImage);
  uint32_t image_bytes = kHeaderBytes + kImageSlackBytes + kPatternBytes * patterns;
  if (!EnlargeBlock(Module.ModuleImage, image_bytes)) return false;
  Module.PatternCount = patterns;
  Module.ModuleImageBytes = image_bytes;
  if (!ReadExact(file, kPatternBytes * patterns, Module.ModuleImage + kHeaderBytes)) return false;
  if (!ReadSamples(file)) return false;
  return file.Close() == 0;
}

}  // namespace

uint32_t SampleBlockSize(uint16_t words) { return 32 * (uint32_t{words} / 16 + 1); }

std::string_view LastModuleRefusal() { return LastRefusal; }

bool LoadModule() {
  LastRefusal.clear();
  Sequencer.Speed = 6;
  Flags.ResultCode = 0;
  pc::dos::File file;
  if (file.Open(Flags.FileNameBuffer, pc::dos::OpenMode::kReadOnly) != 0) return false;
  Module.ModuleImage = RequestBlock(kImageStartBytes);
  if (!Module.ModuleImage) {
    file.Close();
    return false;
  }
  Module.ModuleImageBytes = kImageStartBytes;
  if (!ReadModule(file)) {
    file.Close();
    StopPlayback();
    return false;
  }
  Module.Loaded = 1;
  SampleBytesChanged();
  ResetSequencer();
  ApplyDefaultTrackVolume();
  return true;
}

}  // namespace player
