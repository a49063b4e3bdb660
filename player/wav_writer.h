#pragma once
// WAV files of 8-bit unsigned PCM, written as the sound comes: the header's
// sizes are brought up to date whenever the caller asks, so the file is
// complete between stretches of sound as well as at the end.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace player {

constexpr uint32_t kWavHeaderBytes = 44;

// The RIFF header of `data_bytes` of sound; an odd-sized data chunk counts
// the pad byte that follows it.
std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t rate_hz, uint16_t channels, uint32_t data_bytes);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file or empties it; false with errno set.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Sets the format and writes the header of a file without sound yet.
  void Begin(uint32_t rate_hz, uint16_t channels);
  // Adds sound after what was written; false, writing nothing, where the file
  // would grow past what the header's sizes can say.
  bool Append(std::span<const uint8_t> bytes);
  // Writes the header with the sizes so far and the pad byte of an odd-sized
  // data chunk (the next Append writes over it), and flushes.
  void UpdateHeader();
  // UpdateHeader, then closes; false when anything could not be written.
  bool Close();

  uint16_t channels() const { return channels_; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t rate_hz_ = 0;
  uint16_t channels_ = 1;
  uint32_t data_bytes_ = 0;
  bool failed_ = false;
};

}  // namespace player
