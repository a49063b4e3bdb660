/*
 * Routes port reads and writes through a table that holds one device pointer for each 16-bit port,
 * reading FFh where no device is attached. Each access can also be appended to a log. Attaching
 * records its range so that a reset detaches only those ranges. Once more than 64 ranges have been
 * recorded, tracking stops and a reset clears the whole table instead.
 */
#include "pc/ports.h"

#include <array>
#include <cstdio>

namespace pc {
namespace {

constexpr uint8_t kFloatingBus = 0xFF;

std::array<PortDevice*, 0x10000> devices{};
// The port ranges given a device since the last reset, so that a reset
// clears only those; past kMostRanges, the whole table.
struct PortRange {
  uint16_t first, count;
};
constexpr size_t kMostRanges = 64;
std::vector<PortRange> attached;
bool attached_many = false;
bool logging = false;
std::vector<PortAccess> port_log;

}  // namespace

void AttachPorts(uint16_t first, uint16_t count, PortDevice* device) {
  if (device && !attached_many) {
    attached.push_back({first, count});
    // The flag turns true on the 65th range, and later attaches are no longer recorded.
    attached_many = attached.size() > kMostRanges;
  }
  // p is 32-bit, so first + count cannot wrap: first FFF0h with count 20h stops at FFFFh.
  for (uint32_t p = first; p < uint32_t{first} + count && p <= 0xFFFF; ++p) devices[p] = device;
}

// Detaching passes a null device, so it is not recorded as a range.
void DetachPorts(uint16_t first, uint16_t count) { AttachPorts(first, count, nullptr); }

PortDevice* DeviceAt(uint16_t port) { return devices[port]; }

uint8_t PortIn(uint16_t port) {
  PortDevice* device = devices[port];
  uint8_t value = device ? device->In(port) : kFloatingBus;
  if (logging) port_log.push_back({false, port, value});
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  if (logging) port_log.push_back({true, port, value});
  if (PortDevice* device = devices[port]) device->Out(port, value);
}

void StartPortLog() {
  port_log.clear();
  logging = true;
}

std::vector<PortAccess> StopPortLog() {
  logging = false;
  return std::move(port_log);
}

std::string FormatPortAccess(const PortAccess& access) {
  char text[24];
  std::snprintf(text, sizeof text, "%s %X %02X", access.is_out ? "out" : "in", access.port, access.value);
  return text;
}

void ResetPorts() {
  if (attached_many) {
    devices.fill(nullptr);
  } else {
    for (const PortRange& range : attached) DetachPorts(range.first, range.count);
  }
  attached.clear();
  attached_many = false;
  logging = false;
  port_log.clear();
}

}  // namespace pc
