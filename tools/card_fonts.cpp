// Writes the card's 8x8 and 8x14 fonts as the window draws them (host/fonts,
// from fonts-pc) into FOLDER as PSF1 files, font8.psf and font14.psf: the web
// page's kit carries them for 43 and 50 rows and the EGA's 14-line cells.
//   card-fonts FOLDER
#include <fstream>
#include <iostream>
#include <string>

#include "host/fonts/vga_font.h"

namespace {

bool Write(const std::string& path, const uint8_t* glyphs, int rows, const char* font) {
  if (!glyphs) {
    std::cerr << "card-fonts: the " << font << " font cannot be read (Debian package fonts-pc)\n";
    return false;
  }
  std::vector<uint8_t> psf = host::Psf1Of(glyphs, rows);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(psf.data()), static_cast<std::streamsize>(psf.size()));
  out.close();
  if (!out) std::cerr << "card-fonts: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: card-fonts FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  bool written = Write(folder + "/font8.psf", host::VgaFont8(), 8, "8x8") &&
                 Write(folder + "/font14.psf", host::EgaFont14(), 14, "8x14");
  return written ? 0 : 1;
}
