// The device table: detection across machine settings with its exact port
// sequences, the rule for unavailable devices, and the text device menu.
#include "player/devices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/ansi_console.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "pc/video.h"
#include "player/state.h"
#include "tests/support/sound_machine.h"

namespace {

using pc::ParallelDevice;
using Lines = std::vector<std::string>;

// Short names for the parallel-port device kinds used in the machine settings below.
constexpr ParallelDevice kDac = ParallelDevice::kDac;
constexpr ParallelDevice kNone = ParallelDevice::kNone;
constexpr ParallelDevice kStereo = ParallelDevice::kStereoOn1;

// Each case rebuilds the sound machine through Use. TearDown goes back to default settings so no
// later test inherits a machine.
class Devices : public ::testing::Test {
 protected:
  void TearDown() override { Use({}); }
  static void Use(const pc::MachineSettings& settings) {
    testing_support::ResetSoundMachine(settings, false);
  }
  // A row counts as available when its FirstPort is non-zero. The table is walked over its 16
  // rows.
  static std::vector<int> AvailableRows() {
    std::vector<int> rows;
    for (int r = 0; r < 16; ++r) {
      if (player::DeviceTable[r].FirstPort != 0) rows.push_back(r);
    }
    return rows;
  }
};

void Add(Lines& lines, int times, const std::string& line) { lines.insert(lines.end(), times, line); }

// Before detection only rows 0 and 15 have ports. These are the rows whose menu lines read PC
// Speaker and No sound.
TEST_F(Devices, TheTableAsTheProgramStarts) {
  Use({});
  EXPECT_EQ(AvailableRows(), (std::vector<int>{0, 15}));
  EXPECT_EQ(player::DeviceTable[0].FirstPort, 0x0FFF);
  EXPECT_EQ(player::DeviceTable[15].FirstPort, 0x1092);
  // Every row name is padded to 21 characters, which the menu relies on for its column. Each row
  // also has the same recipe for byte and word addressing.
  for (const auto& row : player::DeviceTable) {
    EXPECT_EQ(std::strlen(row.Name), 21u) << row.Name;
    EXPECT_EQ(row.ByteRecipe, row.WordRecipe);
  }
  EXPECT_STREQ(player::DeviceTable[10].Name, "\"Stereo-on-1\"  (LPT?)");
  EXPECT_STREQ(player::DeviceTable[5].Name, "DAC on LPT1&2  (Mono)");
  // Each row's PortSetupKind is checked as a list of 16, in row order.
  uint8_t kinds[16];
  for (int r = 0; r < 16; ++r) kinds[r] = player::DeviceTable[r].PortSetupKind;
  EXPECT_EQ(std::vector<uint8_t>(kinds, kinds + 16),
            (std::vector<uint8_t>{0, 2, 2, 2, 4, 5, 1, 1, 2, 4, 7, 8, 8, 8, 9, 0}));
}

// Each case gives a card base and three parallel-port devices. It expects the available rows, the
// device chosen, the names of rows 7 and 10 with their question marks filled in, and row 10's
// port.
TEST_F(Devices, DetectionAcrossMachineSettings) {
  struct Case {
    const char* what;
    pc::MachineSettings settings;
    std::vector<int> rows;
    uint8_t output_device;
    const char* name7;
    const char* name10;
    uint16_t port10;
  } cases[] = {
      {"no devices", {0, {kNone, kNone, kNone}}, {0, 15}, 0, "SoundBlaster    (2?0)", "\"Stereo-on-1\"  (LPT?)", 0},
      {"first port only", {0, {kDac, kNone, kNone}}, {0, 1, 11, 15}, 0, "SoundBlaster    (2?0)",
       "\"Stereo-on-1\"  (LPT?)", 0},
      {"Sound Blaster at 220h", {0x220, {kDac, kNone, kNone}}, {0, 1, 7, 11, 15}, 7, "SoundBlaster    (220)",
       "\"Stereo-on-1\"  (LPT?)", 0},
      {"Stereo-on-1 on the second port", {0, {kDac, kStereo, kNone}}, {0, 1, 2, 4, 5, 10, 11, 12, 15}, 10,
       "SoundBlaster    (2?0)", "\"Stereo-on-1\"  (LPT2)", 0x278},
      {"both, card at 260h", {0x260, {kStereo, kDac, kDac}}, {0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 15}, 10,
       "SoundBlaster    (260)", "\"Stereo-on-1\"  (LPT1)", 0x378},
      {"card at 210h, ports 2 and 3 only", {0x210, {kNone, kDac, kStereo}}, {0, 2, 3, 7, 12, 13, 15}, 7,
       "SoundBlaster    (210)", "\"Stereo-on-1\"  (LPT?)", 0},  // the search stops at the empty first entry
  };
  // Use resets the machine for each case, so a case does not see ports found in the one before it.
  for (const auto& c : cases) {
    Use(c.settings);
    player::DetectHardware();
    EXPECT_EQ(AvailableRows(), c.rows) << c.what;
    EXPECT_EQ(player::Settings.OutputDevice, c.output_device) << c.what;
    EXPECT_STREQ(player::DeviceTable[7].Name, c.name7) << c.what;
    EXPECT_STREQ(player::DeviceTable[10].Name, c.name10) << c.what;
    EXPECT_EQ(player::DeviceTable[10].FirstPort, c.port10) << c.what;
    // Under none of these settings are rows 6, 8, 9 and 14 given a port.
    for (int row : {6, 8, 9, 14}) EXPECT_EQ(player::DeviceTable[row].FirstPort, 0) << c.what;
  }
  // With a DAC on LPT1 and Stereo-on-1 on LPT2, row 4 takes both ports (0x378, 0x278) and row 12
  // takes 0x278 alone.
  Use({0, {kDac, kStereo, kNone}});
  player::DetectHardware();
  EXPECT_EQ(player::DeviceTable[4].FirstPort, 0x378);
  EXPECT_EQ(player::DeviceTable[4].SecondPort, 0x278);
  EXPECT_EQ(player::DeviceTable[12].FirstPort, 0x278);
  player::DetectHardware();  // again: the same outcome
  EXPECT_STREQ(player::DeviceTable[10].Name, "\"Stereo-on-1\"  (LPT2)");
  EXPECT_EQ(player::Settings.OutputDevice, 10);
  // Another machine in the same process keeps nothing of the first.
  pc::SetMachineSettings({0, {kNone, kNone, kNone}});
  // Here the settings and machine are reset directly, and OutputDevice is cleared by hand. The
  // check is that detection puts the rows and row 10's name back to their empty state.
  pc::ResetMachine();
  player::Settings.OutputDevice = 0;
  player::DetectHardware();
  EXPECT_EQ(AvailableRows(), (std::vector<int>{0, 15}));
  EXPECT_STREQ(player::DeviceTable[10].Name, "\"Stereo-on-1\"  (LPT?)");
}

// Each case logs only the port traffic of DetectHardware, since the log starts after Use has set
// up the machine.
TEST_F(Devices, DetectionPortSequences) {
  // What every absent card base costs: 512 polls of its command port.
  auto absent = [](Lines& l, const char* command_port) { Add(l, 512, std::string("in ") + command_port + " FF"); };
  // The base 210h is absent, so it costs 512 reads of 21C. At 220h the first read of 22C already
  // gives 7F.
  Lines sound_blaster_220;
  absent(sound_blaster_220, "21C");
  // The card's sequence sends D3 to 22C, resets through 226, polls it four times, clears it, and
  // reads 22E and then AA from 22A.
  sound_blaster_220.insert(sound_blaster_220.end(),
                           {"in 22C 7F", "out 22C D3", "out 226 01", "in 226 FF", "in 226 FF", "in 226 FF",
                            "in 226 FF", "out 226 00", "in 22E FF", "in 22A AA",
                            // reset again, speaker on
                            "out 226 01", "out 226 00", "in 22C 7F", "out 22C D1", "in 22C 7F"});
  Lines no_card;
  // With no card, every base from 210h to 260h is polled 512 times, 3072 reads in all.
  for (const char* port : {"21C", "22C", "23C", "24C", "25C", "26C"}) absent(no_card, port);

  struct Case {
    const char* what;
    pc::MachineSettings settings;
    Lines expected;
  } cases[] = {
      {"nothing", {0, {kNone, kNone, kNone}}, no_card},
      {"card at 220h, DAC on LPT1", {0x220, {kDac, kNone, kNone}}, sound_blaster_220},
      {"Stereo-on-1 on LPT1", {0, {kStereo, kNone, kNone}}, no_card},
  };
  // After the card, the LPT1 probe writes 00 and then FF to 378, reading 379 after each write.
  // With a plain DAC both reads give DF.
  cases[1].expected.insert(cases[1].expected.end(), {"out 378 00", "in 379 DF", "out 378 FF", "in 379 DF"});
  // On Stereo-on-1 the read after FF gives 7F rather than FF, and the probe makes a third write of
  // 00 and a third read.
  cases[2].expected.insert(cases[2].expected.end(),
                           {"out 378 00", "in 379 FF", "out 378 FF", "in 379 7F", "out 378 00", "in 379 FF"});
  for (const auto& c : cases) {
    Use(c.settings);
    pc::StartPortLog();
    player::DetectHardware();
    EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()), c.expected) << c.what;
  }
}

// A requested row without a port moves forward to the next row that has one. For example, with
// only a DAC on LPT1, requests 2 and 7 both end on row 11 and 12 ends on 15. A request past the
// table goes to row 0.
TEST_F(Devices, SelectAvailableDeviceMovesOnToTheNextRowWithAPort) {
  struct Case {
    pc::MachineSettings settings;
    uint8_t requested;
    uint8_t selected;
  } cases[] = {
      {{0, {kNone, kNone, kNone}}, 1, 15},  {{0, {kNone, kNone, kNone}}, 7, 15},
      {{0, {kNone, kNone, kNone}}, 14, 15}, {{0, {kNone, kNone, kNone}}, 0, 0},
      {{0, {kDac, kNone, kNone}}, 7, 11},   {{0, {kDac, kNone, kNone}}, 2, 11},
      {{0, {kDac, kNone, kNone}}, 12, 15},  {{0, {kDac, kNone, kNone}}, 1, 1},
      {{0x220, {kDac, kNone, kNone}}, 7, 7}, {{0x220, {kDac, kNone, kNone}}, 15, 15},
      {{0x220, {kDac, kNone, kNone}}, 200, 0},  // outside the table: the first row
  };
  for (const auto& c : cases) {
    Use(c.settings);
    player::DetectHardware();
    player::Settings.OutputDevice = c.requested;
    player::SelectAvailableDevice();
    EXPECT_EQ(player::Settings.OutputDevice, c.selected) << int{c.requested};
  }
}

// Reads the character bytes of one 80-column row of the colour text screen, skipping the attribute
// byte after each, and trims trailing spaces.
std::string ScreenRow(int row) {
  std::string text;
  for (int col = 0; col < 80; ++col) text += static_cast<char>(pc::Video().color_text[(row * 80 + col) * 2]);
  // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is
  // empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Each available row's letter is 'a' plus its row number: row 0 is a, 1 is b, 7 is h, 11 is l and
// 15 is p.
TEST_F(Devices, TextMenuListsAvailableRowsAndTakesOnlyTheirLetters) {
  Use({});
  player::DetectHardware();
  EXPECT_EQ(player::DeviceMenuLines(), (Lines{"a.    PC Speaker           ", "b.    DAC on LPT1          ",
                                              "h.    SoundBlaster    (220)", "l.    Disney Snd Src (LPT1)",
                                              "p.    No sound             "}));
  // Capitals, absent rows, digits and extended keys are passed over.
  for (uint8_t key : {'P', 'q', '5', 'c', 'g'}) pc::PushKey(key);
  pc::PushExtendedKey(104);  // its scan code would read as "h"
  pc::PushKey('h');
  // Every key before 'h' is read and passed over, so the queue is empty afterwards and the choice
  // is row 7.
  EXPECT_EQ(player::RunDeviceMenu(), 7);
  EXPECT_EQ(ScreenRow(0), "a.    PC Speaker");
  EXPECT_EQ(ScreenRow(4), "p.    No sound");
  EXPECT_EQ(ScreenRow(6), "Select an output device : h");
  EXPECT_FALSE(pc::KeyQueued());

  // 'p' returns 255 rather than row 15, and the prompt then echoes no letter. The other keys
  // return their row and echo the letter.
  for (auto [key, result] : {std::pair<uint8_t, uint16_t>{'p', 255}, {'a', 0}, {'l', 11}}) {
    Use({});
    player::DetectHardware();
    pc::PushKey(key);
    EXPECT_EQ(player::RunDeviceMenu(), result);
    EXPECT_EQ(ScreenRow(6), key == 'p' ? "Select an output device :" : std::string("Select an output device : ") +
                                                                          static_cast<char>(key));
  }
}

}  // namespace
