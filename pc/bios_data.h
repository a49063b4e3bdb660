#pragma once
// The words of the BIOS data area (segment 0040h) that the program reads:
// the parallel-port table and the timer tick count.
#include <cstdint>

namespace pc {

constexpr uint16_t kBiosParallelPorts = 0x0008;  // three words: LPT1..LPT3 base, 0 = absent
constexpr uint16_t kBiosTickCount = 0x006C;      // doubleword, ticks since midnight
constexpr uint32_t kTicksPerDay = 0x1800B0;

// Words of 0040:0008..000D and 0040:006C..006F; any other offset reads 0.
uint16_t ReadBiosWord(uint16_t offset);

uint32_t BiosTickCount();
void SetBiosTickCount(uint32_t ticks);
// One timer tick, as the BIOS handler counts it (wrapping at midnight).
void CountBiosTick();

void SetBiosParallelPort(int index, uint16_t base);  // index 0..2

void ResetBiosData();

}  // namespace pc
