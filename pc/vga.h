#pragma once
// The VGA registers that the program reaches by port: the DAC (3C7h read
// index, 3C8h write index, 3C9h data) and input status 1 (3DAh) with its
// vertical retrace bit.
#include <cstdint>

#include "pc/video.h"

namespace pc {

constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kInputStatusPort = 0x3DA;

constexpr uint8_t kStatusDisplayOff = 0x01;
constexpr uint8_t kStatusRetrace = 0x08;

// Text mode 3 and mode 13h both scan at 70 Hz; the vertical sync lasts two
// of the 449 lines.
constexpr int kFramesPerSecond = 70;
constexpr uint64_t kRetraceMicros = 64;
// What one read of the status port costs on the virtual clock, at most: a
// read never steps over a change of the retrace bit, so polls see every edge.
constexpr uint64_t kStatusReadMicros = 100;

// What the port bus calls; ResetVga attaches them.
void VgaPortWrite(uint16_t port, uint8_t value);
uint8_t VgaPortRead(uint16_t port);

// Whether the beam is in the vertical sync at `micros` on the machine clock.
bool InVerticalRetrace(uint64_t micros);

// A 6-bit DAC value widened to 8 bits, as front ends show it.
constexpr uint8_t Dac8(uint8_t v) { return static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4)); }

struct Rgb8 {
  uint8_t r, g, b;
};
// The colour of DAC register `reg` in a frame, widened to 8 bits.
Rgb8 DacColor(const VideoState& frame, int reg);
// Foreground and background of a text attribute through the frame's DAC; bit 7
// is blink, so the background has 8 colours, unless the frame's blink is off.
Rgb8 TextForeground(const VideoState& frame, uint8_t attr);
Rgb8 TextBackground(const VideoState& frame, uint8_t attr);

// Power-on state of the DAC ports; attaches them to the port bus.
void ResetVga();

}  // namespace pc
