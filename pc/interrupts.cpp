#include "pc/interrupts.h"

#include <array>
#include <atomic>
#include <mutex>

#include "pc/bios_data.h"
#include "pc/ports.h"

namespace pc {
namespace {

constexpr uint8_t kBootMask = 0xB8;  // what a BIOS leaves: timer, keyboard, cascade, COM1/2, disk open

// The controller. The mask is written by the program and read by the timer's
// thread; the in-service bit belongs to the timer's thread.
class InterruptController : public PortDevice {
 public:
  uint8_t In(uint16_t port) override { return port == kInterruptMaskPort ? mask.load(std::memory_order_relaxed) : 0; }
  void Out(uint16_t port, uint8_t value) override {
    if (port == kInterruptMaskPort) {
      mask.store(value, std::memory_order_relaxed);
    } else if (value == kEndOfInterrupt || value == 0x60) {  // non-specific, or specific for IRQ 0
      timer_in_service.store(false, std::memory_order_relaxed);
    }
  }
  std::atomic<uint8_t> mask{kBootMask};
  std::atomic<bool> timer_in_service{false};
};

InterruptController controller;
std::array<std::atomic<InterruptHandler>, 256> vectors{};
std::mutex interrupt_flag;

}  // namespace

InterruptHandler GetInterruptVector(uint8_t number) { return vectors[number].load(); }
void SetInterruptVector(uint8_t number, InterruptHandler handler) { vectors[number].store(handler); }

void DisableInterrupts() { interrupt_flag.lock(); }
void EnableInterrupts() { interrupt_flag.unlock(); }

bool TryHoldInterruptFlag() { return interrupt_flag.try_lock(); }
void ReleaseInterruptFlag() { interrupt_flag.unlock(); }

void BiosTimerHandler() {
  CountBiosTick();
  PortOut(kInterruptCommandPort, kEndOfInterrupt);
}

uint8_t InterruptMask() { return controller.mask.load(std::memory_order_relaxed); }
bool TimerInService() { return controller.timer_in_service.load(std::memory_order_relaxed); }
void MarkTimerInService() { controller.timer_in_service.store(true, std::memory_order_relaxed); }

void ResetInterrupts() {
  controller.mask = kBootMask;
  controller.timer_in_service = false;
  for (auto& v : vectors) v = nullptr;
  vectors[kTimerVector] = &BiosTimerHandler;
  AttachPorts(kInterruptCommandPort, 2, &controller);
}

}  // namespace pc
