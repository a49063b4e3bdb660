// Converting a large photograph for the picture page, and listing a folder of
// 1,000 files the way a made collection lists it (no picture is decoded then).
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/collection.h"
#include "pc/dos_file.h"
#include "collect/picture_convert.h"
#include "host/pictures/graphicsmagick.h"

namespace {

namespace fs = std::filesystem;

// A detailed photograph-like picture: fractal plasma with fine noise.
std::string Photograph(int width, int height, const std::string& kind) {
  host::UseGraphicsMagick();
  host::StartGraphicsMagick();
  Magick::Image image(Magick::Geometry(static_cast<unsigned>(width), static_cast<unsigned>(height)), "black");
  image.read("plasma:fractal");
  image.addNoise(Magick::GaussianNoise);
  image.magick(kind);
  image.quality(90);
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

void BM_ConvertJpeg1920x1080(benchmark::State& state) {
  std::string jpeg = Photograph(1920, 1080, "JPEG");
  for (auto _ : state) {
    collect::Converted converted = collect::ConvertPicture(jpeg);
    if (converted.pcx.empty()) state.SkipWithError(converted.error.c_str());
    benchmark::DoNotOptimize(converted.pcx.data());
  }
  state.SetLabel(std::to_string(jpeg.size() / 1024) + " KiB JPEG");
}
BENCHMARK(BM_ConvertJpeg1920x1080)->Unit(benchmark::kMillisecond);

class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// 400 JPEGs, 200 PNGs, 200 GIFs, 100 text files and 100 ANSI pages, opened
// as `velmora FOLDER` opens a folder without a catalogue: the files looked
// at, aliases given, the catalogue and playlist made in memory.
void BM_ListFolderOf1000(benchmark::State& state) {
  Folder folder;
  std::string jpeg = Photograph(800, 600, "JPEG");
  std::string png = Photograph(640, 480, "PNG");
  std::string gif = Photograph(320, 240, "GIF");
  for (int i = 0; i < 1000; ++i) {
    std::string stem = "Holiday picture " + std::to_string(i);
    if (i < 400) folder.Write(stem + ".jpg", jpeg);
    else if (i < 600) folder.Write(stem + ".png", png);
    else if (i < 800) folder.Write(stem + ".gif", gif);
    else if (i < 900) folder.Write("NOTE" + std::to_string(i) + ".NFO", "Notes for the release\r\n");
    else folder.Write("PAGE" + std::to_string(i) + ".ANS", "\x1b[1;31mART\x1b[0m\r\n");
  }
  for (auto _ : state) {
    std::string error, report;
    if (!host::OpenFolder(folder.path().string(), error, report)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    pc::dos::ResetCurrentDirectory();
    state.ResumeTiming();
  }
  state.SetLabel("1,000 files");
}
BENCHMARK(BM_ListFolderOf1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
