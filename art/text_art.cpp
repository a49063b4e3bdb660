// The formats that draw as a BBS program drew on an 80-column screen:
// PCBoard's @ codes, Avatar's ^V codes and TundraDraw's commands with 24-bit
// colours. The screen grows downwards as the file writes below its end.
#include <algorithm>
#include <array>
#include <cctype>

#include "art/decoders.h"

namespace art::detail {
namespace {

constexpr int kScreenColumns = 80;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr size_t kTabStop = 8;

// A text screen with no bottom: a character at the last column leaves the
// cursor there, and the next one starts the next row (so an 80-column line
// and its CR LF make one row, not two).
class Canvas {
 public:
  int column = 0;
  int row = 0;
  uint8_t attribute = 0x07;
  // TundraDraw's colours of each cell, kept beside the cells where asked.
  bool keep_rgb = false;
  uint32_t foreground_rgb = 0xAAAAAA;
  uint32_t background_rgb = 0x000000;

  // False once a character would go below the last row allowed.
  bool Put(uint8_t character) {
    if (column >= kScreenColumns) {
      column = 0;
      ++row;
    }
    if (row >= kMaxHeight) return false;
    Grow(row + 1);
    size_t at = static_cast<size_t>(row) * kScreenColumns + column;
    cells_[at] = {character, attribute};
    if (keep_rgb) rgb_[at] = {foreground_rgb, background_rgb};
    ++column;
    return true;
  }
  void CarriageReturn() { column = 0; }
  void LineFeed() {
    column = 0;
    row = std::min(row + 1, kMaxHeight);
  }
  void MoveTo(long new_column, long new_row) {
    column = static_cast<int>(std::clamp<long>(new_column, 0, kScreenColumns - 1));
    row = static_cast<int>(std::clamp<long>(new_row, 0, kMaxHeight));
  }
  void Clear() {
    cells_.clear();
    rgb_.clear();
    rows_ = 0;
    column = row = 0;
  }
  void ClearToEndOfLine() {
    if (row >= kMaxHeight) return;
    Grow(row + 1);
    for (int c = std::min(column, kScreenColumns); c < kScreenColumns; ++c) {
      cells_[static_cast<size_t>(row) * kScreenColumns + c] = {' ', attribute};
    }
  }
  int Rows() const { return rows_; }
  std::vector<Cell>& Cells() { return cells_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& Rgb() const { return rgb_; }

 private:
  void Grow(int rows) {
    if (rows <= rows_) return;
    rows_ = rows;
    cells_.resize(static_cast<size_t>(rows_) * kScreenColumns);
    if (keep_rgb) rgb_.resize(cells_.size(), {0xAAAAAA, 0x000000});
  }

  int rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<std::pair<uint32_t, uint32_t>> rgb_;
};

Decoded TooTall() { return Refused("is more than " + std::to_string(kMaxHeight) + " rows tall"); }

Decoded Finished(Canvas& canvas, std::string problem = "") {
  if (canvas.Rows() == 0) return Refused(problem.empty() ? "draws nothing" : problem);
  Piece piece;
  piece.width = kScreenColumns;
  piece.height = canvas.Rows();
  piece.cells = std::move(canvas.Cells());
  return {std::move(piece), std::move(problem)};
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<uint8_t>(std::toupper(c));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void Tab(Canvas& canvas) {
  canvas.column = std::min<int>((canvas.column / kTabStop + 1) * kTabStop, kScreenColumns - 1);
}

// A byte of a BBS page that is no code of its format: CR, LF and tab move the
// cursor, anything else is a character. False when the piece grew too tall.
bool PutPlain(Canvas& canvas, uint8_t c) {
  if (c == '\r') {
    canvas.CarriageReturn();
  } else if (c == '\n') {
    canvas.LineFeed();
  } else if (c == '\t') {
    Tab(canvas);
  } else {
    return canvas.Put(c);
  }
  return true;
}

// ---- PCBoard ----

// The length of the @ code at `at` that it acts on, 0 when it is no code
// (then the @ is a character like any other).
size_t PcBoardCode(std::string_view text, size_t at, Canvas& canvas) {
  std::string_view rest = text.substr(at);
  if (rest.size() >= 4 && (rest[1] == 'X' || rest[1] == 'x')) {
    int background = HexDigit(static_cast<uint8_t>(rest[2]));
    int foreground = HexDigit(static_cast<uint8_t>(rest[3]));
    if (background < 0 || foreground < 0) return 0;
    canvas.attribute = static_cast<uint8_t>(background << 4 | foreground);
    return 4;
  }
  if (rest.substr(0, 5) == "@CLS@") {
    canvas.Clear();
    return 5;
  }
  if (rest.substr(0, 5) == "@POS:") {
    size_t end = rest.find('@', 5);
    if (end == std::string_view::npos || end == 5 || end > 8) return 0;
    std::string_view digits = rest.substr(5, end - 5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    canvas.column = std::clamp(std::stoi(std::string(digits)), 1, kScreenColumns) - 1;
    return end + 1;
  }
  return 0;
}

}  // namespace

Decoded DecodePcBoard(std::string_view content) {
  Canvas canvas;
  for (size_t at = 0; at < content.size();) {
    uint8_t c = Byte(content, at);
    if (c == kEndOfFile) break;
    if (c == '@') {
      if (size_t length = PcBoardCode(content, at, canvas)) {
        at += length;
        continue;
      }
    }
    ++at;
    if (!PutPlain(canvas, c)) return TooTall();
  }
  return Finished(canvas);
}

// ---- Avatar ----

namespace {

constexpr uint8_t kAvatarClear = 0x0C;    // ^L
constexpr uint8_t kAvatarRepeat = 0x19;   // ^Y character count
constexpr uint8_t kAvatarCommand = 0x16;  // ^V, then one of these:
enum AvatarCommand : uint8_t {
  kSetAttribute = 1,  // attribute (its blink bit only through kBlink)
  kBlink = 2,
  kUp = 3,
  kDown = 4,
  kLeft = 5,
  kRight = 6,
  kClearToEnd = 7,
  kGoTo = 8,  // row, column from 1
};
// Avatar's clear screen also sets the attribute to cyan on black.
constexpr uint8_t kAvatarClearAttribute = 0x03;

// The bytes a ^V command takes after its ^V, or 0 when they are not all there.
size_t AvatarCommandLength(std::string_view rest) {
  if (rest.size() < 2) return 0;
  uint8_t command = static_cast<uint8_t>(rest[1]);
  size_t length = command == kSetAttribute ? 3 : command == kGoTo ? 4 : 2;
  return rest.size() >= length ? length : 0;
}

void AvatarCommandOn(Canvas& canvas, std::string_view code) {
  switch (static_cast<uint8_t>(code[1])) {
    case kSetAttribute: canvas.attribute = static_cast<uint8_t>(code[2]) & 0x7F; break;
    case kBlink: canvas.attribute |= 0x80; break;
    case kUp: canvas.MoveTo(canvas.column, canvas.row - 1); break;
    case kDown: canvas.MoveTo(canvas.column, canvas.row + 1); break;
    case kLeft: canvas.MoveTo(canvas.column - 1, canvas.row); break;
    case kRight: canvas.MoveTo(canvas.column + 1, canvas.row); break;
    case kClearToEnd: canvas.ClearToEndOfLine(); break;
    case kGoTo: canvas.MoveTo(static_cast<uint8_t>(code[3]) - 1L, static_cast<uint8_t>(code[2]) - 1L); break;
    default: break;  // later Avatar levels' commands: not drawn
  }
}

}  // namespace

Decoded DecodeAvatar(std::string_view content) {
  Canvas canvas;
  for (size_t at = 0; at < content.size();) {
    uint8_t c = Byte(content, at);
    if (c == kEndOfFile) break;
    if (c == kAvatarCommand) {
      size_t length = AvatarCommandLength(content.substr(at));
      if (length == 0) return Finished(canvas, "ends inside a ^V code");
      AvatarCommandOn(canvas, content.substr(at, length));
      at += length;
      continue;
    }
    if (c == kAvatarRepeat) {
      if (at + 3 > content.size()) return Finished(canvas, "ends inside a ^Y repeat");
      for (int i = 0; i < Byte(content, at + 2); ++i) {
        if (!canvas.Put(Byte(content, at + 1))) return TooTall();
      }
      at += 3;
      continue;
    }
    ++at;
    if (c == kAvatarClear) {
      canvas.Clear();
      canvas.attribute = kAvatarClearAttribute;
    } else if (!PutPlain(canvas, c)) {
      return TooTall();
    }
  }
  return Finished(canvas);
}

// ---- TundraDraw ----

namespace {

constexpr std::string_view kTundraId = "\x18TUNDRA24";
enum TundraCommand : uint8_t {
  kPosition = 1,    // row, column: 32-bit big-endian each
  kForeground = 2,  // character, colour (00 RR GG BB)
  kBackground = 4,  // character, colour
  kBoth = 6,        // character, foreground, background
};

constexpr std::array<uint32_t, 16> kVgaColours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint32_t BigLong(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(Byte(bytes, at)) << 24 | static_cast<uint32_t>(Byte(bytes, at + 1)) << 16 |
         static_cast<uint32_t>(Byte(bytes, at + 2)) << 8 | Byte(bytes, at + 3);
}

int Distance(uint32_t a, uint32_t b) {
  int total = 0;
  for (int shift : {16, 8, 0}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    total += d * d;
  }
  return total;
}

uint8_t NearestVga(uint32_t rgb) {
  uint8_t best = 0;
  for (uint8_t i = 1; i < kVgaColours.size(); ++i) {
    if (Distance(rgb, kVgaColours[i]) < Distance(rgb, kVgaColours[best])) best = i;
  }
  return best;
}

// The piece's colours, in the order they first show, up to one past 16.
std::vector<uint32_t> FirstColours(const std::vector<std::pair<uint32_t, uint32_t>>& rgb) {
  std::vector<uint32_t> colours;
  std::pair<uint32_t, uint32_t> last{~0u, ~0u};
  for (const auto& pair : rgb) {
    if (pair == last) continue;  // neighbouring cells mostly share colours
    last = pair;
    for (uint32_t colour : {pair.first, pair.second}) {
      if (std::find(colours.begin(), colours.end(), colour) != colours.end()) continue;
      colours.push_back(colour);
      if (colours.size() > 16) return colours;
    }
  }
  return colours;
}

// The piece's colours as registers: the VGA's own 16 where every colour is
// one of them; else up to 16 registers of the piece's own in the order they
// first show; else, past 16 colours, each the nearest of the VGA's 16.
void TundraColours(Piece& piece, const std::vector<std::pair<uint32_t, uint32_t>>& rgb) {
  std::vector<uint32_t> colours = FirstColours(rgb);
  bool all_vga = std::all_of(colours.begin(), colours.end(), [](uint32_t colour) {
    return std::find(kVgaColours.begin(), kVgaColours.end(), colour) != kVgaColours.end();
  });
  bool own = colours.size() <= 16 && !all_vga;
  // Neighbouring cells mostly share colours: the last answer is kept.
  uint32_t last_colour = ~0u;
  uint8_t last_index = 0;
  auto index = [&](uint32_t colour) {
    if (colour == last_colour) return last_index;
    last_colour = colour;
    last_index = own ? static_cast<uint8_t>(std::find(colours.begin(), colours.end(), colour) - colours.begin())
                     : NearestVga(colour);
    return last_index;
  };
  for (size_t i = 0; i < rgb.size(); ++i) {
    uint8_t background = index(rgb[i].second);
    piece.cells[i].attribute = static_cast<uint8_t>(background << 4 | index(rgb[i].first));
  }
  if (!own) return;
  Palette palette{};
  for (size_t at = 0; at < colours.size(); ++at) {
    for (size_t part = 0; part < 3; ++part) palette[at * 3 + part] = ((colours[at] >> (16 - 8 * part)) & 0xFF) >> 2;
  }
  piece.palette = palette;
}

}  // namespace

Decoded DecodeTundraDraw(std::string_view content) {
  if (content.substr(0, kTundraId.size()) != kTundraId) return Refused("is not a TundraDraw file (no TUNDRA24 header)");
  Canvas canvas;
  canvas.keep_rgb = true;
  std::string problem;
  for (size_t at = kTundraId.size(); at < content.size();) {
    uint8_t c = Byte(content, at);
    size_t length = c == kPosition ? 9 : c == kForeground || c == kBackground ? 6 : c == kBoth ? 10 : 1;
    if (at + length > content.size()) {
      problem = "ends inside a command";
      break;
    }
    if (c == kPosition) {
      canvas.MoveTo(BigLong(content, at + 5), BigLong(content, at + 1));
    } else {
      if (c == kForeground || c == kBoth) canvas.foreground_rgb = BigLong(content, at + 2) & 0xFFFFFF;
      if (c == kBackground) canvas.background_rgb = BigLong(content, at + 2) & 0xFFFFFF;
      if (c == kBoth) canvas.background_rgb = BigLong(content, at + 6) & 0xFFFFFF;
      if (!canvas.Put(length == 1 ? c : Byte(content, at + 1))) return TooTall();
    }
    at += length;
  }
  std::vector<std::pair<uint32_t, uint32_t>> rgb = canvas.Rgb();
  Decoded decoded = Finished(canvas, problem);
  if (!decoded.piece) return decoded;
  TundraColours(*decoded.piece, rgb);
  decoded.piece->non_blink = true;  // backgrounds are any of the 16 colours
  return decoded;
}

}  // namespace art::detail
