#pragma once
// The console font the window reads; a test stops where it cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/fonts/vga_font.h"

inline const uint8_t* TestFont() {
  std::string error;
  const uint8_t* font = host::VgaFont(error);
  if (!font) {
    ADD_FAILURE() << error;
    std::abort();
  }
  return font;
}
