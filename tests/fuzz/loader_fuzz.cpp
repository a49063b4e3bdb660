// Any bytes as a module file: load it, start its samples straight from the
// header (lengths, loop points and periods as the file says, however they
// lie), run the sequencer and the mixer over it, then free it. The pool poisons everything outside live blocks,
// so ASan sees any read past a sample block.
#include <cstdint>
#include <cstdlib>

#include "pc/dos_memory.h"
#include "player/memory.h"
#include "player/mixer.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace player;

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Music voice i plays the sample named by cell i of the first row.
void TriggerFromFirstRow(int voice_index) {
  const uint8_t* cell = Module.ModuleImage + kHeaderBytes + 4 * voice_index;
  int sample = ((cell[2] >> 4) | (cell[0] & 16)) % kSampleCount + 1;
  const uint8_t* record = Module.ModuleImage + 20 + 30 * (sample - 1);
  MixVoice& voice = Voices[voice_index];
  voice.Data = nullptr;
  if (!Module.SampleTable[sample - 1]) return;
  uint16_t unit = Module.WordAddressing ? 1 : 2;
  voice.Position = 0;
  voice.Fraction = 0;
  voice.End = static_cast<uint16_t>(unit * Word(record + 22) - 3);
  voice.Step = ComputeStep(static_cast<uint16_t>((cell[0] & 15) << 8 | cell[1]));
  voice.MixVolume = static_cast<int8_t>(record[25]);
  voice.LoopStart = static_cast<uint16_t>(unit * Word(record + 26));
  voice.LoopEnd = static_cast<uint16_t>(unit * (Word(record + 26) + Word(record + 28)) - 3);
  voice.DataLast = Module.SampleBlockBytes[sample - 1] - 1;
  voice.Data = Module.SampleTable[sample - 1];
}

template <Addressing kMode>
void MixSome(int samples) {
  MixOutput out;
  for (int i = 0; i < samples; ++i) {
    MixStage<Layout::kStereo, kMode>(out);
    FifthVoiceStage<Layout::kStereo, kMode>(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::WriteInput("FUZZ.MOD", data, size);

  pc::dos::ResetMemory();
  ResetPlayerState();
  Settings.SampleRate = 10000;
  uint16_t result = 0;
  ModLoadZ(result, "FUZZ.MOD");
  if (result == 0) {
    for (int i = 0; i < kMusicVoices; ++i) TriggerFromFirstRow(i);
    ModPlaySample(static_cast<uint16_t>(size % 32), static_cast<uint16_t>(size % 900));
    // Then the sequencer's own notes and effects, a tick at a time.
    Sequencer.SequencerHalted = 0;
    for (int tick = 0; tick < 200; ++tick) {
      if (tick % 2 == 0) SequencerTick();
      if (Module.WordAddressing) {
        MixSome<Addressing::kWord>(20);
      } else {
        MixSome<Addressing::kByte>(20);
      }
    }
    FreeModuleBlocks();
  }
  if (pc::dos::AllocatedBlocks() != 0) std::abort();  // a load that fails or ends frees everything
  return 0;
}
