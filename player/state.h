#pragma once
// The player's fixed global records. Everything the player keeps lives here,
// grouped by subsystem, each record with a global instance and a Reset.
//
// Two threads meet in these records: the program's thread (the operations)
// and the audio thread (the sample interrupt: mixer, sequencer, tail). A field
// that both touch while the output runs is a Shared<> (one relaxed atomic of
// its width) or, for a voice's Data, a Published<> (release store, acquire
// load, so the other fields of the voice are seen before the voice plays).
// Each such field names its writers. Everything else is written only while
// the output is stopped, or only by the audio thread.
#include <atomic>
#include <cstdint>

#include "formats/mod.h"

namespace player {

template <typename T, std::memory_order kStore, std::memory_order kLoad>
class AtomicField {
 public:
  constexpr AtomicField(T value = T{}) : value_(value) {}
  AtomicField(const AtomicField& other) : value_(other.Load()) {}
  AtomicField& operator=(const AtomicField& other) {
    Store(other.Load());
    return *this;
  }
  AtomicField& operator=(T value) {
    Store(value);
    return *this;
  }
  operator T() const { return Load(); }
  T Load() const { return value_.load(kLoad); }
  void Store(T value) { value_.store(value, kStore); }
  T Exchange(T value) { return value_.exchange(value, std::memory_order_acq_rel); }
  bool CompareExchange(T& expected, T value) {
    return value_.compare_exchange_strong(expected, value, std::memory_order_acq_rel);
  }

 private:
  std::atomic<T> value_;
};

template <typename T>
using Shared = AtomicField<T, std::memory_order_relaxed, std::memory_order_relaxed>;
template <typename T>
using Published = AtomicField<T, std::memory_order_release, std::memory_order_acquire>;

// ---------------------------------------------------------------------------
// Mixer voices. Voices 0..3 are the music voices of channels 0..3; voice 4 is
// the fifth voice for single sounds.
//
// Writers: the sequencer (audio thread) for the music voices; the sample
// operations (program thread) for any voice, which clear Data first and write
// it last, and on a music voice do so with interrupts disabled, so that a note
// the sequencer starts cannot mix its Data and DataLast with theirs; the
// mixer advances Position and Fraction. ModGetLevels writes 0 into Level as
// well; either value is harmless.
struct MixVoice {
  // The sample block, or null: the voice is off. Written last when a sound
  // starts. DataLast must be valid for it before it is published.
  Published<const uint8_t*> Data = nullptr;
  Shared<uint16_t> Position = 0;  // in units: bytes, or words under WordAddressing
  Shared<uint16_t> End = 0;       // last position at which the voice still advances
  Shared<uint16_t> Step = 0;      // 8.8 fixed point
  Shared<int8_t> MixVolume = 0;   // 0..63 for music voices
  Shared<uint8_t> Level = 0;      // level meter; values above 64 read as 0
  Shared<uint16_t> LoopStart = 0;
  Shared<uint16_t> LoopEnd = 0;  // 0 = no loop
  Shared<uint8_t> Fraction = 0;
  // Fifth voice only: 1 = the block of Data is the player's, released when
  // the sound ends.
  Shared<uint8_t> ReleaseWhenDone = 0;
  // Offset in bytes of the last byte of Data's block that may be read. The
  // mixer clamps every read to it, so no position a module can produce reads
  // outside the block. Whoever writes Data writes this first.
  Shared<uint32_t> DataLast = 0;
};

inline constexpr int kMusicVoices = 4;
inline constexpr int kFifthVoice = 4;
inline MixVoice Voices[5];
inline MixVoice& FifthVoice = Voices[kFifthVoice];

// Clears every field of one voice. Data is assigned first (it leads the
// record), so the voice falls silent before the rest changes.
inline void ClearVoice(MixVoice& voice) { voice = MixVoice{}; }

// ---------------------------------------------------------------------------
// Per-channel sequencer state, channels 0..3. Written by the sequencer on the
// audio thread (and by ResetSequencer while the output is stopped), except
// TrackVolume.
struct ChannelState {
  uint8_t Cell[4] = {};
  const uint8_t* SampleData = nullptr;  // the current sample's block; null = none
  uint32_t SampleDataLast = 0;          // DataLast for a voice playing SampleData
  uint16_t SampleEnd = 0;               // length in words - 3, 16-bit arithmetic
  uint16_t Period = 0;
  uint8_t Finetune = 0;
  uint8_t Volume = 0;
  uint8_t PortaDirection = 0;
  uint8_t PortaSpeed = 0;
  uint16_t PortaTarget = 0;
  uint8_t VibratoCommand = 0;
  uint8_t VibratoPosition = 0;
  uint8_t TremoloCommand = 0;
  uint8_t TremoloPosition = 0;
  uint8_t WaveControl = 0;
  uint8_t Glissando = 0;
  uint8_t SampleOffset = 0;
  uint8_t LoopRow = 0;
  uint8_t LoopCount = 0;
  // Writers: ModSetVolumes and loads (program thread). Read by the sequencer.
  Shared<uint8_t> TrackVolume = 0;
};

inline ChannelState Channels[4];

// ---------------------------------------------------------------------------
// Sequencer globals.
struct SequencerGlobals {
  Shared<uint8_t> Speed = 6;  // writers: the loader, effect F; read by ModGetStatus
  uint8_t TickCounter = 0;
  // Writers: the sequencer and ModSetPosition (OrderPosition first).
  Shared<uint16_t> RowOffset = 0;
  Shared<uint8_t> OrderPosition = 0;
  uint8_t BreakRow = 0;
  uint8_t JumpPending = 0;
  uint8_t LoopJumpPending = 0;
  uint8_t PatternDelaySet = 0;
  uint8_t PatternDelayCount = 0;
  // Writers: the sequencer (end of song), ModStop, StartPlayback/RestoreTimer.
  Shared<uint8_t> SequencerHalted = 0;
};

inline SequencerGlobals Sequencer;

// ---------------------------------------------------------------------------
// Settings written by the operations.
struct PlayerSettings {
  // Hz; the operations keep it at 4,661 or more. Writers: ModPlay,
  // ModConfigure (program thread); read by effect F on the audio thread.
  Shared<uint16_t> SampleRate = 11000;
  uint16_t TickBase = 51;       // sequencer ticks per second assumed at load
  uint8_t OutputDevice = 0;     // row of the device table
  // Writers: ModPlay, ModConfigure (program thread); read by the sequencer.
  Shared<uint8_t> SongEndMode = 0;
  // Writer: ModPlay, also while a module runs; read by the sequencer.
  Shared<uint8_t> VolumeSlideOff = 0;
  uint8_t DefaultTrackVolume = 0;
};

inline PlayerSettings Settings;

// ---------------------------------------------------------------------------
// Timing values, computed at the end of every load. Effect F rewrites
// SamplesPerTick and TickCountdown on the audio thread; nothing else writes
// them while the output runs.
struct TimingValues {
  uint16_t ChainReload = 0;
  uint16_t ChainCountdown = 0;
  uint16_t SamplesPerTick = 0;
  uint16_t TickCountdown = 0;
  uint16_t TimerDivisor = 0;
  uint32_t StepConstant = 0;
};

inline TimingValues Timing;

// ---------------------------------------------------------------------------
// The loaded module. Written by the loader and ModUseModule while the output
// is stopped; read by the sequencer, the mixer's callers and ModGetSample.
inline constexpr int kSampleCount = formats::mod::kSampleCount;
inline constexpr uint32_t kHeaderBytes = formats::mod::kHeaderBytes;
inline constexpr uint32_t kPatternBytes = formats::mod::kPatternBytes;

struct ModuleBlocks {
  uint8_t* ModuleImage = nullptr;  // header, then the patterns
  uint32_t ModuleImageBytes = 0;   // 1104 + 1024 x PatternCount
  uint16_t PatternCount = 0;
  uint8_t* SampleTable[kSampleCount] = {};        // entry i-1 for sample i; null when empty
  uint32_t SampleBlockBytes[kSampleCount] = {};  // size of each sample block
  uint8_t WordAddressing = 0;
  // Whether ModuleImage and SampleTable refer to live blocks. Cleared when
  // the blocks are freed; nothing reads through the references then.
  uint8_t Loaded = 0;
};

inline ModuleBlocks Module;

// Moves on whenever sample bytes may change under an address a voice can
// hold: a load, a free, a reset of the module's blocks, a sound started by
// the program. Copies made from sample bytes (batch_render) are valid for
// one epoch. Writer: the program's thread.
inline Shared<uint32_t> SampleBytesEpoch = 0;
inline void SampleBytesChanged() { SampleBytesEpoch = SampleBytesEpoch + 1; }

// ---------------------------------------------------------------------------
// The operations' own flags.
inline constexpr int kFileNameCapacity = 52;

struct PlayerFlags {
  uint8_t Playing = 0;
  uint8_t ResultCode = 0;
  uint8_t ExternalModule = 0;
  uint8_t LengthPrefixedCall = 0;
  char FileNameBuffer[kFileNameCapacity + 1] = {};
};

inline PlayerFlags Flags;

// ---------------------------------------------------------------------------
// Resets, for program start and tests. They do not free memory.
inline void ResetVoices() {
  for (MixVoice& voice : Voices) ClearVoice(voice);
}
inline void ResetChannels() {
  for (ChannelState& channel : Channels) channel = ChannelState{};
}
inline void ResetSequencerGlobals() { Sequencer = SequencerGlobals{}; }
inline void ResetSettings() { Settings = PlayerSettings{}; }
inline void ResetTiming() { Timing = TimingValues{}; }
inline void ResetModuleBlocks() {
  Module = ModuleBlocks{};
  SampleBytesChanged();
}
inline void ResetFlags() { Flags = PlayerFlags{}; }

inline void ResetPlayerState() {
  ResetVoices();
  ResetChannels();
  ResetSequencerGlobals();
  ResetSettings();
  ResetTiming();
  ResetModuleBlocks();
  ResetFlags();
}

}  // namespace player
