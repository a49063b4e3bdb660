#pragma once
#include <cstdint>

namespace pc {

// Virtual time moves only when the program waits, so runs repeat bit for bit;
// real time is the host's clock, with the timer driven by the audio thread.
enum class ClockMode { kVirtual, kReal };

void SetClockMode(ClockMode mode);
ClockMode GetClockMode();

// Microseconds since the machine was reset.
uint64_t NowMicros();

// Lets `micros` pass: virtual time advances (running the timer's interrupts for
// the span); real time sleeps.
void Wait(uint64_t micros);

// How real time passes in Wait: the thread sleeps unless a host that must
// not block (the web page) hands in its own way of yielding.
using RealSleeper = void (*)(uint64_t micros);
void SetRealSleeper(RealSleeper sleeper);

// Called with each span of virtual time that passes, on the program's thread.
using VirtualTimeListener = void (*)(uint64_t from_us, uint64_t to_us);
void SetVirtualTimeListener(VirtualTimeListener listener);

void ResetClock();

}  // namespace pc
