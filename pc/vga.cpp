/*
 * Emulates the VGA DAC's index and data ports and input status 1 on top of the shared video state.
 * DAC reads and writes each keep their own register index and colour component, stepping through
 * red, green and blue of successive registers. Writes mark the DAC as changed for the frame
 * builder. A status read works out the retrace from the machine clock's place in a 70 Hz frame. On
 * the virtual clock, a status read also uses up time, but it never steps past the next edge of the
 * retrace bit.
 */
#include "pc/vga.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/ports.h"

namespace pc {
namespace {

constexpr uint64_t kScale = 1'000'000;  // position in a frame, in 1/70 us
constexpr uint64_t kRetraceScaled = kRetraceMicros * kFramesPerSecond;

struct DacPorts {
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  uint8_t write_component = 0;  // 0 red, 1 green, 2 blue
  uint8_t read_component = 0;
  bool last_was_read = false;
};

DacPorts dac_ports;

class VgaPorts : public PortDevice {
 public:
  uint8_t In(uint16_t port) override { return VgaPortRead(port); }
  void Out(uint16_t port, uint8_t value) override { VgaPortWrite(port, value); }
};

VgaPorts vga_ports;

// A frame is kScale units long: 10000 us gives 700000, seven tenths of the way into a frame, while
// the retrace covers units 0..4479 (64 x 70).
uint64_t FramePosition(uint64_t micros) { return micros * kFramesPerSecond % kScale; }

// Microseconds from `micros` to the next change of the retrace bit (at least 1).
uint64_t MicrosToNextEdge(uint64_t micros) {
  uint64_t pos = FramePosition(micros);
  // Inside the retrace, the next edge is the end of the retrace; otherwise it is the start of the
  // next frame. Rounding up, with a floor of 1 us, keeps a wait from stopping short of the edge.
  uint64_t target = pos < kRetraceScaled ? kRetraceScaled : kScale;
  return std::max<uint64_t>(1, (target - pos + kFramesPerSecond - 1) / kFramesPerSecond);
}

void Advance(uint8_t& index, uint8_t& component) {
  if (++component == 3) {
    component = 0;
    ++index;  // wraps after register 255
  }
}

void WriteDacData(uint8_t value) {
  // Only the low 6 bits are kept, the width of a DAC component.
  Video().dac[dac_ports.write_index * 3 + dac_ports.write_component] = value & 63;
  MarkDac();
  Advance(dac_ports.write_index, dac_ports.write_component);
}

uint8_t ReadDacData() {
  uint8_t v = Video().dac[dac_ports.read_index * 3 + dac_ports.read_component];
  Advance(dac_ports.read_index, dac_ports.read_component);
  return v;
}

uint8_t ReadStatus() {
  uint64_t now = NowMicros();
  uint8_t status = InVerticalRetrace(now) ? kStatusRetrace | kStatusDisplayOff : 0;
  if (GetClockMode() == ClockMode::kVirtual) Wait(std::min(kStatusReadMicros, MicrosToNextEdge(now)));
  return status;
}

}  // namespace

bool InVerticalRetrace(uint64_t micros) { return FramePosition(micros) < kRetraceScaled; }

void VgaPortWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacReadIndexPort:
      dac_ports.read_index = value;
      dac_ports.read_component = 0;
      dac_ports.last_was_read = true;
      break;
    case kDacWriteIndexPort:
      dac_ports.write_index = value;
      dac_ports.write_component = 0;
      dac_ports.last_was_read = false;
      break;
    case kDacDataPort:
      WriteDacData(value);
      break;
    default:
      break;
  }
}

uint8_t VgaPortRead(uint16_t port) {
  switch (port) {
    case kDacReadIndexPort:
      // Returns 3 after a read index was set and 0 after a write index, so a program can tell
      // which direction the DAC was last set for.
      return dac_ports.last_was_read ? 3 : 0;
    case kDacWriteIndexPort:
      return dac_ports.write_index;
    case kDacDataPort:
      return ReadDacData();
    case kInputStatusPort:
      return ReadStatus();
    default:
      return 0xFF;
  }
}

Rgb8 DacColor(const VideoState& frame, int reg) {
  const uint8_t* rgb = &frame.dac[static_cast<size_t>(reg & 255) * 3];
  return {Dac8(rgb[0]), Dac8(rgb[1]), Dac8(rgb[2])};
}

Rgb8 TextForeground(const VideoState& frame, uint8_t attr) { return DacColor(frame, TextColorRegister(attr & 15)); }

Rgb8 TextBackground(const VideoState& frame, uint8_t attr) {
  return DacColor(frame, TextColorRegister(AttrBackground(frame, attr)));
}

void ResetVga() {
  dac_ports = DacPorts{};
  AttachPorts(kDacReadIndexPort, 3, &vga_ports);
  AttachPorts(kInputStatusPort, 1, &vga_ports);
}

}  // namespace pc
