#pragma once
// Mode 13h pictures in the terminal as real pixels (sixel from the picture's
// own palette, or the kitty protocol) or as symbol art (libchafa); so too a
// text screen the frame painter drew, where the terminal's characters cannot
// show it (a font of the page's own, 43 or 50 rows).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/frame_painter.h"
#include "host/terminal/terminal_colors.h"
#include "host/terminal/terminal_sixel.h"
#include "pc/video.h"

namespace host {

enum class PictureMode { kHalfBlocks, kSymbols, kSixel, kKitty };

// VELMORA_GRAPHICS: auto (nullopt in `mode`), sixel, kitty, symbols or
// halfblocks; null or empty is auto. False with `error` when not understood.
bool ParsePictureSetting(const char* setting, std::optional<PictureMode>& mode, std::string& error);

// What libchafa's terminal database knows from the environment (`envp` as
// environ): sixel or kitty where the terminal is known for it, else symbols.
PictureMode PictureModeFromEnvironment(char** envp, std::string_view term);

// The first question, which every terminal may hear: its name and version
// (XTVERSION), the secondary and then the primary device attributes, which
// every terminal answers (attribute 4: sixel).
inline constexpr char kTerminalQuery[] = "\x1b[>q\x1b[>c\x1b[c";
// The second, only where no multiplexer answered the first (tmux and screen
// show a graphics query they do not know as the pane's title): a kitty
// graphics query, then the primary device attributes again.
inline constexpr char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

// What the terminal answered so far to one of the questions.
struct PictureAnswer {
  bool complete = false;  // the primary device attributes arrived
  bool kitty = false;
  bool sixel = false;        // attribute 4
  bool multiplexer = false;  // tmux or screen by its name or its secondary attributes
};
PictureAnswer ReadPictureAnswer(std::string_view answer);

// The size of a cell in pixels: CSI 16 t asks for it, CSI 14 t for the text
// area's, then the primary device attributes end the answers.
inline constexpr char kCellSizeQuery[] = "\x1b[16t\x1b[14t\x1b[c";
struct CellSize {
  int width = 0, height = 0;  // 0: not known
};
// From the answers to kCellSizeQuery (ESC [ 6 ; h ; w t, or ESC [ 4 ; h ; w t
// divided by the terminal's `columns` and `rows`), where plausible.
CellSize ReadCellSize(std::string_view answer, int columns, int rows);

// Where a picture goes: the cells it covers, and inside them the pixels it
// fills (4:3, as large as fits, centred).
struct PictureArea {
  int col = 0, row = 0, columns = 0, rows = 0;  // 0-based cells
  int cell_width = 0, cell_height = 0;          // pixels of one cell
  int x = 0, y = 0, width = 0, height = 0;      // the picture within the cells' pixels
};
PictureArea PictureAreaFor(int columns, int rows, int cell_width, int cell_height);

// A picture at its own size, as indices into 256 colours (some perhaps the same).
struct SourcePicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height
  std::array<pc::Rgb8, 256> colours{};
};
// Mode 13h's picture through the frame's DAC.
SourcePicture GraphicsSource(const pc::VideoState& frame);
// A picture the frame painter drew (a text screen: 16 colours at most; past
// 256 distinct colours the rest show as the first).
SourcePicture PaintedSource(const PaintedFrame& painted);

// Draws pictures (sixel itself, the rest with libchafa), remembering the last
// one so that an unchanged one is not sent again.
class PictureEncoder {
 public:
  PictureEncoder(PictureMode mode, TerminalColors colors, bool linux_console);

  // The output that shows the picture (the frame's mode 13h one) in `area`;
  // empty when the terminal already shows exactly that.
  std::string Paint(const SourcePicture& picture, const PictureArea& area);
  std::string Paint(const pc::VideoState& frame, const PictureArea& area) { return Paint(GraphicsSource(frame), area); }
  void Forget() { shown_.clear(); }
  PictureMode mode() const { return mode_; }

 private:
  std::string Encode(const std::vector<uint8_t>& pixels, const PictureArea& area) const;
  std::string PlaceSymbolRows(const std::string& art, const PictureArea& area) const;

  PictureMode mode_;
  TerminalColors colors_;
  bool linux_console_;
  std::vector<uint8_t> shown_;  // the size, pixels and colours of the picture on the terminal, and its area
  PictureArea shown_area_;
};

// The picture as 8-bit RGBA (opaque), scaled to the area's cells with the
// picture centred on black.
inline constexpr int kPixelBytes = 4;
std::vector<uint8_t> ScalePicture(const SourcePicture& picture, const PictureArea& area);
inline std::vector<uint8_t> ScalePicture(const pc::VideoState& frame, const PictureArea& area) {
  return ScalePicture(GraphicsSource(frame), area);
}
// The same pixels as indices into the picture's distinct colours (the
// margins black), for sixel.
IndexedImage ScalePictureIndexed(const SourcePicture& picture, const PictureArea& area);

}  // namespace host
