// Any bytes as a module file: load it, start its samples straight from the
// header (lengths, loop points and periods as the file says, however they
// lie), run the sequencer and the mixer over it, then free it. The pool
// poisons everything outside live blocks, so ASan sees any read past a
// sample block. A voice starts a few steps before its end, and the mixing
// stops once every voice has passed its end or run its loop once: what
// comes after only repeats it.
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

constexpr int kLeadSteps = 16;  // steps from a voice's start to its end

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
  voice.Fraction = 0;
  voice.End = static_cast<uint16_t>(unit * Word(record + 22) - 3);
  voice.Step = ComputeStep(static_cast<uint16_t>((cell[0] & 15) << 8 | cell[1]));
  const uint16_t lead = static_cast<uint16_t>(kLeadSteps * ((voice.Step >> 8) + 1));
  voice.Position = voice.End > lead ? static_cast<uint16_t>(voice.End - lead) : 0;
  voice.MixVolume = static_cast<int8_t>(record[25]);
  voice.LoopStart = static_cast<uint16_t>(unit * Word(record + 26));
  voice.LoopEnd = static_cast<uint16_t>(unit * (Word(record + 26) + Word(record + 28)) - 3);
  voice.DataLast = Module.SampleBlockBytes[sample - 1] - 1;
  voice.Data = Module.SampleTable[sample - 1];
}

// Whether each voice has passed its end or gone round its loop since its
// sound last started or moved: the mixing took its position back, or it fell
// silent. Anything else that moves a voice (the sequencer) starts it anew.
class VoiceWatch {
 public:
  void Look(bool after_mixing) {
    for (int i = 0; i <= kFifthVoice; ++i) {
      const uint8_t* data = Voices[i].Data;
      const uint16_t position = Voices[i].Position;
      if (!after_mixing && (data != data_[i] || position != position_[i])) passed_[i] = false;
      if (!data || (after_mixing && position < position_[i])) passed_[i] = true;
      data_[i] = data;
      position_[i] = position;
    }
  }
  bool AllPassed() const {
    for (bool passed : passed_) {
      if (!passed) return false;
    }
    return true;
  }

 private:
  const uint8_t* data_[kFifthVoice + 1] = {};
  uint16_t position_[kFifthVoice + 1] = {};
  bool passed_[kFifthVoice + 1] = {};
};

template <Addressing kMode>
void MixSome(int samples, VoiceWatch& watch) {
  MixOutput out;
  for (int i = 0; i < samples && !watch.AllPassed(); ++i) {
    MixStage<Layout::kStereo, kMode>(out);
    FifthVoiceStage<Layout::kStereo, kMode>(out);
    watch.Look(true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::ServeInput("FUZZ.MOD", data, size);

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
    VoiceWatch watch;
    watch.Look(false);
    for (int tick = 0; tick < 200; ++tick) {
      if (tick % 2 == 0) SequencerTick();
      watch.Look(false);
      if (Module.WordAddressing) {
        MixSome<Addressing::kWord>(20, watch);
      } else {
        MixSome<Addressing::kByte>(20, watch);
      }
    }
    FreeModuleBlocks();
  }
  if (pc::dos::AllocatedBlocks() != 0) std::abort();  // a load that fails or ends frees everything
  return 0;
}
