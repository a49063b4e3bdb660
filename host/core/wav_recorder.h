#pragma once
// VELMORA_WAV: what the listened sound device put out on the virtual clock,
// as 8-bit unsigned PCM. The first start of the music creates the file; later
// starts append to it in the format of the first.
#include <string>

#include "pc/sound.h"
#include "player/wav_writer.h"

namespace host {

class WavRecorder : public pc::SoundSink {
 public:
  explicit WavRecorder(std::string path);

  void Begin(uint32_t rate_hz, int channels) override;
  void Frames(const pc::AudioFrame* frames, size_t count) override;
  void End() override;

  // A message when the file could not be written; "" otherwise.
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  player::WavWriter wav_;
  int open_channels_ = 0;  // of the running start, 0 between starts
  std::string error_;
};

}  // namespace host
