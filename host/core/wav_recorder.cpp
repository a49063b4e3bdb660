/*
 * A pc::SoundSink that writes the machine's 8-bit frames to a single WAV file across several Begin
 * and End pairs. The first Begin opens the file and fixes its rate and channels. Each later Begin
 * only records its own channel count, which Frames uses to fit each frame to the file's layout.
 * End rewrites the header.
 */
#include "host/core/wav_recorder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace host {

WavRecorder::WavRecorder(std::string path) : path_(std::move(path)) {}

void WavRecorder::Begin(uint32_t rate_hz, int channels) {
  // A failed open sets error_, so later starts do not try again, and open_channels_ stays 0, so
  // Frames writes nothing.
  if (!wav_.IsOpen() && error_.empty()) {
    if (!wav_.Open(path_)) {
      error_ = "VELMORA_WAV: cannot write '" + path_ + "'";
      return;
    }
    wav_.Begin(rate_hz, static_cast<uint16_t>(channels));
  }
  open_channels_ = channels;
}

void WavRecorder::Frames(const pc::AudioFrame* frames, size_t count) {
  if (!wav_.IsOpen() || open_channels_ == 0) return;
  std::vector<uint8_t> bytes;
  bytes.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // A later start in another channel count is fitted to the file's.
    if (wav_.channels() == 2) {
      bytes.push_back(frames[i].left);
      bytes.push_back(open_channels_ == 2 ? frames[i].right : frames[i].left);
    } else {
      // A stereo run into a mono file averages the two sides: 100 and 200 give 150.
      bytes.push_back(open_channels_ == 2 ? static_cast<uint8_t>((frames[i].left + frames[i].right) / 2)
                                          : frames[i].left);
    }
  }
  wav_.Append(bytes);  // nothing past the format's limit
}

void WavRecorder::End() {
  open_channels_ = 0;
  if (wav_.IsOpen()) wav_.UpdateHeader();
}

}  // namespace host
