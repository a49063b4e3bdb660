/*
 * Writes 8-bit PCM WAV files as sound arrives. WavHeader builds the 44-byte RIFF header from a
 * rate, a channel count and a data size. WavWriter keeps the file open and appends each block at
 * the offset the data size gives. UpdateHeader rewrites the header in place and pads an odd-sized
 * data chunk. The order is Open, then Begin, then any number of Append and UpdateHeader calls,
 * then Close, which reports any write failure recorded along the way.
 */
#include "player/wav_writer.h"

namespace player {
namespace {

// This is the largest data size for which the RIFF size, 36 plus the data plus a pad byte, still
// fits in 32 bits.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFEu - kWavHeaderBytes;

// Stores values little-endian, low byte first.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t rate_hz, uint16_t channels, uint32_t data_bytes) {
  std::array<uint8_t, kWavHeaderBytes> h = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                            'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0};  // a 16-byte format chunk, PCM
  // For example, 5 data bytes give 36 + 5 + 1 = 42, which counts the pad byte.
  Put32(&h[4], kWavHeaderBytes - 8 + data_bytes + data_bytes % 2);
  Put16(&h[22], channels);
  Put32(&h[24], rate_hz);
  // With one byte per sample, 10000 Hz stereo gives 20000.
  Put32(&h[28], rate_hz * channels);  // bytes a second
  Put16(&h[32], channels);            // bytes a frame
  Put16(&h[34], 8);                   // bits a sample
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  Put32(&h[40], data_bytes);
  return h;
}

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void WavWriter::Begin(uint32_t rate_hz, uint16_t channels) {
  rate_hz_ = rate_hz;
  channels_ = channels;
  UpdateHeader();
}

bool WavWriter::Append(std::span<const uint8_t> bytes) {
  // The limit is compared against the space left, so data_bytes_ + size is never computed and
  // cannot wrap.
  if (bytes.size() > kMaxDataBytes - data_bytes_) return false;
  // The seek is needed because UpdateHeader leaves the position after a pad byte, which this write
  // then covers.
  std::fseek(file_, kWavHeaderBytes + data_bytes_, SEEK_SET);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  // A failed write is counted anyway, and Close later reports it through failed_.
  data_bytes_ += static_cast<uint32_t>(bytes.size());
  return true;
}

void WavWriter::UpdateHeader() {
  const auto header = WavHeader(rate_hz_, channels_, data_bytes_);
  std::fseek(file_, 0, SEEK_SET);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) failed_ = true;
  // RIFF chunks are word-aligned.
  std::fseek(file_, kWavHeaderBytes + data_bytes_, SEEK_SET);
  // The pad byte is not counted in data_bytes_.
  if (data_bytes_ % 2 && std::fputc(0, file_) == EOF) failed_ = true;
  if (std::fflush(file_) != 0) failed_ = true;
}

bool WavWriter::Close() {
  UpdateHeader();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed && !failed_;
}

}  // namespace player
