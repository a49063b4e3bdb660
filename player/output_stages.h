#pragma once
// The output stages: the last step of the sample interrupt before its tail,
// writing the mixer's signed sample A (and B on the stereo devices) to the
// device's ports. Each stage is a type whose functions the sample interrupt
// is composed from, so no test of the device remains per sample.
#include <array>
#include <cstdint>

#include "pc/sound.h"

namespace player {

struct DeviceEntry;

// Recipe numbers of the device table.
enum RecipeNumber : uint16_t {
  kRecipeSpeaker,
  kRecipeSingleDac,
  kRecipeTwoDacsMono,
  kRecipeTwoDacsStereo,
  kRecipeStereoOn1,
  kRecipeSoundSource,
  kRecipeSoundBlaster,
  kRecipeEmpty,
  kRecipeCount,
};

// Timer counts for channel 2 by the signed sample (index: the sample's byte).
extern const std::array<uint8_t, 256> SpeakerCountTable;

// The ports of the running output stage, filled in at each start.
struct OutputPorts {
  uint16_t first;    // data register, or the Sound Blaster's command port
  uint16_t second;   // the second DAC
  uint16_t control;  // the parallel port's control register
};
extern OutputPorts StagePorts;
// The Sound Source control port of the last start that used one; 0 = none.
extern uint16_t SoundSourceStopPort;

// Start of playback: fills StagePorts from the row's ports by its
// PortSetupKind (the Sound Source also gets its start write here).
void FillOutputPorts(const DeviceEntry& entry);
// After the timer is restored: the Sound Source's stop write, if one started.
void SoundSourceStop();

// What the host should hear while the row plays.
pc::Listening ListeningFor(const DeviceEntry& entry);

constexpr uint8_t Unsigned(int8_t a) { return static_cast<uint8_t>(a + 128); }

// A bound for the Sound Blaster's ready waits: a DSP that never gets ready
// loses samples instead of holding the interrupt for ever.
constexpr int kDspReadyPolls = 64;

struct SpeakerStage {
  static constexpr bool kStereo = false;
  // The stage enables interrupts after its write; here interrupts are only
  // taken between handlers, so that changes nothing.
  static void Output(int8_t a);
};
struct SingleDacStage {
  static constexpr bool kStereo = false;
  static void Output(int8_t a);
};
struct TwoDacsMonoStage {
  static constexpr bool kStereo = false;
  static void Output(int8_t a);
};
struct TwoDacsStereoStage {
  static constexpr bool kStereo = true;
  static void Output(int8_t a, int8_t b);
};
struct StereoOn1Stage {
  static constexpr bool kStereo = true;
  static void Output(int8_t a, int8_t b);
};
struct SoundSourceStage {
  static constexpr bool kStereo = false;
  static void Output(int8_t a);
};
struct SoundBlasterStage {
  static constexpr bool kStereo = false;
  static void Prologue();
  static void Output(int8_t a);
};

}  // namespace player
