#pragma once
// The programmable interval timer (ports 40h..43h) with its channels 0 (the
// timer interrupt) and 2 (the speaker), and the speaker gate at port 61h.
#include <cstdint>

namespace pc {

constexpr uint32_t kTimerClockHz = 1193182;

constexpr uint16_t kTimerChannel0Port = 0x40;
constexpr uint16_t kTimerChannel2Port = 0x42;
constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint16_t kSpeakerGatePort = 0x61;

// Channel 0's reload value in timer clocks (1..65536); set by the program,
// taken up by the machine's timer at its next interrupt.
uint32_t TimerDivisor();
// Rate of the timer interrupt, rounded to the nearest Hz.
uint32_t TimerRateHz();

struct SpeakerTimerState {
  uint8_t mode;      // channel 2's counting mode, 0..5
  uint16_t count;    // the last count written (0 = 65536)
  uint8_t gate_port; // port 61h: bit 0 timer-2 gate, bit 1 speaker data
};
SpeakerTimerState SpeakerTimer();

// The speaker's position averaged over a sample period that starts at timer
// clock `start` and lasts `clocks`: 0 when it is held low throughout, 255 when
// it is high throughout. A count written in mode 0 holds channel 2's output low
// for that many clocks from the write.
uint8_t SpeakerLevel(uint64_t start, uint32_t clocks);

// For the machine's timer: the clock of the interrupt being run (channel 2
// counts start there) and whether channel 0 was reprogrammed since the last
// call (the new divisor counts from the next interrupt the machine schedules).
void SetTimerNow(uint64_t clock);
bool TakeTimerReload();

void ResetTimer();

}  // namespace pc
