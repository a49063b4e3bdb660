/*
 * Records the machine's 8-bit PCM sound into a WAV file. The first Begin opens the file and fixes
 * its rate and channel count; each later Begin only sets the channel count of the frames that
 * follow. Frames appends bytes after the data written so far, converted to the file's channel
 * count, and End rewrites the header with the current data size so the file stays playable between
 * starts.
 */
#include "host/wav_recorder.h"

#include <cstdint>
#include <vector>

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// Caps the data so that the RIFF size (36 + data + pad byte) still fits in the header's 32-bit
// field.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFEu - kHeaderBytes;

// Little-endian, as WAV headers store their numbers.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

WavRecorder::WavRecorder(std::string path) : path_(std::move(path)) {}

WavRecorder::~WavRecorder() {
  if (file_) std::fclose(file_);
}

void WavRecorder::WriteHeader() {
  uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
  // The RIFF size counts the pad byte: 1001 data bytes give 36 + 1001 + 1 = 1038.
  Put32(h + 4, kHeaderBytes - 8 + data_bytes_ + data_bytes_ % 2);
  Put16(h + 22, static_cast<uint32_t>(channels_));
  Put32(h + 24, rate_hz_);
  // With 8-bit samples, the byte rate is rate × channels and the block align is channels.
  Put32(h + 28, rate_hz_ * static_cast<uint32_t>(channels_));
  Put16(h + 32, static_cast<uint32_t>(channels_));
  Put16(h + 34, 8);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  Put32(h + 40, data_bytes_);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  // RIFF chunks are word-aligned: an odd-sized one gets a pad byte, which the
  // next start's data overwrites.
  std::fseek(file_, kHeaderBytes + data_bytes_, SEEK_SET);
  if (data_bytes_ % 2) std::fputc(0, file_);
  std::fflush(file_);
}

void WavRecorder::Begin(uint32_t rate_hz, int channels) {
  // Only the first Begin opens the file; once opening has failed, error_ is set and later Begins
  // do not retry, while Frames writes nothing without a file.
  if (!file_ && error_.empty()) {
    file_ = std::fopen(path_.c_str(), "w+b");
    if (!file_) {
      error_ = "VELMORA_WAV: cannot write '" + path_ + "'";
      return;
    }
    rate_hz_ = rate_hz;
    channels_ = channels;
    WriteHeader();
  }
  open_channels_ = channels;
}

void WavRecorder::Frames(const pc::AudioFrame* frames, size_t count) {
  if (!file_ || open_channels_ == 0) return;
  std::vector<uint8_t> bytes;
  bytes.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // A later start in another channel count is fitted to the file's.
    if (channels_ == 2) {
      bytes.push_back(frames[i].left);
      bytes.push_back(open_channels_ == 2 ? frames[i].right : frames[i].left);
    } else {
      // A stereo start into a mono file is averaged: left 200 and right 100 give 150.
      bytes.push_back(open_channels_ == 2 ? static_cast<uint8_t>((frames[i].left + frames[i].right) / 2)
                                          : frames[i].left);
    }
  }
  // The whole batch is dropped once it would pass the cap; data_bytes_ never exceeds
  // kMaxDataBytes, so the subtraction cannot wrap.
  if (bytes.size() > kMaxDataBytes - data_bytes_) return;  // the format's limit
  // WriteHeader moved the position, and this also overwrites its pad byte.
  std::fseek(file_, kHeaderBytes + data_bytes_, SEEK_SET);
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  data_bytes_ += static_cast<uint32_t>(bytes.size());
}

void WavRecorder::End() {
  // Frames are ignored from here until the next Begin.
  open_channels_ = 0;
  if (file_) WriteHeader();
}

}  // namespace host
