#pragma once
// The demo collection's pictures, 320x200 in 256 colours, drawn in code.
#include "tools/lib/pcx_writer.h"

namespace tools {

Picture PlasmaPicture();    // PLASMA.PCX
Picture LogoPicture();      // LOGO.PCX
Picture GradientPicture();  // GRADIENT.PCX

}  // namespace tools
