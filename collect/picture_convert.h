#pragma once
// Pictures of other kinds (PCX of any size and depth, GIF, PNG, JPEG, BMP)
// brought into the one form the picture page shows: a 320x200 PCX with a
// 256-colour palette tail. A decoder handed in by the host decodes, scales and
// reduces the colours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/video.h"

namespace collect {

constexpr int kScreenWidth = pc::kGraphicsWidth;
constexpr int kScreenHeight = pc::kGraphicsHeight;

// What the first bytes of a file say it is; nothing for any other file.
std::optional<std::string> PictureKindOf(std::string_view head);

// True when the bytes are already a picture the page shows as it is.
bool IsScreenPicture(std::string_view bytes);

struct ScreenFit {
  int width = 0;
  int height = 0;
};

// The size a picture of `width` x `height` pixels takes on the 320x200
// screen, shape kept on the 4:3 display (a screen pixel is 5/6 as wide as it
// is tall). Full-screen pictures of the period's modes (320x200, 640x200,
// 640x350, 640x400) had the same pixels and fill it; everything else is
// taken to have square pixels.
ScreenFit FitOnScreen(int width, int height);

struct Converted {
  std::vector<uint8_t> pcx;  // empty when the picture could not be decoded
  std::string error;         // why not
  int source_width = 0;
  int source_height = 0;
};

// Decodes a picture of another kind (`kind` as PictureKindOf says) into the
// screen's PCX. Never throws.
using PictureDecoder = Converted (*)(std::string_view bytes, const std::string& kind);
// Why the decoder cannot read a picture's header (its dimensions and kind,
// no pixels), or nothing when it can.
using PictureChecker = std::optional<std::string> (*)(std::string_view bytes, const std::string& kind);
// Handed in once at start by a host that has a decoder (host/pictures); the
// web page has none, and pictures of other kinds are left out there.
void SetPictureDecoder(PictureDecoder decoder, PictureChecker checker);
bool ConvertsPictures();
// What listing can check cheaply: the checker on the first bytes of a file
// (`head`); nothing without a checker.
std::optional<std::string> PictureHeaderProblem(std::string_view head, const std::string& kind);

// A screen picture comes back byte for byte; anything else is decoded and
// converted by the decoder handed in. Never throws.
Converted ConvertPicture(std::string_view bytes);

}  // namespace collect
