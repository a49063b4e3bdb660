#include "pc/sound_devices.h"

#include <atomic>
#include <deque>

#include "pc/bios_data.h"
#include "pc/ports.h"

namespace pc {
namespace {

constexpr uint8_t kSilence = 128;

// The data register (base), status (base + 1) and control (base + 2) of a
// printer port. Levels are written by the sample interrupt and read by the
// machine's timer on the same thread; the atomics only make the program's
// reads of them (tests, a menu) safe.
class ParallelPort : public PortDevice, public SoundSource {
 public:
  uint8_t In(uint16_t port) override {
    switch (port - base) {
      case 0: return data.load(std::memory_order_relaxed);
      case kParallelStatus: return Status();
      default: return control.load(std::memory_order_relaxed);
    }
  }
  void Out(uint16_t port, uint8_t value) override {
    if (port == base) {
      data.store(value, std::memory_order_relaxed);
    } else if (port == base + kParallelControl) {
      Control(control.exchange(value, std::memory_order_relaxed), value);
    }
  }
  virtual uint8_t Status() const { return 0xDF; }  // an idle printer port: not busy, no paper error
  virtual void Control(uint8_t, uint8_t) {}

  uint16_t base = 0;
  std::atomic<uint8_t> data{kSilence};
  std::atomic<uint8_t> control{0};
};

// An 8-bit DAC on the data lines: it plays whatever the register holds, so it
// also hears the bytes a Sound Source driver strobes out.
class ParallelDac : public ParallelPort {
 public:
  AudioFrame Level() const override {
    uint8_t level = data.load(std::memory_order_relaxed);
    return {level, level};
  }
};

// Two DACs behind one port: the strobe line (control bit 0) latches the data
// byte into the left one, the auto-feed line (bit 1) into the right one. Its
// detection loop returns data bit 7, inverted, on status bit 7.
class StereoOn1 : public ParallelPort {
 public:
  uint8_t Status() const override { return (data.load(std::memory_order_relaxed) & 0x80) ? 0x7F : 0xFF; }
  void Control(uint8_t previous, uint8_t value) override {
    uint8_t rising = value & ~previous;
    if (rising & 0x01) left.store(data.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (rising & 0x02) right.store(data.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  AudioFrame Level() const override {
    return {left.load(std::memory_order_relaxed), right.load(std::memory_order_relaxed)};
  }
  std::atomic<uint8_t> left{kSilence};
  std::atomic<uint8_t> right{kSilence};
};

// A Sound Blaster DSP: reset at base + 06h, data at + 0Ah, command and write
// status at + 0Ch, read status at + 0Eh. Always ready for a command.
class SoundBlaster : public PortDevice, public SoundSource {
 public:
  uint8_t In(uint16_t port) override {
    switch (port - base) {
      case kDspReadData: return ReadData();
      case kDspWrite: return 0x7F;  // bit 7 clear: ready for a command
      case kDspReadStatus: return output.empty() ? 0x7F : 0xFF;
      default: return 0xFF;
    }
  }
  void Out(uint16_t port, uint8_t value) override {
    if (port == base + kDspReset) Reset(value);
    if (port == base + kDspWrite && !in_reset) Command(value);
  }
  AudioFrame Level() const override {
    uint8_t level = speaker_on.load(std::memory_order_relaxed) ? dac.load(std::memory_order_relaxed) : kSilence;
    return {level, level};
  }

  void Reset(uint8_t value) {
    if (value & 1) {
      in_reset = true;
      return;
    }
    if (!in_reset) return;
    in_reset = false;
    output.assign(1, 0xAA);
    pending = Pending::kNone;
    speaker_on = false;
  }
  void Command(uint8_t value) {
    switch (pending) {
      case Pending::kDirectByte:
        dac.store(value, std::memory_order_relaxed);
        pending = Pending::kNone;
        return;
      case Pending::kIgnoredByte: pending = Pending::kNone; return;
      case Pending::kNone: break;
    }
    switch (value) {
      case 0x10: pending = Pending::kDirectByte; break;
      case 0x40: pending = Pending::kIgnoredByte; break;  // time constant
      case 0xD1: speaker_on = true; break;
      case 0xD3: speaker_on = false; break;
      case 0xE1: output.assign({2, 1}); break;  // version 2.01
      default: break;
    }
  }
  uint8_t ReadData() {
    if (output.empty()) return last_read;
    last_read = output.front();
    output.pop_front();
    return last_read;
  }

  enum class Pending { kNone, kDirectByte, kIgnoredByte };
  uint16_t base = 0;
  bool in_reset = false;
  Pending pending = Pending::kNone;
  std::deque<uint8_t> output;
  uint8_t last_read = 0xFF;
  std::atomic<bool> speaker_on{false};
  std::atomic<uint8_t> dac{kSilence};
};

ParallelDac dacs[3];
StereoOn1 stereo_adapters[3];
SoundBlaster sound_blaster;
SoundSource* sources[3] = {};
uint16_t sound_blaster_base = 0;

template <typename Port>
void InstallParallel(Port& port, int index) {
  port.base = kParallelBases[index];
  port.data = kSilence;
  port.control = 0;
  AttachPorts(port.base, kParallelPortCount, &port);
  SetBiosParallelPort(index, port.base);
  sources[index] = &port;
}

}  // namespace

SoundSource* SoundSourceAt(uint16_t port) {
  for (int k = 0; k < 3; ++k) {
    if (sources[k] && port >= kParallelBases[k] && port < kParallelBases[k] + kParallelPortCount) return sources[k];
  }
  if (sound_blaster_base && port >= sound_blaster_base && port < sound_blaster_base + kDspPortCount) {
    return &sound_blaster;
  }
  return nullptr;
}

void InstallSoundDevices(const MachineSettings& settings) {
  for (int k = 0; k < 3; ++k) {
    sources[k] = nullptr;
    SetBiosParallelPort(k, 0);
    switch (settings.parallel_ports[k]) {
      case ParallelDevice::kDac: InstallParallel(dacs[k], k); break;
      case ParallelDevice::kStereoOn1:
        stereo_adapters[k].left = kSilence;
        stereo_adapters[k].right = kSilence;
        InstallParallel(stereo_adapters[k], k);
        break;
      case ParallelDevice::kNone: break;
    }
  }
  sound_blaster_base = settings.sound_blaster_base;
  if (sound_blaster_base) {
    sound_blaster.base = sound_blaster_base;
    sound_blaster.in_reset = false;
    sound_blaster.pending = SoundBlaster::Pending::kNone;
    sound_blaster.output.clear();
    sound_blaster.speaker_on = false;
    sound_blaster.dac = kSilence;
    AttachPorts(sound_blaster_base, kDspPortCount, &sound_blaster);
  }
}

}  // namespace pc
