/*
 * Acts on the control bytes both consoles share, moving the shared video cursor or calling the
 * console's own callbacks.
 */
#include "pc/control_chars.h"

#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

bool WriteControl(uint8_t c, const ControlMoves& moves) {
  VideoState& v = Video();
  switch (c) {
    case kBell:
      CurrentHost().Bell();
      return true;
    case kBackspace:
      if (v.cursor_col > moves.left_column) --v.cursor_col;
      return true;
    case kTab:
      if (!moves.tab) return false;
      moves.tab();
      return true;
    case kLineFeed:
      // line_feed is called without a check, so every console must set it.
      moves.line_feed();
      return true;
    case kCarriageReturn:
      v.cursor_col = static_cast<uint8_t>(moves.left_column);
      return true;
    default:
      return false;
  }
}

}  // namespace pc
