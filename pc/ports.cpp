#include "pc/ports.h"

#include <array>
#include <cstdio>

namespace pc {
namespace {

constexpr uint8_t kFloatingBus = 0xFF;

std::array<PortDevice*, 0x10000> devices{};
bool attached = false;  // a device has been attached since the last reset
bool logging = false;
std::vector<PortAccess> port_log;

}  // namespace

void AttachPorts(uint16_t first, uint16_t count, PortDevice* device) {
  attached = attached || device != nullptr;
  for (uint32_t p = first; p < uint32_t{first} + count && p <= 0xFFFF; ++p) devices[p] = device;
}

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
  // Only when needed: the table's pages are not touched by a program that
  // never attaches a device.
  if (attached) devices.fill(nullptr);
  attached = false;
  logging = false;
  port_log.clear();
}

}  // namespace pc
