#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point drawn for each code page 437 byte, with the glyphs
// of the control range (01h-1Fh, 7Fh) as the VGA shows them. Byte 0 is blank.
char32_t Cp437ToUnicode(uint8_t byte);

// Appends the UTF-8 form of the glyph of one code page 437 byte.
void AppendCp437AsUtf8(std::string& out, uint8_t byte);
// The same for a whole text.
std::string Cp437AsUtf8(std::string_view cp437);

// The code page 437 byte whose glyph is the given code point, if any.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);

// Decodes UTF-8 text into code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace pc
