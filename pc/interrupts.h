#pragma once
// The interrupt side of the machine: the interrupt controller (ports 20h and
// 21h), the interrupt vectors, the processor's interrupt flag and the BIOS
// timer handler that keeps the time of day.
#include <cstdint>

namespace pc {

// An interrupt service routine. It returns from the interrupt by returning.
using InterruptHandler = void (*)();

constexpr uint16_t kInterruptCommandPort = 0x20;
constexpr uint16_t kInterruptMaskPort = 0x21;
constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kEndOfInterrupt = 0x20;  // non-specific, to port 20h

// DOS get / set interrupt vector (functions 35h and 25h).
InterruptHandler GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptHandler handler);

// CLI and STI. While interrupts are disabled no timer interrupt runs: on the
// audio thread the machine waits for the foreground to enable them again.
// Never call them from inside an interrupt handler; never nest them.
void DisableInterrupts();
void EnableInterrupts();

// The BIOS's own timer handler: counts the tick at 0040:006Ch and sends the
// end of interrupt.
void BiosTimerHandler();

// The controller's state, for the machine's timer and for tests.
uint8_t InterruptMask();
bool TimerInService();

// For the machine's timer: taking the interrupt flag for a run of interrupts
// (fails while the program has interrupts disabled), and the in-service bit
// that the end of interrupt clears.
bool TryHoldInterruptFlag();
void ReleaseInterruptFlag();
void MarkTimerInService();

void ResetInterrupts();

}  // namespace pc
