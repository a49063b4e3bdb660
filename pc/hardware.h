#pragma once
// The machine's port hardware as a whole.

namespace pc {

// Power-on state of the port bus and everything on it: timer, interrupt
// controller and vectors, BIOS data, time of day, and the sound hardware of
// the current machine settings.
void ResetHardware();

}  // namespace pc
