/*
 * Builds the table of output devices, probes the machine for them, and lets the user pick one.
 * DetectHardware restores the table from kInitialTable and fills in parallel-port addresses from
 * the BIOS data area. It then probes for a SoundBlaster and a Stereo-on-1 adapter; a hit writes
 * the port digit into that row's name and makes the row the current Settings.OutputDevice. A row
 * whose FirstPort is zero counts as absent: SelectAvailableDevice skips it, and the menu neither
 * lists nor accepts it. Menu letters are 'a' plus the row index, so a letter names a table row,
 * not a listed position.
 */
#include "player/devices.h"

#include <cstring>

#include "pc/ansi_console.h"
#include "pc/bios_data.h"
#include "pc/keyboard.h"
#include "pc/ports.h"
#include "pc/sound_devices.h"
#include "player/output_stages.h"
#include "player/state.h"

namespace player {
namespace {

constexpr size_t kNameLength = 21;
constexpr int kNameDigit7 = 18;   // the "?" of "SoundBlaster    (2?0)"
constexpr int kNameDigit10 = 19;  // the "?" of "\"Stereo-on-1\"  (LPT?)"
constexpr uint16_t kFirstSoundBlasterBase = 0x210;
constexpr uint16_t kLastSoundBlasterBase = 0x260;
constexpr int kPortPolls = 512;
constexpr int kResetPolls = 2550;
constexpr int kAttempts = 16;

// Copies all 22 chars including the terminator, so each name must be exactly 21 characters. Both
// recipes start equal, and SecondPort stays zero from value-initialisation.
constexpr DeviceEntry Row(const char (&name)[kNameLength + 1], uint16_t first_port, uint8_t kind, uint16_t recipe) {
  DeviceEntry e{};
  for (size_t i = 0; i <= kNameLength; ++i) e.Name[i] = name[i];
  e.FirstPort = first_port;
  e.PortSetupKind = kind;
  e.ByteRecipe = recipe;
  e.WordRecipe = recipe;
  return e;
}

// Before detection, only the rows given a marker port have a nonzero FirstPort; every other row
// stays absent until a probe fills it in.
constexpr std::array<DeviceEntry, kDeviceCount> kInitialTable = {
    Row("PC Speaker           ", kSpeakerMarker, kSetupNone, kRecipeSpeaker),
    Row("DAC on LPT1          ", 0, kSetupOneDac, kRecipeSingleDac),
    Row("DAC on LPT2          ", 0, kSetupOneDac, kRecipeSingleDac),
    Row("DAC on LPT3          ", 0, kSetupOneDac, kRecipeSingleDac),
    Row("DAC on LPT1&2(Stereo)", 0, kSetupTwoDacsStereo, kRecipeTwoDacsStereo),
    Row("DAC on LPT1&2  (Mono)", 0, kSetupTwoDacsMono, kRecipeTwoDacsMono),
    Row("SoundBlaster Pro Soon", 0, kSetupSoundBlaster, kRecipeSoundBlaster),
    Row("SoundBlaster    (2?0)", 0, kSetupSoundBlaster, kRecipeSoundBlaster),
    Row("Adlib Gold       Soon", 0, kSetupOneDac, kRecipeSingleDac),
    Row("ProAudio Spect   Soon", 0, kSetupTwoDacsStereo, kRecipeTwoDacsStereo),
    Row("\"Stereo-on-1\"  (LPT?)", 0, kSetupStereoOn1, kRecipeStereoOn1),
    Row("Disney Snd Src (LPT1)", 0, kSetupSoundSource, kRecipeSoundSource),
    Row("Disney Snd Src (LPT2)", 0, kSetupSoundSource, kRecipeSoundSource),
    Row("Disney Snd Src (LPT3)", 0, kSetupSoundSource, kRecipeSoundSource),
    Row("Quad-on-one    (LPT?)", 0, kSetupNothing, kRecipeEmpty),
    Row("No sound             ", kNoSoundMarker, kSetupNone, kRecipeSpeaker),
};

// Polls `port` until bit 7 reads as `bit_set`, at most `polls` reads.
bool PollBit7(uint16_t port, bool bit_set, int polls) {
  for (int i = 0; i < polls; ++i) {
    if (((pc::PortIn(port) & 0x80) != 0) == bit_set) return true;
  }
  return false;
}

// On a real PC these busy-waits count loop iterations; with nothing to time
// on the emulated machine they are empty.
void BusyWait(int) {}

// Waits for the write port to be ready and sends command 0xD3. It then pulses reset high and low,
// using four reads as a delay. It allows up to 16 reads of the data port and accepts the ready
// byte 0xAA. A timeout on any poll means no card at this base.
bool SoundBlasterAnswers(uint16_t base) {
  if (!PollBit7(base + pc::kDspWrite, false, kPortPolls)) return false;
  pc::PortOut(base + pc::kDspWrite, 0xD3);
  BusyWait(65535);
  pc::PortOut(base + pc::kDspReset, 0x01);
  for (int i = 0; i < 4; ++i) pc::PortIn(base + pc::kDspReset);
  pc::PortOut(base + pc::kDspReset, 0x00);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!PollBit7(base + pc::kDspReadStatus, true, kPortPolls)) return false;
    if (pc::PortIn(base + pc::kDspReadData) == 0xAA) return true;
  }
  return false;
}

// Resets the DSP again and sends 0xD1 once the write port is ready. The result of the last poll is
// ignored.
void SwitchSoundBlasterOn(uint16_t base) {
  pc::PortOut(base + pc::kDspReset, 0x01);
  BusyWait(10);
  pc::PortOut(base + pc::kDspReset, 0x00);
  if (!PollBit7(base + pc::kDspWrite, false, kResetPolls)) return;
  pc::PortOut(base + pc::kDspWrite, 0xD1);
  PollBit7(base + pc::kDspWrite, false, kResetPolls);
}

// BIOS words for LPT1..LPT3; a zero word leaves that LPT's rows absent. The two-DAC rows need both
// LPT1 and LPT2.
void DetectParallelPorts() {
  uint16_t entry[3];
  for (int k = 0; k < 3; ++k) entry[k] = pc::ReadBiosWord(pc::kBiosParallelPorts + 2 * k);
  for (int k = 0; k < 3; ++k) {
    if (entry[k] == 0) continue;
    DeviceTable[kDeviceDacLpt1 + k].FirstPort = entry[k];
    DeviceTable[kDeviceSoundSourceLpt1 + k].FirstPort = entry[k];
  }
  if (entry[0] && entry[1]) {
    for (int row : {kDeviceTwoDacsStereo, kDeviceTwoDacsMono}) {
      DeviceTable[row].FirstPort = entry[0];
      DeviceTable[row].SecondPort = entry[1];
    }
  }
}

void DetectSoundBlaster() {
  // Six bases from 0x210 to 0x260, and the first that answers wins. For example, base 0x220 gives
  // (0x220-0x200)/0x10 = 2, so the name reads "(220)".
  for (uint16_t base = kFirstSoundBlasterBase; base <= kLastSoundBlasterBase; base += 0x10) {
    if (!SoundBlasterAnswers(base)) continue;
    SwitchSoundBlasterOn(base);
    DeviceTable[kDeviceSoundBlaster].FirstPort = base;
    DeviceTable[kDeviceSoundBlaster].Name[kNameDigit7] = static_cast<char>('0' + (base - 0x200) / 0x10);
    Settings.OutputDevice = kDeviceSoundBlaster;
    return;
  }
}

// Status bit 7 must read set after writing 0x00, clear after 0xFF, and set again after 0x00. The
// third check rejects a bit that was merely stuck or coincidental.
bool StereoOn1Answers(uint16_t port) {
  const uint16_t status = port + pc::kParallelStatus;
  pc::PortOut(port, 0x00);
  if (!(pc::PortIn(status) & 0x80)) return false;
  pc::PortOut(port, 0xFF);
  if (pc::PortIn(status) & 0x80) return false;
  pc::PortOut(port, 0x00);
  return (pc::PortIn(status) & 0x80) != 0;
}

void DetectStereoOn1() {
  for (int k = 1; k <= 3; ++k) {
    uint16_t port = pc::ReadBiosWord(pc::kBiosParallelPorts + 2 * (k - 1));
    // Stops at the first missing BIOS entry instead of skipping it. The name digit k is the
    // 1-based LPT number.
    if (port == 0) return;
    if (!StereoOn1Answers(port)) continue;
    DeviceTable[kDeviceStereoOn1].FirstPort = port;
    DeviceTable[kDeviceStereoOn1].Name[kNameDigit10] = static_cast<char>('0' + k);
    Settings.OutputDevice = kDeviceStereoOn1;
    return;
  }
}

// DOS function 02h: one character to standard output, the console device.
void DisplayChar(char c) { pc::ansi::Write(static_cast<uint8_t>(c)); }
void Display(const std::string& text) {
  for (char c : text) DisplayChar(c);
}

// BIOS keyboard read: an extended key gives character code 0.
uint8_t ReadKeyCode() {
  uint8_t code = pc::ReadKeyByte();
  // The code 0 is returned, so the menu's k is negative and the key is ignored.
  if (code == 0) pc::ReadKeyByte();  // its scan code
  return code;
}

// For example, row 7 after detection at 0x220 gives "h.    SoundBlaster    (220)".
std::string MenuLine(int row) { return std::string(1, static_cast<char>('a' + row)) + ".    " + DeviceTable[row].Name; }

}  // namespace

std::array<DeviceEntry, kDeviceCount> DeviceTable = kInitialTable;

void DetectHardware() {
  // From the table as the program starts: on the same machine the outcome is
  // the same, and a run in the same process never inherits another machine's rows.
  ResetDeviceTable();
  // This order matters: a Stereo-on-1 found later overrides a SoundBlaster choice in
  // Settings.OutputDevice.
  DetectParallelPorts();
  DetectSoundBlaster();
  DetectStereoOn1();
}

void SelectAvailableDevice() {
  // A setting outside the table is taken as row 0 (never acted on as given).
  uint8_t& device = Settings.OutputDevice;
  if (device >= kDeviceCount) device = 0;
  while (DeviceTable[device].FirstPort == 0) device = static_cast<uint8_t>((device + 1) % kDeviceCount);
}

std::vector<std::string> DeviceMenuLines() {
  std::vector<std::string> lines;
  for (int row = 0; row < kDeviceCount; ++row) {
    if (DeviceTable[row].FirstPort != 0) lines.push_back(MenuLine(row));
  }
  return lines;
}

// Reads keys until one names a present row. The no-sound row returns kNoSound without echoing its
// letter. The choice is only returned here; Settings is left unchanged.
uint16_t RunDeviceMenu() {
  for (const std::string& line : DeviceMenuLines()) Display(line + "\r\n");
  Display("\n\rSelect an output device : ");
  for (;;) {
    int k = ReadKeyCode() - 'a';
    if (k < 0 || k >= kDeviceCount || DeviceTable[k].FirstPort == 0) continue;
    if (DeviceTable[k].FirstPort == kNoSoundMarker) {
      Display("\r\n");
      return kNoSound;
    }
    DisplayChar(static_cast<char>('a' + k));
    Display("\r\n");
    return static_cast<uint16_t>(k);
  }
}

const DeviceEntry& SelectedDeviceEntry() {
  // An out-of-range setting reads as row 0 without being rewritten.
  return DeviceTable[Settings.OutputDevice < kDeviceCount ? Settings.OutputDevice : 0];
}

void ResetDeviceTable() { DeviceTable = kInitialTable; }

}  // namespace player
