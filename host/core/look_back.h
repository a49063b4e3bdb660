#pragma once
// Looking back through the console's history (pc/scrollback) while the
// program waits: Shift+PgUp and Shift+PgDn move half a screen, as on the
// Linux console; on a piece wider than the screen, Shift+Right and Shift+Left
// look sideways half a screen; any other key returns to the live screen. The
// program sees none of it.
#include <string>
#include <utility>

#include "pc/video.h"

namespace host {

// How the window shows a page taller than the screen while it waits for its
// key (VELMORA_TALL): the live screen with looking back, or the whole piece
// as one long picture from its first line.
enum class Tall { kScroll, kWhole };

// nullptr (unset) is kScroll; anything but "scroll" or "whole" is an error.
bool ParseTall(const char* value, Tall& tall, std::string& error);
// Reads VELMORA_TALL once at start; TallSetting() is its value from then on.
bool LoadTallSetting(std::string& error);
Tall TallSetting();

class LookBack {
 public:
  static constexpr int kStep = pc::kTextRows / 2;
  static constexpr int kSideStep = pc::kTextColumns / 2;

  // +1: Shift+PgUp, -1: Shift+PgDn.
  void Page(int direction);  // or several pages at once
  // +1: Shift+Right, -1: Shift+Left; nothing on a piece no wider than the screen.
  void Sideways(int direction);
  void Live() { back_ = left_ = 0; }
  bool Looking() const { return back_ > 0 || left_ > 0; }
  // `frame` as the user sees it now; its history may have shrunk meanwhile.
  void Show(pc::VideoState& frame);
  // Where the view is: "line 12-36 of 59", and "column 41-120 of 160" when
  // looking sideways; `rows` the screen shows.
  std::string Mark(int rows = pc::kTextRows) const;
  // Show, with the mark at the top right while looking back.
  void ShowMarked(pc::VideoState& frame);
  // Lines up and columns to the right of the live screen; a front end
  // repaints when either changes.
  int Back() const { return back_; }
  int Left() const { return left_; }
  std::pair<int, int> View() const { return {back_, left_}; }

 private:
  int back_ = 0;
  int left_ = 0;
};

}  // namespace host
