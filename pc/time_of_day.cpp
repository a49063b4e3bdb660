/*
 * Supplies the BIOS real-time clock read and the DOS get and set time. The clock's seconds come
 * from the host's local time, or, on the virtual clock, from 10:00:00 plus the machine's elapsed
 * seconds. DOS time is a count of hundredths held against the BIOS tick count at which it was set,
 * so it moves on only as that tick count does. ResetTimeOfDay seeds both the tick count and that
 * count of hundredths from the clock.
 */
#include "pc/time_of_day.h"

#include <ctime>

#include "pc/bios_data.h"
#include "pc/clock.h"

namespace pc {
namespace {

constexpr uint32_t kVirtualStartSeconds = 10 * 3600;
constexpr uint64_t kHundredthsPerDay = 8'640'000;
// A timer tick lasts 65536 / 1193182 s.
constexpr uint64_t kHundredthsPerTickNumerator = 6'553'600;
constexpr uint64_t kTickDenominator = 1'193'182;

bool clock_present = true;
// DOS counts the time from the tick at which it was last set.
uint32_t set_hundredths = 0;
uint32_t set_at_tick = 0;

uint8_t Bcd(uint32_t value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

uint32_t ClockSeconds() {
  if (GetClockMode() == ClockMode::kVirtual) {
    return static_cast<uint32_t>((kVirtualStartSeconds + NowMicros() / 1'000'000) % 86400);
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

}  // namespace

bool BiosReadRealTimeClock(BcdTime& time) {
  if (!clock_present) return false;
  uint32_t s = ClockSeconds();
  time = {Bcd(s / 3600), Bcd(s / 60 % 60), Bcd(s % 60)};
  return true;
}

void SetRealTimeClockPresent(bool present) { clock_present = present; }

DosTime DosGetTime() {
  // Adding kTicksPerDay before the subtraction keeps the difference from going below zero when the
  // tick count has wrapped at midnight since the time was set.
  uint64_t ticks = (BiosTickCount() + kTicksPerDay - set_at_tick) % kTicksPerDay;
  uint64_t cs = (set_hundredths + ticks * kHundredthsPerTickNumerator / kTickDenominator) % kHundredthsPerDay;
  return {static_cast<uint8_t>(cs / 360000), static_cast<uint8_t>(cs / 6000 % 60), static_cast<uint8_t>(cs / 100 % 60),
          static_cast<uint8_t>(cs % 100)};
}

bool DosSetTime(const DosTime& t) {
  if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.hundredths > 99) return false;
  set_hundredths = ((t.hours * 60u + t.minutes) * 60u + t.seconds) * 100u + t.hundredths;
  set_at_tick = BiosTickCount();
  return true;
}

void ResetTimeOfDay() {
  clock_present = true;
  uint32_t s = ClockSeconds();
  // Ticks since midnight are seconds x 1193182 / 65536, worked in 64 bits so the product cannot
  // overflow: 10:00:00 (36000 s) gives 655434 ticks.
  SetBiosTickCount(static_cast<uint32_t>(uint64_t{s} * kTickDenominator / 65536));
  set_hundredths = s * 100;
  set_at_tick = BiosTickCount();
}

}  // namespace pc
