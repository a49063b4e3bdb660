// The player's operations: thin shells over the loader, memory, mixer and
// playback, with the play state machine (Idle, Running, Ended).
#include <algorithm>
#include <cstring>

#include "formats/mod.h"
#include "pc/dos_file.h"
#include "pc/dos_memory.h"
#include "pc/interrupts.h"
#include "player/devices.h"
#include "player/loader.h"
#include "player/memory.h"
#include "player/mixer.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/state.h"

namespace player {
namespace {

enum ControlCode : uint8_t { kSetRate = 1, kSetDevice = 2, kSetEndMode = 3, kSetDefaultVolume = 4 };

// The timer takes only the low byte of the divisor: 1193182 / 4661 = 255.
constexpr uint16_t kLowestRate = 4661;
constexpr uint8_t kLastOrderPosition = 127;
constexpr uint16_t kRowOffsetMask = 0x3F0;
constexpr uint32_t kSoundBlockParagraphs = 4096;  // 64 KiB
constexpr uint32_t kSoundReadBytes = 65535;
constexpr int kSampleNameBytes = formats::mod::kSampleNameBytes;

// Entry and exit of every operation: the text form for its body, and the
// foreground's turn to free a sound that the mixer finished.
class OperationCall {
 public:
  explicit OperationCall(bool length_prefixed) {
    Flags.LengthPrefixedCall = length_prefixed ? 1 : 0;
    CollectFinishedSound();
  }
  ~OperationCall() { Flags.LengthPrefixedCall = 0; }
  OperationCall(const OperationCall&) = delete;
  OperationCall& operator=(const OperationCall&) = delete;
};

uint8_t LowByte(uint16_t value) { return static_cast<uint8_t>(value); }

void PlayerControl(ControlCode code, uint16_t value) {
  switch (code) {
    case kSetRate:
      Settings.SampleRate = std::max(value, kLowestRate);
      break;
    case kSetDevice:
      if (LowByte(value) < kDeviceCount) Settings.OutputDevice = LowByte(value);
      SelectAvailableDevice();
      break;
    case kSetEndMode:
      Settings.SongEndMode = LowByte(value);
      break;
    case kSetDefaultVolume:
      Settings.DefaultTrackVolume = LowByte(value);
      ApplyDefaultTrackVolume();
      break;
  }
}

// Copies a file name into FileNameBuffer in the form of the current call.
// A name that is missing or longer than the buffer leaves it empty.
bool CopyFileName(const void* name) {
  Flags.FileNameBuffer[0] = 0;
  if (!name) return false;
  const auto* text = static_cast<const char*>(name);
  size_t length = 0;
  if (Flags.LengthPrefixedCall) {
    length = static_cast<uint8_t>(*text++);
  } else {
    length = strnlen(text, kFileNameCapacity + 1);
  }
  if (length > kFileNameCapacity) return false;
  std::memcpy(Flags.FileNameBuffer, text, length);
  Flags.FileNameBuffer[length] = 0;
  return true;
}

void ApplySettings(uint16_t device, uint16_t sample_rate, uint16_t song_end_mode) {
  PlayerControl(kSetDevice, device);
  PlayerControl(kSetRate, sample_rate);
  PlayerControl(kSetEndMode, song_end_mode);
}

void SetVolumeSlideOff(uint16_t value) { Settings.VolumeSlideOff = LowByte(value) == 1 ? 1 : 0; }

uint16_t FailureResult() { return Flags.ResultCode != 0 ? uint16_t{Flags.ResultCode} : uint16_t{kPlayNotLoadable}; }

// A module that the player loaded earlier and nobody stopped is freed before
// the next one replaces its references (the output is stopped then). The
// references go before anything can fail: a failed load leaves no module,
// and never one whose blocks the caller gave (ModUseModule) marked as ours.
bool LoadNamedModule(bool name_ok) {
  if (Module.Loaded && !Flags.Playing) FreeModuleBlocks();
  ForgetModuleBlocks();
  Flags.ExternalModule = 0;
  Flags.ResultCode = 0;
  return name_ok && LoadModule();
}

void Play(uint16_t& result, uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off,
          uint16_t song_end_mode, const void* name) {
  bool name_ok = CopyFileName(name);
  SetVolumeSlideOff(volume_slide_off);
  if (Flags.Playing) {
    Flags.ResultCode = 2;
    result = FailureResult();
    return;
  }
  ApplySettings(device, sample_rate, song_end_mode);
  if (!LoadNamedModule(name_ok)) {
    result = FailureResult();
    return;
  }
  StartPlayback();
  Flags.Playing = 1;
  result = kPlayStarted;
}

void Load(uint16_t& result, const void* name) {
  bool name_ok = CopyFileName(name);
  if (Flags.Playing) {
    Flags.ResultCode = 2;
    result = FailureResult();
    return;
  }
  result = LoadNamedModule(name_ok) ? uint16_t{kPlayStarted} : FailureResult();
}

// The 30-byte record of sample `number` (1..31), or null without a module.
const uint8_t* SampleRecord(uint16_t number) {
  if (!Module.Loaded || !Module.ModuleImage || number < 1 || number > kSampleCount) return nullptr;
  return Module.ModuleImage + formats::mod::SampleRecordOffset(number - 1);
}

uint16_t SampleLengthWords(const uint8_t* record) {
  constexpr uint32_t at = formats::mod::kSampleLengthField;
  return static_cast<uint16_t>(record[at] << 8 | record[at + 1]);
}

void GetSample(uint16_t number, uint8_t* name, uint16_t& length) {
  const uint8_t* record = SampleRecord(LowByte(number));
  // The field lies in memory as in the file: its first byte is the low byte.
  constexpr uint32_t at = formats::mod::kSampleLengthField;
  length = record ? static_cast<uint16_t>(record[at] | record[at + 1] << 8) : 0;
  if (!name) return;
  uint8_t* dest = Flags.LengthPrefixedCall ? name + 1 : name;
  int copied = 0;
  while (record && copied < kSampleNameBytes && record[copied] != 0) {
    dest[copied] = record[copied];
    ++copied;
  }
  if (Flags.LengthPrefixedCall) {
    name[0] = static_cast<uint8_t>(copied);
  } else {
    dest[copied] = 0;
  }
}

// Prepares a voice the way the sample interrupt may watch it happen: Data
// cleared first, the rest, then Data last.
void StartSound(MixVoice& voice, const uint8_t* data, uint32_t data_last, uint16_t end, uint16_t period,
                uint8_t release_when_done) {
  voice.Data = nullptr;
  SampleBytesChanged();
  voice.ReleaseWhenDone = release_when_done;
  voice.Position = 0;
  voice.Fraction = 0;
  voice.Step = ComputeStep(period);
  voice.End = end;
  voice.DataLast = data_last;
  if (&voice != &FifthVoice) {
    // A sound started on a music voice plays once.
    voice.LoopStart = 0;
    voice.LoopEnd = 0;
  }
  voice.Data = data;
}

// Sample `number` of the module on `voice`; a missing or empty sample, or one
// too short to play, leaves the voice silent.
void PlayModuleSample(MixVoice& voice, uint16_t number, uint16_t period) {
  voice.Data = nullptr;
  const uint8_t* record = SampleRecord(number);
  if (!record || !Module.SampleTable[number - 1]) return;
  int32_t words = SampleLengthWords(record);
  int32_t end = Module.WordAddressing ? words - 3 : 2 * words - 3;
  if (end < 0) return;
  StartSound(voice, Module.SampleTable[number - 1], Module.SampleBlockBytes[number - 1] - 1,
             static_cast<uint16_t>(end), period, 0);
}

// The last byte a position up to `last` may read, in the module's units.
uint32_t LastByteOf(uint16_t last) { return Module.WordAddressing ? 2u * last + 1 : last; }

void PlayFile(uint16_t& result, uint16_t period, const void* name) {
  ReleaseFifthVoiceBlock();
  StartSound(FifthVoice, nullptr, 0, 0, period, 0);
  pc::dos::File file;
  if (!CopyFileName(name) || file.Open(Flags.FileNameBuffer, pc::dos::OpenMode::kReadOnly) != 0) {
    result = 1;
    return;
  }
  uint8_t* block = nullptr;
  if (pc::dos::AllocateMemory(kSoundBlockParagraphs, block) != 0) {
    file.Close();
    result = 2;
    return;
  }
  size_t delivered = 0;
  bool read_ok = file.Read(block, kSoundReadBytes, delivered) == 0;
  file.Close();
  if (!read_ok) {
    pc::dos::FreeMemory(block);
    result = 1;
    return;
  }
  uint16_t units = static_cast<uint16_t>(Module.WordAddressing ? delivered / 2 : delivered);
  StartSound(FifthVoice, block, kSoundBlockParagraphs * 16 - 1, units, period, 1);
  result = 0;
}

}  // namespace

void ModInit() {
  OperationCall call(true);
  DetectHardware();
}

void ModSetVolumes(uint16_t track4, uint16_t track3, uint16_t track2, uint16_t track1) {
  OperationCall call(true);
  PlayerControl(kSetDefaultVolume, 255);
  Channels[0].TrackVolume = LowByte(track1);
  Channels[1].TrackVolume = LowByte(track2);
  Channels[2].TrackVolume = LowByte(track3);
  Channels[3].TrackVolume = LowByte(track4);
}

void ModPlay(uint16_t& result, uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off,
             uint16_t song_end_mode, const uint8_t* name) {
  OperationCall call(true);
  Play(result, device, sample_rate, volume_slide_off, song_end_mode, name);
}

void ModPlayZ(uint16_t& result, uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off,
              uint16_t song_end_mode, const char* name) {
  OperationCall call(false);
  Play(result, device, sample_rate, volume_slide_off, song_end_mode, name);
}

void ModStop() {
  OperationCall call(true);
  if (!Flags.Playing) return;
  Sequencer.SequencerHalted = 1;
  Flags.Playing = 0;
  StopPlayback();
}

void ModGetLevels(uint16_t& track4, uint16_t& track3, uint16_t& track2, uint16_t& track1) {
  OperationCall call(true);
  uint16_t* out[4] = {&track1, &track2, &track3, &track4};
  for (int track = 0; track < 4; ++track) {
    uint8_t level = Voices[track].Level;
    if (level > 64) {
      Voices[track].Level = 0;
      level = 0;
    }
    *out[track] = level;
  }
}

void ModGetSample(uint16_t number, uint8_t* name, uint16_t& length) {
  OperationCall call(true);
  GetSample(number, name, length);
}

void ModGetSampleZ(uint16_t number, char* name, uint16_t& length) {
  OperationCall call(false);
  GetSample(number, reinterpret_cast<uint8_t*>(name), length);
}

void ModDeviceMenu(uint16_t& device) {
  OperationCall call(true);
  device = RunDeviceMenu();
}

void ModGetStatus(uint16_t& halted, uint16_t& speed, uint16_t& order_position, uint16_t& row_offset) {
  OperationCall call(true);
  halted = Sequencer.SequencerHalted;
  speed = Sequencer.Speed;
  order_position = Sequencer.OrderPosition;
  row_offset = Sequencer.RowOffset;
}

void ModSetPosition(uint16_t row_offset, uint16_t order_position) {
  OperationCall call(true);
  if (LowByte(order_position) > kLastOrderPosition) return;
  Sequencer.OrderPosition = LowByte(order_position);
  Sequencer.RowOffset = static_cast<uint16_t>(row_offset & kRowOffsetMask);
}

void ModPlaySample(uint16_t number, uint16_t period) {
  OperationCall call(true);
  if (!SampleRecord(LowByte(number))) return;
  ReleaseFifthVoiceBlock();
  PlayModuleSample(FifthVoice, LowByte(number), period);
}

void ModPlaySampleOn(uint16_t voice, uint16_t number, uint16_t period) {
  OperationCall call(true);
  if (LowByte(voice) > kFifthVoice || !SampleRecord(LowByte(number))) return;
  if (LowByte(voice) == kFifthVoice) {
    // A sound block of the player's on the fifth voice would be lost otherwise.
    ReleaseFifthVoiceBlock();
    PlayModuleSample(FifthVoice, LowByte(number), period);
    return;
  }
  // The sequencer starts notes on the music voices from the interrupt; with
  // interrupts disabled its Data and DataLast cannot interleave with ours.
  pc::DisableInterrupts();
  PlayModuleSample(Voices[LowByte(voice)], LowByte(number), period);
  pc::EnableInterrupts();
}

void ModPlayBuffer(const int8_t* data, uint16_t last_position, uint16_t period) {
  OperationCall call(true);
  ReleaseFifthVoiceBlock();
  StartSound(FifthVoice, reinterpret_cast<const uint8_t*>(data), LastByteOf(last_position), last_position, period, 0);
}

void ModPlayFile(uint16_t& result, uint16_t period, const uint8_t* name) {
  OperationCall call(true);
  PlayFile(result, period, name);
}

void ModPlayFileZ(uint16_t& result, uint16_t period, const char* name) {
  OperationCall call(false);
  PlayFile(result, period, name);
}

void ModConfigure(uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off, uint16_t song_end_mode) {
  OperationCall call(true);
  SetVolumeSlideOff(volume_slide_off);
  ApplySettings(device, sample_rate, song_end_mode);
}

void ModLoad(uint16_t& result, const uint8_t* name) {
  OperationCall call(true);
  Load(result, name);
}

void ModLoadZ(uint16_t& result, const char* name) {
  OperationCall call(false);
  Load(result, name);
}

void ModStart() {
  OperationCall call(true);
  if (Flags.Playing || !Module.Loaded) return;
  StartPlayback();
  Flags.Playing = 1;
}

void ModUseModule(uint8_t* const samples_31_to_1[31], uint8_t* module_image) {
  OperationCall call(true);
  if (Flags.Playing || !module_image || !samples_31_to_1) return;
  if (Module.Loaded) FreeModuleBlocks();
  Flags.ExternalModule = 1;
  Module.ModuleImage = module_image;
  const uint8_t* order = module_image + formats::mod::kOrderTableOffset;
  Module.PatternCount = static_cast<uint16_t>(1 + *std::max_element(order, order + formats::mod::kOrderCount));
  Module.ModuleImageBytes = kHeaderBytes + 20 + kPatternBytes * Module.PatternCount;
  for (int i = 0; i < kSampleCount; ++i) {
    // The caller's blocks are taken to have the sizes a load would give them.
    Module.SampleTable[i] = samples_31_to_1[kSampleCount - 1 - i];
    uint16_t words = SampleLengthWords(module_image + formats::mod::SampleRecordOffset(i));
    Module.SampleBlockBytes[i] = Module.SampleTable[i] ? SampleBlockSize(words) : 0;
  }
  Module.Loaded = 1;
  SampleBytesChanged();
  ResetSequencer();
}

}  // namespace player
