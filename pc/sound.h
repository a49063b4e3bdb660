#pragma once
// The machine's timer at work, and the sound that comes out of it: the timer
// interrupt runs at channel 0's rate, and after each interrupt the device the
// speakers are connected to gives one frame. On the virtual clock the timer
// runs as time passes on the program's thread; live, the host's audio thread
// runs it as its buffers need.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/sound_devices.h"

namespace pc {

// Which output the host hears.
enum class ListenKind {
  kNone,
  kSpeaker,  // the PC speaker's duty cycle in each sample period, mono
  kMono,     // the device at `port`, mono
  kStereo,   // the device at `port`, both of its channels
  kPair,     // the devices at `port` (left) and `second_port` (right)
};

struct Listening {
  ListenKind kind = ListenKind::kNone;
  uint16_t port = 0;
  uint16_t second_port = 0;
};

int ListeningChannels(ListenKind kind);

// Receives what the listened device puts out on the virtual clock, from
// Listen to StopListening, on the program's thread.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void Begin(uint32_t rate_hz, int channels) = 0;
  virtual void Frames(const AudioFrame* frames, size_t count) = 0;
  virtual void End() = 0;
};
void SetSoundSink(SoundSink* sink);

// Program side: connect the speakers once the timer runs at the sample rate,
// disconnect them before it is put back.
void Listen(const Listening& listening);
void StopListening();
Listening CurrentListening();

// Runs the next `clocks` timer clocks: every interrupt that falls due is
// delivered (unless masked or still in service), and while listening one frame
// per period is appended to `frames`. Returns the rate of those frames in Hz,
// or 0 when nothing is listened to. Called by one thread at a time.
uint32_t RunMachineTimer(uint64_t clocks, std::vector<AudioFrame>& frames);
uint64_t MachineTimerClock();

// Puts the timer back to clock 0 and lets virtual time drive it.
void ResetMachineTimer();

}  // namespace pc
