/*
 * Keeps the two parts of the BIOS data area the program can read: the LPT base table and the tick
 * count since midnight. ReadBiosWord serves them as the 16-bit words the program sees, the tick
 * count split into low and high halves.
 */
#include "pc/bios_data.h"

#include <array>
#include <atomic>

namespace pc {
namespace {

std::array<uint16_t, 3> parallel_ports{};
// Counted on whichever thread runs the timer, read and set by the program.
std::atomic<uint32_t> tick_count{0};

}  // namespace

uint16_t ReadBiosWord(uint16_t offset) {
  // Only the even offsets 8, 10 and 12 name a port word; an odd offset inside the table reads 0.
  if (offset >= kBiosParallelPorts && offset < kBiosParallelPorts + 6 && offset % 2 == 0) {
    return parallel_ports[(offset - kBiosParallelPorts) / 2];
  }
  if (offset == kBiosTickCount) return static_cast<uint16_t>(BiosTickCount());
  if (offset == kBiosTickCount + 2) return static_cast<uint16_t>(BiosTickCount() >> 16);
  return 0;
}

uint32_t BiosTickCount() { return tick_count.load(std::memory_order_relaxed); }

void SetBiosTickCount(uint32_t ticks) { tick_count.store(ticks % kTicksPerDay, std::memory_order_relaxed); }

void CountBiosTick() {
  uint32_t next = BiosTickCount() + 1;
  tick_count.store(next >= kTicksPerDay ? 0 : next, std::memory_order_relaxed);
}

void SetBiosParallelPort(int index, uint16_t base) {
  if (index >= 0 && index < 3) parallel_ports[index] = base;
}

void ResetBiosData() {
  parallel_ports.fill(0);
  tick_count = 0;
}

}  // namespace pc
