#pragma once
// The demo collection's pictures, 320x200 in 256 colours, drawn in code.
#include "formats/pcx_writer.h"

namespace tools {

using formats::pcx::Picture;

Picture PlasmaPicture();    // PLASMA.PCX
Picture LogoPicture();      // LOGO.PCX
Picture GradientPicture();  // GRADIENT.PCX

}  // namespace tools
