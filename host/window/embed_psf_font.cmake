# Turns an uncompressed PSF1 font of 256 glyphs of 8x16 into a C++ table.
# Run with -DPSF=<font.psf> -DOUT=<file.cpp>.
file(READ ${PSF} hex HEX)
string(SUBSTRING "${hex}" 0 8 header)
if(NOT header MATCHES "^3604..10$")
  message(FATAL_ERROR "${PSF} is not a PSF1 font of 16-line glyphs")
endif()
string(LENGTH "${hex}" length)
if(length LESS 8200)
  message(FATAL_ERROR "${PSF} holds fewer than 256 glyphs")
endif()
string(SUBSTRING "${hex}" 8 8192 glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
file(WRITE ${OUT} "// Generated from ${PSF}\n#include \"host/window/vga_font.h\"\n\nnamespace host {\n\n"
  "const uint8_t kVgaFont[256 * 16] = {${glyphs}};\n\n}  // namespace host\n")
