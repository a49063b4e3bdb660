#pragma once
// The note periods of the sixteen finetune rows, read as one list.
#include <cstdint>

namespace player {

inline constexpr int kPeriodsPerRow = 36;
// Sixteen rows of 36 periods, highest period first, then two entries of 257
// so that a search that runs one or two places past row 15 still reads the table.
inline constexpr int kPeriodTableSize = 16 * kPeriodsPerRow + 2;

extern const uint16_t PeriodTable[kPeriodTableSize];

// Index in row `finetune` (0..15) of the first period <= `period`, or -1 when
// every period of the row is above it.
int FindPeriodIndex(uint8_t finetune, uint16_t period);

// Entry `index` of the contiguous table, with indexes past its end reading the
// last entry (an arpeggio on finetune 15 can ask for up to 590).
uint16_t PeriodAt(int index);

}  // namespace player
