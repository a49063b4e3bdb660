#include "player/playback.h"

#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/sound.h"
#include "pc/time_of_day.h"
#include "pc/timer.h"
#include "player/devices.h"
#include "player/interrupt.h"
#include "player/memory.h"
#include "player/output_stages.h"
#include "player/state.h"

namespace player {
namespace {

constexpr uint8_t kAllMasked = 0xFF;

void WriteMask(uint8_t mask) {
  pc::DisableInterrupts();
  pc::PortOut(pc::kInterruptMaskPort, mask);
  pc::EnableInterrupts();
}

uint8_t FromBcd(uint8_t bcd) { return static_cast<uint8_t>(10 * (bcd >> 4) + (bcd & 0x0F)); }

// On any way out of the program: the music stops as ModStop stops it, and no
// sample interrupt stays on the timer.
void ShutdownPlayback() {
  if (Flags.Playing) {
    Sequencer.SequencerHalted = 1;
    Flags.Playing = 0;
    StopPlayback();
  }
  pc::StopListening();
  if (pc::GetInterruptVector(pc::kTimerVector) != SavedTimerVector.Load()) RestoreTimer();
}

}  // namespace

void StartPlayback() {
  pc::RegisterShutdown(&ShutdownPlayback);
  const DeviceEntry& entry = SelectedDeviceEntry();
  uint16_t recipe = Module.WordAddressing ? entry.WordRecipe : entry.ByteRecipe;
  FillOutputPorts(entry);
  SavedTimerVector = pc::GetInterruptVector(pc::kTimerVector);
  SampleInterrupt = BuildHandler(DeviceRecipe(recipe), Module.WordAddressing);
  Playback.SavedInterruptMask = pc::PortIn(pc::kInterruptMaskPort);
  WriteMask(kAllMasked);
  pc::SetInterruptVector(pc::kTimerVector, SampleInterrupt);
  pc::PortOut(pc::kTimerControlPort, 0x34);  // channel 0, low then high byte, rate generator
  pc::PortOut(pc::kTimerChannel0Port, static_cast<uint8_t>(Timing.TimerDivisor));
  pc::PortOut(pc::kTimerChannel0Port, 0x00);
  pc::PortOut(pc::kTimerControlPort, 0x90);  // channel 2, low byte only, interrupt on terminal count
  pc::PortOut(pc::kSpeakerGatePort, pc::PortIn(pc::kSpeakerGatePort) | 0x03);
  // Connected while still masked, so the first sample is heard too.
  pc::Listen(ListeningFor(entry));
  WriteMask(Playback.SavedInterruptMask);
  Sequencer.SequencerHalted = 0;
}

void RestoreTimer() {
  WriteMask(kAllMasked);
  pc::StopListening();
  pc::PortOut(pc::kSpeakerGatePort, pc::PortIn(pc::kSpeakerGatePort) & 0xFC);
  pc::PortOut(pc::kTimerControlPort, 0x34);
  pc::PortOut(pc::kTimerChannel0Port, 0x00);
  pc::PortOut(pc::kTimerChannel0Port, 0x00);
  pc::PortOut(pc::kTimerControlPort, 0xB6);  // channel 2, low then high byte, square wave
  pc::PortOut(pc::kTimerChannel2Port, 0x33);
  pc::PortOut(pc::kTimerChannel2Port, 0x05);
  pc::SetInterruptVector(pc::kTimerVector, SavedTimerVector.Load());
  WriteMask(Playback.SavedInterruptMask);
  Sequencer.SequencerHalted = 1;
  if (SelectedDeviceEntry().PortSetupKind == kSetupSoundSource) SoundSourceStop();
}

void ResyncDosClock() {
  pc::BcdTime rtc{};
  if (!pc::BiosReadRealTimeClock(rtc)) return;
  // A clock that returns digits outside BCD gives a time DOS refuses.
  pc::DosSetTime({FromBcd(rtc.hours), FromBcd(rtc.minutes), FromBcd(rtc.seconds), 0});
}

void StopPlayback() {
  if (Sequencer.SequencerHalted == 1) RestoreTimer();
  ResyncDosClock();
  FreeModuleBlocks();
}

}  // namespace player
