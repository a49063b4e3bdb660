/*
 * Supplies the machine's time in one of two modes: virtual, a counter that only Wait advances and
 * whose every step is reported to the listener, or real, the steady clock measured from the last
 * ResetClock. In real mode Wait sleeps, through the host's sleeper when one is set.
 */
#include "pc/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pc {
namespace {

std::atomic<ClockMode> mode{ClockMode::kVirtual};
std::atomic<uint64_t> virtual_us{0};
std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
VirtualTimeListener listener = nullptr;
RealSleeper sleeper = nullptr;

}  // namespace

void SetClockMode(ClockMode m) { mode = m; }
ClockMode GetClockMode() { return mode; }

uint64_t NowMicros() {
  if (mode == ClockMode::kVirtual) return virtual_us;
  auto d = std::chrono::steady_clock::now() - real_start;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

void Wait(uint64_t micros) {
  if (micros == 0) return;
  if (mode == ClockMode::kReal) {
    if (sleeper) {
      sleeper(micros);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    return;
  }
  // The listener hears the span just passed: Wait(500) at 1000 reports 1000 to 1500.
  uint64_t from = virtual_us;
  virtual_us = from + micros;
  if (listener) listener(from, from + micros);
}

void SetRealSleeper(RealSleeper s) { sleeper = s; }

void SetVirtualTimeListener(VirtualTimeListener l) { listener = l; }

void ResetClock() {
  virtual_us = 0;
  real_start = std::chrono::steady_clock::now();
}

}  // namespace pc
