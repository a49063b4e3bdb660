// What the tool can tell from a file's name and first or last bytes.
#include <algorithm>
#include <cctype>

#include "formats/mod.h"
#include "formats/pcx.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "collect/collect_lib.h"
#include "collect/scan.h"

namespace collect {
namespace {

constexpr size_t kPcxHeaderSize = formats::pcx::kHeaderBytes;
constexpr size_t kPaletteTailSize = formats::pcx::kPaletteTailBytes;
constexpr size_t kModuleHeaderSize = formats::mod::kHeaderBytes;
constexpr size_t kSignatureOffset = formats::mod::kTagOffset;
constexpr size_t kSauceSize = 128;

uint16_t LittleWord(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint16_t BigWord(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
}

std::string TrimField(std::string_view field) {
  size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  if (end == std::string_view::npos) return "";
  size_t start = field.find_first_not_of(' ');
  return std::string(field.substr(start, end + 1 - start));
}

uint8_t CatalogueByte(char32_t c) {
  if (c == U'\t') return ' ';
  if (c < 32 || c == 0x7F) return kReplacement;
  std::optional<uint8_t> b = pc::UnicodeToCp437(c);
  return b && *b >= 32 && *b != 0x7F ? *b : kReplacement;
}

std::string PcxColourKind(int bits, int planes) {
  if (bits == 8 && planes == 3) return "24-bit colour";
  if (bits == 1 && planes == 1) return "2 colours";
  if (bits == 2 && planes == 1) return "4 colours";
  if (bits == 1 && planes == 4) return "16 colours";
  return std::to_string(bits) + " bits in " + std::to_string(planes) + " planes";
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

}  // namespace

std::optional<std::string> NameProblem(std::string_view name) {
  auto has = [&](auto test) {
    return std::any_of(name.begin(), name.end(), [&](char c) { return test(static_cast<uint8_t>(c)); });
  };
  std::vector<std::string> problems;
  if (name.empty()) problems.push_back("is empty");
  if (name.size() > kNameColumns) problems.push_back("is longer than 12 characters");
  if (has([](uint8_t c) { return c >= 0x80; })) problems.push_back("has characters outside ASCII");
  if (has([](uint8_t c) { return c < 32 || c == 0x7F; })) problems.push_back("has control characters");
  if (has([](uint8_t c) { return c == ' '; })) problems.push_back("has a blank (a DOS name ends at its first blank)");
  if (has([](uint8_t c) { return c == '\\' || c == ':'; }))
    problems.push_back("has '\\' or ':' (a folder or drive to DOS)");
  if (problems.empty()) return std::nullopt;
  return "name " + Joined(problems, ", ");
}

std::string CatalogueText(std::string_view bytes) {
  bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  std::u32string decoded = pc::DecodeUtf8(bytes);
  bool utf8 = high && decoded.find(U'\uFFFD') == std::u32string::npos;
  std::string out;
  if (utf8) {
    for (char32_t c : decoded) out += static_cast<char>(CatalogueByte(c));
  } else {
    for (char c : bytes) {
      auto b = static_cast<uint8_t>(c);
      out += static_cast<char>(b == '\t' ? ' ' : b < 32 || b == 0x7F ? kReplacement : b);
    }
  }
  return out;
}

std::string CatalogueRecord(std::string_view name, std::string_view description, char type) {
  std::string record(name.substr(0, kNameColumns));
  record.resize(kNameColumns, ' ');
  // A name of all 12 columns would run into its description in the list.
  std::string text = name.size() >= kNameColumns && !description.empty() ? " " : "";
  text += description.substr(0, kDescriptionColumns - text.size());
  text.resize(kDescriptionColumns, ' ');
  return record + text + type;
}

std::optional<std::string> SauceDescription(std::string_view tail) {
  if (tail.size() < kSauceSize) return std::nullopt;
  std::string_view sauce = tail.substr(tail.size() - kSauceSize);
  if (sauce.substr(0, 7) != "SAUCE00") return std::nullopt;
  std::string joined;
  for (auto [offset, length] : {std::pair{7, 35}, {42, 20}, {62, 20}}) {
    std::string field = CatalogueText(TrimField(sauce.substr(offset, length)));
    if (field.empty()) continue;
    joined += (joined.empty() ? "" : " / ") + field;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

bool SauceNonBlink(std::string_view tail) {
  constexpr size_t kDataType = 94, kFileType = 95, kFlags = 105;
  constexpr uint8_t kCharacter = 1, kAnsiMation = 2, kNonBlink = 0x01;
  if (tail.size() < kSauceSize) return false;
  std::string_view sauce = tail.substr(tail.size() - kSauceSize);
  if (sauce.substr(0, 7) != "SAUCE00") return false;
  return static_cast<uint8_t>(sauce[kDataType]) == kCharacter && static_cast<uint8_t>(sauce[kFileType]) <= kAnsiMation &&
         (static_cast<uint8_t>(sauce[kFlags]) & kNonBlink);
}

std::optional<std::string> PcxProblem(std::string_view header, uint64_t file_size, int palette_marker) {
  if (header.size() < kPcxHeaderSize || file_size < kPcxHeaderSize + kPaletteTailSize) return "too short for a picture";
  using namespace formats::pcx;
  if (header[kManufacturerField] != kZsoft) return "not a PCX file";
  std::vector<std::string> problems;
  int width = LittleWord(header, kXMaxField) - LittleWord(header, kXMinField) + 1;
  int height = LittleWord(header, kYMaxField) - LittleWord(header, kYMinField) + 1;
  int bits = static_cast<uint8_t>(header[kBitsPerPixelField]);
  int planes = static_cast<uint8_t>(header[kPlanesField]);
  if (width != pc::kGraphicsWidth || height != pc::kGraphicsHeight) {
    problems.push_back(std::to_string(width) + "x" + std::to_string(height));
  }
  if (bits != 8 || planes != 1) problems.push_back(PcxColourKind(bits, planes));
  if (header[kEncodingField] != kRunLength) problems.push_back("not run-length coded");
  if (problems.empty() && LittleWord(header, kBytesPerLineField) != pc::kGraphicsWidth) {
    problems.push_back("rows of " + std::to_string(LittleWord(header, kBytesPerLineField)) + " bytes");
  }
  if (problems.empty() && palette_marker != kPaletteMarker) problems.push_back("no 256-colour palette at its end");
  if (problems.empty()) return std::nullopt;
  return Joined(problems, ", ");
}

bool IsFourChannelSignature(std::string_view signature) {
  return std::find(std::begin(formats::mod::kFourChannelTags), std::end(formats::mod::kFourChannelTags), signature) !=
         std::end(formats::mod::kFourChannelTags);
}

bool IsOtherChannelSignature(std::string_view signature) {
  if (signature.size() != 4) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(signature[0]) && signature.substr(1) == "CHN") return signature[0] != '4';
  if (digit(signature[0]) && digit(signature[1]) && signature.substr(2) == "CH") return true;
  return signature == "FLT8" || signature == "OKTA" || signature == "CD81" || signature == "OCTA";
}

std::string SongTitle(std::string_view header) {
  std::string_view field = header.substr(0, std::min<size_t>(formats::mod::kTitleBytes, header.size()));
  field = field.substr(0, field.find('\0'));
  std::string out;
  for (char c : field) out += c >= 32 && c < 127 ? c : kReplacement;
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

std::optional<std::string> ModuleProblem(std::string_view header, uint64_t file_size) {
  if (header.size() < kModuleHeaderSize || file_size < kModuleHeaderSize) return "too short for a module";
  std::string_view signature = header.substr(kSignatureOffset, formats::mod::kTagBytes);
  if (IsOtherChannelSignature(signature)) return "not a four-channel module (" + std::string(signature) + ")";
  int highest = 0;
  using namespace formats::mod;
  for (size_t i = 0; i < kOrderCount; ++i) highest = std::max<int>(highest, static_cast<uint8_t>(header[kOrderTableOffset + i]));
  uint64_t needed = kModuleHeaderSize + uint64_t{kPatternBytes} * (highest + 1);
  uint64_t last_read = uint64_t{kPatternBytes} * (highest + 1);
  for (int i = 0; i < kSampleCount; ++i) {
    uint64_t length = 2ull * BigWord(header, SampleRecordOffset(i) + kSampleLengthField);
    needed += length;
    if (length) last_read = length;
  }
  uint64_t allowance = last_read >= 4 ? 4 : 0;
  if (file_size + allowance >= needed) return std::nullopt;
  return "truncated: " + std::to_string(needed - file_size) + " bytes short of what its header announces";
}

}  // namespace collect
