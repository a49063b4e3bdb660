/*
 * Emulates the interval timer's ports for channels 0 and 2, and the speaker gate. Control and data
 * bytes from the program are decoded into each channel's access mode, and the bytes are assembled
 * into counts. Channel 0's count becomes the divisor that the machine's timer takes up after
 * TakeTimerReload reports it. Channel 2's mode and count, together with the gate, feed
 * SpeakerLevel, and SetTimerNow supplies the clock from which a mode-0 count holds the output low.
 */
#include "pc/timer.h"

#include <algorithm>
#include <atomic>

#include "pc/ports.h"

namespace pc {
namespace {

constexpr uint8_t kGateBits = 0x03;  // timer-2 gate and speaker data

enum Access : uint8_t { kLatch = 0, kLowOnly = 1, kHighOnly = 2, kLowThenHigh = 3 };

struct Channel {
  uint8_t access = kLowThenHigh;
  uint8_t mode = 3;
  bool high_next = false;  // the second byte of a low-then-high pair
  uint16_t partial = 0;
};

// A count of 0 stands for 65536 clocks, the counter's full range.
uint32_t Clocks(uint16_t count) { return count == 0 ? 0x10000 : count; }

// Everything here is written either by the program while the timer interrupt
// is masked or by the interrupt itself, so the two never meet; the atomics
// carry the values across threads.
class IntervalTimer : public PortDevice {
 public:
  uint8_t In(uint16_t port) override {
    return port == kSpeakerGatePort ? static_cast<uint8_t>(gate.load(std::memory_order_relaxed)) : 0;
  }

  void Out(uint16_t port, uint8_t value) override {
    switch (port) {
      case kTimerControlPort: Control(value); break;
      case kTimerChannel0Port: Data(channels[0], value, &IntervalTimer::LoadChannel0); break;
      case kTimerChannel2Port: Data(channels[2], value, &IntervalTimer::LoadChannel2); break;
      case kSpeakerGatePort: gate.store(value & 0x0F, std::memory_order_relaxed); break;
      default: break;
    }
  }

  void Control(uint8_t value) {
    // Bits 7-6 pick the channel, bits 5-4 the access and bits 3-1 the mode: 0xB6 is channel 2,
    // low-then-high, mode 3.
    int index = value >> 6;
    if (index == 3) return;  // read-back: nothing to read here
    Channel& c = channels[index];
    uint8_t access = (value >> 4) & 3;
    // A latch command leaves the channel's access, mode and byte pairing as they were, since In
    // returns 0 for the channel ports anyway.
    if (access == kLatch) return;
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are 2 and 3
    c.high_next = false;
    if (index == 2) {
      speaker_mode.store(c.mode, std::memory_order_relaxed);
      // Mode 0 drives the output low until a count has run out.
      low_until.store(c.mode == 0 ? UINT64_MAX : 0, std::memory_order_relaxed);
    }
  }

  // Builds a count according to the channel's access mode and passes it to the channel's loader.
  // With low-then-high access the first byte waits in `partial`: writing 0x00 and then 0x10 loads
  // 0x1000.
  void Data(Channel& c, uint8_t value, void (IntervalTimer::*load)(uint16_t)) {
    switch (c.access) {
      case kLowOnly: (this->*load)(value); break;
      case kHighOnly: (this->*load)(static_cast<uint16_t>(value << 8)); break;
      default:
        if (!c.high_next) {
          c.partial = value;
          c.high_next = true;
        } else {
          c.high_next = false;
          (this->*load)(static_cast<uint16_t>(c.partial | value << 8));
        }
    }
  }

  void LoadChannel0(uint16_t count) {
    divisor.store(Clocks(count), std::memory_order_relaxed);
    reloaded.store(true, std::memory_order_relaxed);
  }

  void LoadChannel2(uint16_t count) {
    speaker_count.store(count, std::memory_order_relaxed);
    if (speaker_mode.load(std::memory_order_relaxed) == 0) {
      // In mode 0 the output is held low for the count's clocks, measured from the interrupt clock
      // set by SetTimerNow, so a count of 0 holds it for 65536 clocks.
      low_until.store(now.load(std::memory_order_relaxed) + Clocks(count), std::memory_order_relaxed);
    }
  }

  void Reset() {
    for (Channel& c : channels) c = Channel{};
    divisor = 0x10000;
    reloaded = true;
    speaker_mode = 3;
    speaker_count = 0;
    low_until = 0;
    now = 0;
    gate = 0;
  }

  Channel channels[3];
  std::atomic<uint32_t> divisor{0x10000};
  std::atomic<bool> reloaded{true};
  std::atomic<uint8_t> speaker_mode{3};
  std::atomic<uint16_t> speaker_count{0};
  std::atomic<uint64_t> low_until{0};
  std::atomic<uint64_t> now{0};
  std::atomic<int> gate{0};
};

IntervalTimer timer;

}  // namespace

uint32_t TimerDivisor() { return timer.divisor.load(std::memory_order_relaxed); }

// This is a rounded division: the default divisor 65536 gives (1193182 + 32768) / 65536 = 18 Hz.
uint32_t TimerRateHz() { return (kTimerClockHz + TimerDivisor() / 2) / TimerDivisor(); }

SpeakerTimerState SpeakerTimer() {
  return {timer.speaker_mode.load(std::memory_order_relaxed), timer.speaker_count.load(std::memory_order_relaxed),
          static_cast<uint8_t>(timer.gate.load(std::memory_order_relaxed))};
}

uint8_t SpeakerLevel(uint64_t start, uint32_t clocks) {
  // Bit 0 (the gate) and bit 1 (speaker data) must both be set for any sound. A zero-length period
  // also returns 0, so the division below never meets zero.
  if ((timer.gate.load(std::memory_order_relaxed) & kGateBits) != kGateBits || clocks == 0) return 0;
  if (timer.speaker_mode.load(std::memory_order_relaxed) != 0) return 128;  // a tone averages to the middle
  uint64_t low_until = timer.low_until.load(std::memory_order_relaxed);
  // These are the clocks of the period still held low: none if the hold ended by `start`, and
  // never more than the whole period.
  uint64_t low = low_until <= start ? 0 : std::min<uint64_t>(low_until - start, clocks);
  // The high share of the period is scaled to 0..255 and rounded: 30 of 100 clocks low gives (70 x
  // 255 + 50) / 100 = 179.
  return static_cast<uint8_t>(((clocks - low) * 255 + clocks / 2) / clocks);
}

void SetTimerNow(uint64_t clock) { timer.now.store(clock, std::memory_order_relaxed); }

bool TakeTimerReload() { return timer.reloaded.exchange(false, std::memory_order_relaxed); }

void ResetTimer() {
  timer.Reset();
  // Attaches the four ports 40h..43h; writes to channel 1's port fall to the default case.
  AttachPorts(kTimerChannel0Port, kTimerControlPort - kTimerChannel0Port + 1, &timer);
  AttachPorts(kSpeakerGatePort, 1, &timer);
}

}  // namespace pc
