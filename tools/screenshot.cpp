// Runs the viewer headless in the current folder with a key script and writes
// its last screen as the window draws it (looked back where the keys did so):
// a binary PPM of the text screen (720x400 for 80x25 in 9x16 cells of the VGA
// font; 8-dot cells, a font the piece loads, 43 or 50 rows as the page sets
// them) or 320x200 for a picture. With FOLDER it shows that folder as `velmora FOLDER`
// does (a collection made in memory).
//   screenshot <out.ppm> <keys, as VELMORA_KEYS> [FOLDER]
#include <fstream>
#include <iostream>
#include <memory>

#include "host/core/collection.h"
#include "host/core/headless.h"
#include "host/pictures/graphicsmagick.h"
#include "host/core/run.h"
#include "host/core/frame_painter.h"
#include "host/fonts/vga_font.h"
#include "pc/clock.h"
#include "pc/video.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: screenshot <out.ppm> <keys> [FOLDER]\n";
    return 2;
  }
  std::string error;
  auto tokens = host::ParseKeyScript(argv[2], error);
  if (!tokens) {
    std::cerr << error << "\n";
    return 2;
  }
  const host::CardFonts fonts = host::SystemCardFonts(error);
  if (!fonts.vga) {
    std::cerr << error << "\n";
    return 2;
  }
  host::UseGraphicsMagick();
  std::string report;
  if (argc == 4 && !host::OpenFolder(argv[3], error, report)) {
    std::cerr << error << "\n";
    return 2;
  }
  pc::SetClockMode(pc::ClockMode::kVirtual);
  host::HeadlessHost headless(std::move(*tokens), "");
  host::RunProgram(headless);
  // As the user sees it: looked back, with the mark, where the keys did.
  auto shown = std::make_unique<pc::VideoState>(pc::Video());
  host::LookBack look = headless.look_back();
  look.ShowMarked(*shown);
  host::PaintedFrame picture;
  host::PaintFrame(*shown, {true, true}, fonts, picture);
  std::ofstream out(argv[1], std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (uint32_t p : picture.pixels) out << char(p >> 16) << char(p >> 8) << char(p);
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
