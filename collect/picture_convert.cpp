/*
 * Sorts picture bytes into the screen PCX the page shows as it is, and other kinds recognised by
 * their leading bytes. The latter go to a decoder and header checker that the host stores once
 * through SetPictureDecoder. Without a stored decoder, ConvertsPictures is false and
 * ConvertPicture reports an error for anything but a screen picture; without a checker,
 * PictureHeaderProblem finds nothing.
 */
#include "collect/picture_convert.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "collect/collect_lib.h"
#include "formats/pcx.h"

namespace collect {
namespace {

constexpr size_t kPcxHeaderSize = formats::pcx::kHeaderBytes;
constexpr size_t kPaletteTailSize = formats::pcx::kPaletteTailBytes;

struct Signature {
  std::string_view magic;
  const char* kind;
};

constexpr std::array<Signature, 5> kSignatures = {{
    {"GIF87a", "GIF"},
    {"GIF89a", "GIF"},
    {"\x89PNG\r\n\x1a\n", "PNG"},
    {"\xFF\xD8\xFF", "JPEG"},
    {"BM", "BMP"},
}};

// A loose PCX test on the first four bytes: first byte 10, version at most 5 but not 1, the next
// byte 0 or 1, and 1, 2, 4 or 8 bits per pixel; it is tried only after every entry of kSignatures
// failed.
bool LooksLikePcx(std::string_view head) {
  if (head.size() < 4 || head[0] != 10) return false;
  auto version = static_cast<uint8_t>(head[1]);
  auto bits = static_cast<uint8_t>(head[3]);
  return version <= 5 && version != 1 && static_cast<uint8_t>(head[2]) <= 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// Handed in once at start, before any picture is converted.
std::atomic<PictureDecoder> decoder{nullptr};
// Atomic so that a load on another thread sees either nothing or the whole stored function
// pointer.
std::atomic<PictureChecker> checker{nullptr};

}  // namespace

void SetPictureDecoder(PictureDecoder handed_in, PictureChecker checks) {
  decoder = handed_in;
  checker = checks;
}

std::optional<std::string> PictureHeaderProblem(std::string_view head, const std::string& kind) {
  PictureChecker check = checker.load();
  return check ? check(head, kind) : std::nullopt;
}

bool ConvertsPictures() { return decoder.load() != nullptr; }

std::optional<std::string> PictureKindOf(std::string_view head) {
  for (const Signature& s : kSignatures) {
    if (head.substr(0, s.magic.size()) == s.magic) return s.kind;
  }
  if (LooksLikePcx(head)) return "PCX";
  return std::nullopt;
}

bool IsScreenPicture(std::string_view bytes) {
  // The marker is the first byte of the palette tail, at the size minus the tail's length;
  // PcxProblem returning nothing means the header and tail describe the screen form.
  if (bytes.size() < kPcxHeaderSize + kPaletteTailSize) return false;
  int marker = static_cast<uint8_t>(bytes[bytes.size() - kPaletteTailSize]);
  return !PcxProblem(bytes.substr(0, kPcxHeaderSize), bytes.size(), marker);
}

ScreenFit FitOnScreen(int width, int height) {
  if (width < 1 || height < 1) return {};
  constexpr std::array<std::pair<int, int>, 4> kScreenModes = {{{320, 200}, {640, 200}, {640, 350}, {640, 400}}};
  // An exact match of one of these modes fills the whole screen, whatever its own proportions.
  if (std::find(kScreenModes.begin(), kScreenModes.end(), std::pair{width, height}) != kScreenModes.end()) {
    return {kScreenWidth, kScreenHeight};
  }
  // Square pixels: 6 screen pixels across for every 5 lines down.
  int64_t w = width;
  int64_t h = height;
  // Rounds 240*w/h (200 lines times 6/5): 640x480 gives (307200+480)/960 = 320, so 320x200;
  // 1000x500 gives 480, too wide, so the height is fitted instead.
  int64_t across = (2 * 240 * w + h) / (2 * h);  // at the full 200 lines
  if (across <= kScreenWidth) return {static_cast<int>(std::max<int64_t>(across, 1)), kScreenHeight};
  // Rounds 800*h/(3*w) (320 across times 5/6): 1000x500 gives 803000/6000 = 133, so 320x133; a
  // result of 0 for a very wide picture is raised to 1.
  int64_t down = (2 * 800 * h + 3 * w) / (2 * 3 * w);  // at the full 320 across
  return {kScreenWidth, static_cast<int>(std::clamp<int64_t>(down, 1, kScreenHeight))};
}

Converted ConvertPicture(std::string_view bytes) {
  Converted out;
  if (IsScreenPicture(bytes)) {
    out.pcx.assign(bytes.begin(), bytes.end());
    out.source_width = kScreenWidth;
    out.source_height = kScreenHeight;
    return out;
  }
  // Sixteen bytes cover the longest signature and the four bytes LooksLikePcx needs.
  std::optional<std::string> kind = PictureKindOf(bytes.substr(0, 16));
  if (!kind) {
    out.error = "not a PCX, GIF, PNG, JPEG or BMP picture";
    return out;
  }
  PictureDecoder decode = decoder.load();
  if (!decode) {
    out.error = "converted only by the desktop viewer";
    return out;
  }
  return decode(bytes, *kind);
}

}  // namespace collect
