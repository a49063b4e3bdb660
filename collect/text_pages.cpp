/*
 * Prepares a text file's bytes for the viewer: a UTF-8 file is turned into code page 437, every
 * line end becomes CR LF, and whatever follows the first Ctrl-Z is appended unchanged. Characters
 * that code page 437 lacks are replaced by a close ASCII letter or mark from kClosest, or by '?'.
 */
#include "collect/text_pages.h"

#include <algorithm>
#include <utility>

#include "pc/cp437.h"

namespace collect {
namespace {

constexpr char kCtrlZ = 26;

// Characters code page 437 lacks that text files use often.
constexpr std::pair<char32_t, char> kClosest[] = {
    {U'\u00A0', ' '},  {U'\u2018', '\''}, {U'\u2019', '\''}, {U'\u201A', '\''}, {U'\u201C', '"'},  {U'\u201D', '"'},
    {U'\u201E', '"'},  {U'\u2013', '-'},  {U'\u2014', '-'},  {U'\u2212', '-'},  {U'\u2026', '.'},  {U'\u00B4', '\''},
    {U'\u00C0', 'A'},  {U'\u00C1', 'A'},  {U'\u00C2', 'A'},  {U'\u00C3', 'A'},  {U'\u00C8', 'E'},  {U'\u00CA', 'E'},
    {U'\u00CB', 'E'},  {U'\u00CC', 'I'},  {U'\u00CD', 'I'},  {U'\u00CE', 'I'},  {U'\u00CF', 'I'},  {U'\u00D2', 'O'},
    {U'\u00D3', 'O'},  {U'\u00D4', 'O'},  {U'\u00D5', 'O'},  {U'\u00D8', 'O'},  {U'\u00D9', 'U'},  {U'\u00DA', 'U'},
    {U'\u00DB', 'U'},  {U'\u00DD', 'Y'},  {U'\u00E3', 'a'},  {U'\u00F5', 'o'},  {U'\u00F8', 'o'},  {U'\u0153', 'o'},
    {U'\u0152', 'O'},  {U'\u0161', 's'},  {U'\u0160', 'S'},  {U'\u017E', 'z'},  {U'\u017D', 'Z'},  {U'\u0142', 'l'},
    {U'\u0141', 'L'},  {U'\u0151', 'o'},  {U'\u0171', 'u'},  {U'\u010D', 'c'},  {U'\u0107', 'c'},  {U'\u0159', 'r'},
    {U'\u011B', 'e'},  {U'\u0119', 'e'},  {U'\u0105', 'a'},  {U'\u015B', 's'},  {U'\u017A', 'z'},  {U'\u017C', 'z'},
    {U'\u0144', 'n'},  {U'\u2022', '\xF9'}, {U'\u20AC', 'E'},
};

bool IsUtf8Text(std::string_view bytes) {
  bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  // Only text with high bytes that all decode cleanly counts as UTF-8; plain ASCII needs no
  // change, and a code page 437 file whose high bytes do not form UTF-8 decodes to U+FFFD and is
  // kept as it is.
  return high && pc::DecodeUtf8(bytes).find(U'\uFFFD') == std::u32string::npos;
}

// The text as code page 437 bytes, line ends untouched.
std::string Cp437Text(std::string_view text) {
  if (!IsUtf8Text(text)) return std::string(text);
  std::u32string decoded = pc::DecodeUtf8(text);
  // A leading byte order mark is dropped rather than converted.
  if (!decoded.empty() && decoded[0] == U'\uFEFF') decoded.erase(0, 1);
  std::string out;
  for (char32_t c : decoded) out += c < 0x80 ? static_cast<char>(c) : Cp437OrClosest(c);
  return out;
}

std::string WithDosLineEnds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair is taken as one line end, and a lone CR or LF each becomes CR LF, so
      // "a\nb\r\rc" gives "a\r\nb\r\n\r\nc".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

char Cp437OrClosest(char32_t c) {
  // A mapping into the low half is refused, so a character drawn at a control position of code
  // page 437 never becomes a control byte; it falls to the table or to '?'.
  if (std::optional<uint8_t> b = pc::UnicodeToCp437(c); b && *b >= 0x80) return static_cast<char>(*b);
  for (auto [from, to] : kClosest) {
    if (from == c) return to;
  }
  return '?';
}

std::string TextPageForViewer(std::string_view bytes) {
  size_t end = std::min(bytes.find(kCtrlZ), bytes.size());
  // Everything from the first Ctrl-Z on, the Ctrl-Z included, is appended byte for byte.
  return WithDosLineEnds(Cp437Text(bytes.substr(0, end))) + std::string(bytes.substr(end));
}

}  // namespace collect
