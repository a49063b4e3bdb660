// Terminal byte sequences into PC key bytes.
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Decode(const std::string& input) {
  host::KeyDecoder decoder;
  Bytes keys;
  decoder.Feed(input, keys);
  decoder.Flush(keys);
  return keys;
}

struct KeyCase {
  const char* what;
  std::string input;
  Bytes keys;
};

TEST(KeyDecoder, TurnsTerminalSequencesIntoPcKeys) {
  const KeyCase cases[] = {
      {"letters and digits", "aZ5?", {'a', 'Z', '5', '?'}},
      {"Enter", "\r", {13}},
      {"Backspace as DEL", "\x7f", {8}},
      {"Backspace as BS", "\b", {8}},
      {"lone ESC", "\x1b", {27}},
      {"two ESCs", "\x1b\x1b", {27, 27}},
      {"Up", "\x1b[A", {0, 72}},
      {"Down", "\x1b[B", {0, 80}},
      {"Right", "\x1b[C", {0, 77}},
      {"Left", "\x1b[D", {0, 75}},
      {"Up in application mode", "\x1bOA", {0, 72}},
      {"Home", "\x1b[H", {0, 71}},
      {"End", "\x1bOF", {0, 79}},
      {"Home as 1~", "\x1b[1~", {0, 71}},
      {"End as 4~", "\x1b[4~", {0, 79}},
      {"Insert", "\x1b[2~", {0, 82}},
      {"Delete", "\x1b[3~", {0, 83}},
      {"PgUp", "\x1b[5~", {0, 73}},
      {"PgDn", "\x1b[6~", {0, 81}},
      {"F1", "\x1bOP", {0, 59}},
      {"F4", "\x1bOS", {0, 62}},
      {"F1 as 11~", "\x1b[11~", {0, 59}},
      {"F1 on the Linux console", "\x1b[[A", {0, 59}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F10", "\x1b[21~", {0, 68}},
      {"F11", "\x1b[23~", {0, 133}},
      {"F12", "\x1b[24~", {0, 134}},
      {"Shift+F3", "\x1b[1;2R", {0, 86}},
      {"Shift+F5", "\x1b[15;2~", {0, 88}},
      {"Ctrl+F1", "\x1b[1;5P", {0, 94}},
      {"Alt+F10", "\x1b[21;3~", {0, 113}},
      // The terminal's answers to the start-up questions, wherever they arrive, are no keys.
      {"a late kitty graphics answer", "a\x1b_Gi=31;OK\x1b\\b", {'a', 'b'}},
      {"device attributes", "\x1b[?62;4;22c", {}},
      {"an OSC answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
      {"a DCS answer", "\x1bP1$r0m\x1b\\", {}},
      {"Shift+F12", "\x1b[24;2~", {0, 136}},
      {"Alt+F12", "\x1b[24;3~", {0, 140}},
      {"Ctrl+Left", "\x1b[1;5D", {0, 115}},
      {"Ctrl+Right", "\x1b[1;5C", {0, 116}},
      {"Ctrl+Home", "\x1b[1;5H", {0, 119}},
      {"Ctrl+End as 4~", "\x1b[4;5~", {0, 117}},
      {"Ctrl+Delete", "\x1b[3;5~", {0, 147}},
      {"Alt+Up", "\x1b[1;3A", {0, 152}},
      {"Alt+Ctrl+Down takes Alt", "\x1b[1;7B", {0, 160}},
      {"Shift+Down is Down", "\x1b[1;2B", {0, 80}},
      {"Shift+Tab", "\x1b[Z", {0, 15}},
      {"Alt+S", "\x1bs", {0, 31}},
      {"Alt+Q", "\x1bQ", {0, 16}},
      {"Alt+0", "\x1b" "0", {0, 129}},
      {"ESC then a symbol", "\x1b-", {27, '-'}},
      {"keys in a row", "\x1b[Bx\x1b[A\r", {0, 80, 'x', 0, 72, 13}},
      {"mouse report is not a key", "\x1b[<0;10;5M", {}},
      {"unknown CSI is dropped", "\x1b[99~q", {'q'}},
      {"Latin-1 letter in UTF-8", "\xc3\xa9", {0x82}},
      {"box glyph in UTF-8", "\xe2\x96\x91", {0xB0}},
      {"no code page 437 glyph", "\xe2\x82\xac", {}},
      {"stray continuation byte", "\x80" "a", {'a'}},
      {"Ctrl+@", std::string(1, '\0'), {0, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

// Shift+PgUp and Shift+PgDn, Ctrl+PgUp and Ctrl+PgDn and the mouse wheel look
// back through the screen's history: no key for the program, a count of
// pages for the front end; so are Shift+Right and Shift+Left, sideways, while
// a wide piece waits.
TEST(KeyDecoder, LookBackKeysAndTheWheelAreLooksNotKeys) {
  struct Case {
    std::string input;
    Bytes keys;
    int look;
    bool sideways_taken = false;  // a wide piece waits: Shift+Right, Shift+Left look sideways
    int sideways = 0;
  } cases[] = {
      {"\x1b[5;2~", {}, 1},
      {"\x1b[6;2~", {}, -1},
      {"\x1b[5;2~\x1b[5;2~\x1b[6;2~", {}, 1},
      {"\x1b[5;2~x", {'x'}, 1},
      {"\x1b[5~", {0, 73}, 0},       // PgUp alone is the program's
      {"\x1b[5;5~", {}, 1},          // Ctrl+PgUp, which xterm passes on
      {"\x1b[6;5~\x1b[6;5~", {}, -2},
      {"\x1b[5;3~", {0, 153}, 0},    // Alt+PgUp is the program's
      {"\x1b[<64;10;5M", {}, 1},     // the wheel, SGR reports
      {"\x1b[<65;10;5M", {}, -1},
      {"\x1b[<80;1;1M", {}, 1},      // with Ctrl held
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {}, 0},  // a click: nothing
      {"\x1b[M`!!", {}, 1},          // the wheel, reports of old
      {"\x1b[Ma!!x", {'x'}, -1},
      {"\x1b[M !!x", {'x'}, 0},
      {"\x1b[2;2~", {0, 82}, 0},     // Shift+Insert
      {"\x1b[1;2C", {}, 0, true, 1},
      {"\x1b[1;2D\x1b[1;2Dx", {'x'}, 0, true, -2},
      {"\x1b[1;2C", {0, 77}, 0, false, 0},   // no wide piece: the program's
      {"\x1b[1;5C", {0, 116}, 0, true, 0},   // Ctrl+Right is the program's
      {"\x1b[C", {0, 77}, 0, true, 0},
  };
  for (const auto& c : cases) {
    host::KeyDecoder decoder;
    decoder.TakeSidewaysKeys(c.sideways_taken);
    Bytes keys;
    decoder.Feed(c.input, keys);
    decoder.Flush(keys);
    EXPECT_EQ(keys, c.keys) << c.input.substr(1);
    EXPECT_EQ(decoder.TakeLook(), c.look) << c.input.substr(1);
    EXPECT_EQ(decoder.TakeLook(), 0);
    EXPECT_EQ(decoder.TakeSideways(), c.sideways) << c.input.substr(1);
  }
}

// A bracketed paste is never keys, however its marks are cut between reads.
TEST(KeyDecoder, APasteIsNoKeys) {
  const std::vector<std::vector<std::string>> cases = {
      {"a\x1b[200~s\r\x1b[201~b"},
      {"a\x1b[20", "0~s\x1b[A", "q\x1b[2", "01~b"},
      {"a\x1b[200~", "ssssssssss", "ssss\x1b", "[201~", "b"},
  };
  // Inside a paste a cut-off end mark waits: nothing to flush as typed.
  host::KeyDecoder decoder;
  Bytes none;
  decoder.Feed("\x1b[200~ss\x1b[20", none);
  EXPECT_FALSE(decoder.Pending());
  for (const auto& reads : cases) {
    host::KeyDecoder decoder;
    Bytes keys;
    for (const auto& read : reads) decoder.Feed(read, keys);
    decoder.Flush(keys);
    EXPECT_EQ(keys, (Bytes{'a', 'b'})) << testing::PrintToString(reads);
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceCutBetweenReads) {
  host::KeyDecoder decoder;
  Bytes keys;
  decoder.Feed("\x1b", keys);
  decoder.Feed("[", keys);
  decoder.Feed("1", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("5~", keys);
  EXPECT_EQ(keys, (Bytes{0, 63}));
  EXPECT_FALSE(decoder.Pending());

  keys.clear();
  decoder.Feed("\xe2\x96", keys);
  EXPECT_TRUE(keys.empty());
  decoder.Feed("\x88", keys);
  EXPECT_EQ(keys, (Bytes{0xDB}));
}

TEST(KeyDecoder, FlushTakesAnUnfinishedSequenceAsTyped) {
  host::KeyDecoder decoder;
  Bytes keys;
  decoder.Feed("\x1b[", keys);
  EXPECT_TRUE(keys.empty());
  decoder.Flush(keys);
  EXPECT_EQ(keys, (Bytes{27, '['}));
  EXPECT_FALSE(decoder.Pending());
}

// An answer's start never finished is Alt and a key after all (Alt+P sends ESC P).
TEST(KeyDecoder, AnUnfinishedAnswerIsTakenAsTyped) {
  host::KeyDecoder decoder;
  Bytes keys;
  decoder.Feed("\x1bP", keys);
  EXPECT_TRUE(keys.empty());
  decoder.Flush(keys);
  EXPECT_EQ(keys, (Bytes{0, 25}));  // Alt+P
}

TEST(KeyDecoder, EndlessSequenceIsDroppedNotKeptForever) {
  host::KeyDecoder decoder;
  Bytes keys;
  decoder.Feed("\x1b[" + std::string(100, '1'), keys);
  decoder.Feed("x", keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(keys, (Bytes{'x'}));
}

}  // namespace
