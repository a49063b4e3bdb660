#pragma once
// The real-time clock (BIOS interrupt 1Ah) and the DOS time of day (functions
// 2Ch and 2Dh), which DOS keeps from the BIOS timer ticks.
#include <cstdint>

namespace pc {

struct BcdTime {
  uint8_t hours;    // BCD
  uint8_t minutes;  // BCD
  uint8_t seconds;  // BCD
};

// Function 02h: false (carry set) when the clock cannot be read. On the
// virtual clock it starts at 10:00:00 at each machine reset.
bool BiosReadRealTimeClock(BcdTime& time);
// Machines without a working clock (tests).
void SetRealTimeClockPresent(bool present);

struct DosTime {
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t hundredths;
  bool operator==(const DosTime&) const = default;
};

DosTime DosGetTime();
// False (AL = FFh) and no change when the time is not valid.
bool DosSetTime(const DosTime& time);

void ResetTimeOfDay();

}  // namespace pc
