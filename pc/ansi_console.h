#pragma once
// The console device "CON" with an ANSI driver in front of it, as DOS with
// ANSI.SYS loaded offers it: bytes written to it are drawn into the text
// screen of the current mode at the BIOS cursor, escape sequences move the
// cursor, erase and set colours. The driver keeps its own colours, apart from
// the console services of pc/console.h.
#include <cstdint>
#include <string_view>

namespace pc::ansi {

// One byte of output; a sequence may arrive split over any number of calls.
void Write(uint8_t byte);
void Write(std::string_view bytes);

// The attribute the driver draws with.
uint8_t Attribute();

void Reset();
// Leaves any sequence begun but not finished: the next byte is read as text.
// Colours, modes and the saved cursor stay.
void ResetParser();

}  // namespace pc::ansi

namespace pc::dos {

// "CON" opened as a file for writing. It is a character device, so every byte
// reaches the driver at once.
class ConsoleDevice {
 public:
  // 0, or 2 for a name that is not the console device.
  int Open(std::string_view name);
  int Write(uint8_t byte);
  int Close();

 private:
  bool open_ = false;
};

// DOS function 01h: waits for a key byte, echoes it through the console
// device and returns it. The 0 before an extended key's scan code is not echoed.
uint8_t ReadCharWithEcho();

}  // namespace pc::dos
