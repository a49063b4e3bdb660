// What the tool can tell from a file's name and first or last bytes.
#include <algorithm>
#include <cctype>

#include "art/sauce.h"
#include "formats/pcx.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "collect/collect_lib.h"
#include "collect/scan.h"
#include "player/module_kind.h"

namespace collect {
namespace {

constexpr size_t kPcxHeaderSize = formats::pcx::kHeaderBytes;
constexpr size_t kPaletteTailSize = formats::pcx::kPaletteTailBytes;
constexpr size_t kModuleHeaderSize = player::kModHeaderBytes;

// Reads a little-endian 16-bit value from `at` and `at + 1`, so the caller must hold both bytes.
// For example, 0x3F 0x01 gives 319.
uint16_t LittleWord(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Trailing blanks and NULs are cut, and leading blanks are cut too; a field of only blanks and
// NULs becomes empty.
std::string TrimField(std::string_view field) {
  size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  if (end == std::string_view::npos) return "";
  size_t start = field.find_first_not_of(' ');
  return std::string(field.substr(start, end + 1 - start));
}

// A tab becomes a blank. A control character, DEL, a code point with no code page 437 byte, or one
// whose byte is a control or 0x7F becomes kReplacement.
uint8_t CatalogueByte(char32_t c) {
  if (c == U'\t') return ' ';
  if (c < 32 || c == 0x7F) return kReplacement;
  std::optional<uint8_t> b = pc::UnicodeToCp437(c);
  return b && *b >= 32 && *b != 0x7F ? *b : kReplacement;
}

// Common PCX layouts are named; any other is described by its numbers, for example "4 bits in 1
// planes".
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

// Every problem found is listed, not just the first. For example, "a long name.txt" gives "name is
// longer than 12 characters, has a blank (a DOS name ends at its first blank)".
std::optional<std::string> NameProblem(std::string_view name) {
  // Bytes are tested as unsigned so that bytes from 0x80 up compare as high values.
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
  // The input is taken as UTF-8 only when it has a high byte and decodes with no replacement
  // character; pure ASCII takes the byte path, which gives the same result.
  bool utf8 = high && decoded.find(U'\uFFFD') == std::u32string::npos;
  std::string out;
  if (utf8) {
    for (char32_t c : decoded) out += static_cast<char>(CatalogueByte(c));
  } else {
    for (char c : bytes) {
      auto b = static_cast<uint8_t>(c);
      // On the byte path each byte is already code page 437: a tab becomes a blank and a control
      // byte or DEL becomes kReplacement.
      out += static_cast<char>(b == '\t' ? ' ' : b < 32 || b == 0x7F ? kReplacement : b);
    }
  }
  return out;
}

// For example, "A.PCX" is padded to 12 columns and its description is cut or padded to 35, with
// the type letter last: 48 characters in all.
std::string CatalogueRecord(std::string_view name, std::string_view description, char type) {
  std::string record(name.substr(0, kNameColumns));
  record.resize(kNameColumns, ' ');
  // A name of all 12 columns would run into its description in the list.
  std::string text = name.size() >= kNameColumns && !description.empty() ? " " : "";
  text += description.substr(0, kDescriptionColumns - text.size());
  text.resize(kDescriptionColumns, ' ');
  return record + text + type;
}

// Fields are trimmed and converted to catalogue text, and empty ones are dropped. For example,
// title "Dawn", an empty author and group "Crew" give "Dawn / Crew".
std::optional<std::string> SauceDescription(std::string_view tail) {
  std::optional<art::Sauce> sauce = art::ReadSauce(tail);
  if (!sauce) return std::nullopt;
  std::string joined;
  for (const std::string* raw : {&sauce->title, &sauce->author, &sauce->group}) {
    std::string field = CatalogueText(TrimField(*raw));
    if (field.empty()) continue;
    joined += (joined.empty() ? "" : " / ") + field;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

bool SauceNonBlink(std::string_view tail) {
  // File types 0 to 2 of the character data type are the three kinds this applies to.
  constexpr uint8_t kAnsiMation = 2;
  std::optional<art::Sauce> sauce = art::ReadSauce(tail);
  return sauce && sauce->data_type == art::kSauceCharacter && sauce->file_type <= kAnsiMation && sauce->NonBlink();
}

std::optional<std::string> PcxProblem(std::string_view header, uint64_t file_size, int palette_marker) {
  // The file must hold at least a header and a palette tail; the header view must hold the whole
  // header before any field is read.
  if (header.size() < kPcxHeaderSize || file_size < kPcxHeaderSize + kPaletteTailSize) return "too short for a picture";
  using namespace formats::pcx;
  // Without the manufacturer byte the file is not a PCX at all, so no other field is judged.
  if (header[kManufacturerField] != kZsoft) return "not a PCX file";
  std::vector<std::string> problems;
  // The bounds are inclusive: XMin 0 and XMax 319 give 320.
  int width = LittleWord(header, kXMaxField) - LittleWord(header, kXMinField) + 1;
  int height = LittleWord(header, kYMaxField) - LittleWord(header, kYMinField) + 1;
  int bits = static_cast<uint8_t>(header[kBitsPerPixelField]);
  int planes = static_cast<uint8_t>(header[kPlanesField]);
  if (width != pc::kGraphicsWidth || height != pc::kGraphicsHeight) {
    problems.push_back(std::to_string(width) + "x" + std::to_string(height));
  }
  if (bits != 8 || planes != 1) problems.push_back(PcxColourKind(bits, planes));
  if (header[kEncodingField] != kRunLength) problems.push_back("not run-length coded");
  // Row length and the palette are checked only once size, depth and coding are right, since they
  // are judged against that one layout.
  if (problems.empty() && LittleWord(header, kBytesPerLineField) != pc::kGraphicsWidth) {
    problems.push_back("rows of " + std::to_string(LittleWord(header, kBytesPerLineField)) + " bytes");
  }
  // palette_marker is compared exactly as the caller passes it.
  if (problems.empty() && palette_marker != kPaletteMarker) problems.push_back("no 256-colour palette at its end");
  if (problems.empty()) return std::nullopt;
  return Joined(problems, ", ");
}

namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool IsFourChannelSignature(std::string_view signature) {
  return signature.size() == 4 && player::TagChannels(Bytes(signature)) == 4;
}

// A signature for which TagChannels gives 0 counts as neither four channels nor other channels.
bool IsOtherChannelSignature(std::string_view signature) {
  if (signature.size() != 4) return false;
  const int channels = player::TagChannels(Bytes(signature));
  return channels != 0 && channels != 4;
}

std::string SongTitle(std::string_view header) {
  // The title field is at most kTitleBytes long, or shorter when the header is.
  std::string_view field = header.substr(0, std::min<size_t>(formats::mod::kTitleBytes, header.size()));
  field = field.substr(0, field.find('\0'));
  std::string out;
  // The cut at the first NUL comes first, so only the bytes before it are replaced, each
  // non-printable one with kReplacement.
  for (char c : field) out += c >= 32 && c < 127 ? c : kReplacement;
  // Trailing blanks are cut; a title of only blanks becomes empty, because npos + 1 wraps to 0.
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

std::optional<std::string> ModuleProblem(std::string_view header, uint64_t file_size) {
  const player::ModuleVerdict verdict = player::ClassifyModule(Bytes(header), file_size);
  std::string refusal = player::ModuleRefusal(verdict);
  // The player's refusal of the module's kind takes precedence over any length check.
  if (!refusal.empty()) return refusal;
  // Below kModuleHeaderSize the header cannot be measured against its announced sizes, so the
  // module is refused as too short.
  if (header.size() < kModuleHeaderSize || file_size < kModuleHeaderSize) return "too short for a module; the player would refuse it";
  // The loader's 15-sample form is flagged so that the header is measured as that form.
  const uint64_t short_by = player::BytesShort(Bytes(header), file_size, verdict.kind == player::ModuleKind::kFifteenSample);
  if (short_by == 0) return std::nullopt;
  return "truncated: " + std::to_string(short_by) + " bytes short of what its header announces; the player would refuse it";
}

}  // namespace collect
