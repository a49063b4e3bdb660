/*
 * Keeps the VELMORA_TALL choice in a file-local value read once at start, and moves a LookBack
 * view within the bounds the history allows. Page and Sideways clamp their offsets to the sizes pc
 * reports. Show asks pc to redraw a text frame from the history and keeps the offset pc gives
 * back, since the history may have shrunk. ShowMarked then overwrites the top right of that frame
 * with the position string from Mark.
 */
#include "host/core/look_back.h"

#include <algorithm>
#include <cstdlib>

#include "pc/scrollback.h"

namespace host {
namespace {

Tall tall_setting = Tall::kScroll;

}  // namespace

bool ParseTall(const char* value, Tall& tall, std::string& error) {
  std::string v = value ? value : "scroll";
  if (v != "scroll" && v != "whole") {
    error = "VELMORA_TALL: '" + v + "' is not a way to show a tall page; use scroll or whole";
    return false;
  }
  tall = v == "whole" ? Tall::kWhole : Tall::kScroll;
  return true;
}

bool LoadTallSetting(std::string& error) { return ParseTall(std::getenv("VELMORA_TALL"), tall_setting, error); }

Tall TallSetting() { return tall_setting; }

// The upper bound is the history's current length, so paging back past the oldest line stops
// there, and paging forth stops at the live screen (0).
void LookBack::Page(int direction) { back_ = std::clamp(back_ + direction * kStep, 0, pc::ScrollbackLines()); }

void LookBack::Sideways(int direction) {
  // The upper bound is how far the wide piece reaches past the screen's right edge.
  left_ = std::clamp(left_ + direction * kSideStep, 0, pc::WidePieceWidth() - pc::kTextColumns);
}

void LookBack::Show(pc::VideoState& frame) {
  if (Looking() && frame.mode == pc::kTextMode) back_ = pc::LookBack(frame, back_, left_);
}

void LookBack::ShowMarked(pc::VideoState& frame) {
  Show(frame);
  if (!Looking() || frame.mode != pc::kTextMode) return;
  constexpr uint8_t kMarkAttr = 0x70;  // black on light grey
  // Appended: " " + Mark() draws a false -Wrestrict warning from g++ 12 at -O3.
  std::string mark(1, ' ');
  mark += Mark(pc::ShownTextRows(frame));
  mark += ' ';
  // Each cell is a character byte and an attribute byte, so the mark starts (columns - length) * 2
  // bytes into row 0 and ends at the last column.
  uint8_t* cell = &frame.color_text[(pc::kTextColumns - mark.size()) * 2];
  for (char c : mark) {
    *cell++ = static_cast<uint8_t>(c);
    *cell++ = kMarkAttr;
  }
}

std::string LookBack::Mark(int rows) const {
  int total = pc::ScrollbackLines() + rows;
  int first = total - rows - back_ + 1;
  std::string mark =
      "line " + std::to_string(first) + "-" + std::to_string(first + rows - 1) + " of " + std::to_string(total);
  if (left_ == 0) return mark;
  mark += ", column ";
  mark += std::to_string(left_ + 1) + "-" + std::to_string(left_ + pc::kTextColumns) + " of " +
          std::to_string(pc::WidePieceWidth());
  return mark;
}

}  // namespace host
