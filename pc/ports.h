#pragma once
// The I/O port bus: byte reads and writes by port number, answered by the
// devices attached to each port range. A port with nothing attached reads FFh
// (the floating bus) and ignores writes.
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// The device answers ports first .. first + count - 1 until detached or reset.
void AttachPorts(uint16_t first, uint16_t count, PortDevice* device);
void DetachPorts(uint16_t first, uint16_t count);
PortDevice* DeviceAt(uint16_t port);

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// An optional record of every access, for tests. Only for runs on one thread.
struct PortAccess {
  bool is_out;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};
void StartPortLog();
std::vector<PortAccess> StopPortLog();
// "out 43 34" or "in 21 B8", one per access, in hex.
std::string FormatPortAccess(const PortAccess& access);

// Empties the bus (machine reset).
void ResetPorts();

}  // namespace pc
