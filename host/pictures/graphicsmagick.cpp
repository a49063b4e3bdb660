#include "host/pictures/graphicsmagick.h"

#include <Magick++.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "collect/picture_convert.h"
#include "formats/pcx_writer.h"

namespace host {

using collect::FitOnScreen;
using collect::kScreenHeight;
using collect::kScreenWidth;
using collect::ScreenFit;

namespace {

constexpr unsigned kPictureColours = 255;  // and black, entry 0, for the border
// Far beyond any picture of a collection; keeps a hostile header from taking
// the machine's memory (GraphicsMagick holds 8 bytes a pixel).
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = 32 * 1024 * 1024;
// What the decoder may hold at once, pixel cache and all: a small file can
// still ask for far more (an interlaced 16-bit PNG is decoded whole).
constexpr int64_t kMaxMemory = 192 * 1024 * 1024;

}  // namespace

// GraphicsMagick once for the process: no signal handlers of its own (the
// viewer has them), one worker thread, limits on what a header may ask for.
void StartGraphicsMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    namespace gm = MagickLib;
    gm::ExceptionInfo exception;
    gm::GetExceptionInfo(&exception);
    gm::InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
    gm::DestroyExceptionInfo(&exception);
    gm::SetMagickResourceLimit(gm::ThreadsResource, 1);
    gm::SetMagickResourceLimit(gm::WidthResource, kMaxSide);
    gm::SetMagickResourceLimit(gm::HeightResource, kMaxSide);
    gm::SetMagickResourceLimit(gm::PixelsResource, kMaxPixels);
    gm::SetMagickResourceLimit(gm::DiskResource, 0);  // no pixel cache on disk
    gm::SetMagickResourceLimit(gm::MemoryResource, kMaxMemory);
    gm::SetMagickResourceLimit(gm::MapResource, kMaxMemory);
  });
}

namespace {

// GraphicsMagick's message without its prefix and source location.
std::string Reason(std::string_view text) {
  if (text.starts_with("Magick: ")) text.remove_prefix(8);
  text = text.substr(0, text.find(" reported by "));
  std::string out;
  for (char c : text) out += c >= 32 && c < 127 ? c : '?';
  return out;
}

struct Decoded {
  Magick::Image image;
  int width = 0;  // as stored, before any reduction while decoding
  int height = 0;
};

// Read from the caller's bytes where they are (a Magick::Blob would copy
// them), so a picture's bytes are held once. Only the first frame of an
// animation; damaged but readable data is shown as far as it goes.
Magick::Image ReadInPlace(std::string_view bytes, const std::string& kind, const std::string& size, bool ping) {
  namespace gm = MagickLib;
  gm::ImageInfo* info = gm::CloneImageInfo(nullptr);
  info->subimage = 0;
  info->subrange = 1;
  kind.copy(info->magick, sizeof info->magick - 1);
  if (!size.empty()) gm::CloneString(&info->size, size.c_str());
  gm::ExceptionInfo exception;
  gm::GetExceptionInfo(&exception);
  gm::Image* image = ping ? gm::PingBlob(info, bytes.data(), bytes.size(), &exception)
                          : gm::BlobToImage(info, bytes.data(), bytes.size(), &exception);
  gm::DestroyImageInfo(info);
  std::string reason = exception.reason ? exception.reason : "cannot be decoded";
  gm::DestroyExceptionInfo(&exception);
  if (!image) throw std::runtime_error(reason);
  if (gm::Image* rest = image->next) {
    image->next = nullptr;
    rest->previous = nullptr;  // or the list would be destroyed from its start
    gm::DestroyImageList(rest);
  }
  return Magick::Image(image);
}

// A JPEG decodes at 1/2, 1/4 or 1/8 of its size for far less work; it is
// asked for at no less than twice the size it takes on the screen.
Decoded Decode(std::string_view bytes, const std::string& kind) {
  Decoded out;
  std::string size;
  if (kind == "JPEG") {
    Magick::Image header = ReadInPlace(bytes, kind, "", true);
    ScreenFit fit = FitOnScreen(static_cast<int>(header.columns()), static_cast<int>(header.rows()));
    size = std::to_string(2 * fit.width) + "x" + std::to_string(2 * fit.height);
    out.width = static_cast<int>(header.columns());
    out.height = static_cast<int>(header.rows());
  }
  out.image = ReadInPlace(bytes, kind, size, false);
  if (out.image.columns() == 0 || out.image.rows() == 0) throw std::runtime_error("empty picture");
  if (kind != "JPEG") {
    out.width = static_cast<int>(out.image.columns());
    out.height = static_cast<int>(out.image.rows());
  }
  return out;
}

void Scale(Magick::Image& image, ScreenFit fit) {
  Magick::Geometry size(static_cast<unsigned>(fit.width), static_cast<unsigned>(fit.height));
  size.aspect(true);  // exactly this size: the shape is already worked out
  int width = static_cast<int>(image.columns());
  int height = static_cast<int>(image.rows());
  if (fit.width == width && fit.height == height) return;
  // Enlarged pixels stay sharp; a reduction needs a proper filter.
  if (fit.width >= width && fit.height >= height) {
    image.sample(size);
  } else {
    image.resize(size, Magick::LanczosFilter);
  }
}

// Transparent parts show the black of the screen.
void Flatten(Magick::Image& image) {
  if (image.colorSpace() != Magick::RGBColorspace) image.colorSpace(Magick::RGBColorspace);
  if (!image.matte()) return;
  Magick::Image canvas(Magick::Geometry(image.columns(), image.rows()), Magick::Color(0, 0, 0));
  canvas.composite(image, 0, 0, Magick::OverCompositeOp);
  image = canvas;
}

// The picture page shifts each palette byte right by 2: the top six bits
// carry the DAC level, the low two repeat its top bits.
uint8_t PaletteByte(Magick::Quantum value) {
  auto level = static_cast<unsigned>((static_cast<uint64_t>(value) * 63 + MaxRGB / 2) / MaxRGB);
  return static_cast<uint8_t>(level << 2 | level >> 4);
}

formats::pcx::Picture OnScreen(Magick::Image& image) {
  image.quantizeColorSpace(Magick::RGBColorspace);
  image.quantizeColors(kPictureColours);
  image.quantizeDither(true);
  image.quantize();
  if (image.classType() != Magick::PseudoClass || image.colorMapSize() > kPictureColours) {
    throw std::runtime_error("colours could not be reduced");
  }
  formats::pcx::Picture picture;
  picture.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
  for (unsigned k = 0; k < image.colorMapSize(); ++k) {
    Magick::Color colour = image.colorMap(k);
    uint8_t* entry = &picture.palette[3 * (k + 1)];
    entry[0] = PaletteByte(colour.redQuantum());
    entry[1] = PaletteByte(colour.greenQuantum());
    entry[2] = PaletteByte(colour.blueQuantum());
  }
  int width = static_cast<int>(image.columns());
  int height = static_cast<int>(image.rows());
  image.getConstPixels(0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  const Magick::IndexPacket* indexes = image.getConstIndexes();
  if (!indexes) throw std::runtime_error("no colour indexes");
  int left = (kScreenWidth - width) / 2;
  int top = (kScreenHeight - height) / 2;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &picture.pixels[static_cast<size_t>(top + y) * kScreenWidth + left];
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(indexes[y * width + x] + 1);
  }
  return picture;
}

}  // namespace

namespace {

collect::Converted Convert(std::string_view bytes, const std::string& kind) {
  collect::Converted out;
  try {
    StartGraphicsMagick();
    Decoded decoded = Decode(bytes, kind);
    Magick::Image& image = decoded.image;
    out.source_width = decoded.width;
    out.source_height = decoded.height;
    Scale(image, FitOnScreen(out.source_width, out.source_height));
    Flatten(image);
    out.pcx = formats::pcx::EncodePcx(OnScreen(image));
  } catch (const std::exception& e) {
    out.pcx.clear();
    out.error = Reason(e.what());
  }
  return out;
}

std::optional<std::string> CheckHeader(std::string_view bytes, const std::string& kind) {
  try {
    StartGraphicsMagick();
    ReadInPlace(bytes, kind, "", true);
    return std::nullopt;
  } catch (const std::exception& e) {
    return Reason(e.what());
  }
}

}  // namespace

void UseGraphicsMagick() { collect::SetPictureDecoder(&Convert, &CheckHeader); }

}  // namespace host
