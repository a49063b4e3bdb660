/*
 * Puts the port bus and every device on it back to power-on state; the ports are reset first,
 * before ResetInterrupts attaches the controller to them.
 */
#include "pc/hardware.h"

#include "pc/bios_data.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "pc/sound.h"
#include "pc/sound_devices.h"
#include "pc/time_of_day.h"
#include "pc/timer.h"
#include "pc/vga.h"

namespace pc {

void ResetHardware() {
  ResetPorts();
  ResetBiosData();
  ResetInterrupts();
  ResetTimer();
  InstallSoundDevices(CurrentMachineSettings());
  ResetTimeOfDay();
  ResetMachineTimer();
  ResetVga();
}

}  // namespace pc
