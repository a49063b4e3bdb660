// Names shown in messages: whatever a folder's names hold, no byte that could
// drive a terminal reaches it raw.
#include "pc/escape_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeControls, ControlsAndBytesThatAreNotUtf8AreEscaped) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"SUNSET.PCX", "SUNSET.PCX"},
      {"a b\\c", "a b\\c"},                                   // printable ASCII as it is
      {"\x1b]2;pwned\x1b\\.ans", "\\x1b]2;pwned\\x1b\\.ans"},  // a title-setting OSC
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tcr\rlf\n\x7f", "tab\\x09cr\\x0dlf\\x0a\\x7f"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},          // U+009B, CSI in UTF-8
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},  // the whole C1 range
      {"\x9b" "2J", "\\x9b2J"},                    // a lone CSI byte is not UTF-8
      {"caf\xc3\xa9 \xc2\xa0\xe2\x82\xac\xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xc2\xa0\xe2\x82\xac\xf0\x9f\x8e\xb5"},
      {"\xc3", "\\xc3"},                           // cut short
      {"\xc3(", "\\xc3("},
      {"\xc0\x9b", "\\xc0\\x9b"},                  // overlong ESC [ ... 
      {"\xe0\x80\x9b", "\\xe0\\x80\\x9b"},         // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},         // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::EscapeControls(c.name), c.shown) << c.shown;
}

TEST(EscapeControls, NoEscapedTextHoldsAControlByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (int b = 0x80; b < 0xA0; ++b) every += std::string("\xc2") + static_cast<char>(b);
  std::string shown = pc::EscapeControls(every);
  for (char c : shown) {
    auto b = static_cast<uint8_t>(c);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << int{b};
  }
  EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
}

}  // namespace
