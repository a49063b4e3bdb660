/*
 * Builds the demo collection's nine ANSI pages as byte strings. Each page function drives a Page
 * builder that appends escape sequences and code page 437 bytes, and DemoPages pairs each result
 * with its file name. Text is given as UTF-8 and converted character by character. It throws on
 * any character with no drawable code page 437 byte, so such a page fails as soon as it is built.
 * Finish ends every page with a colour reset and the end marker byte.
 */
#include "tools/lib/demo_pages.h"

#include <cstdlib>
#include <stdexcept>

#include "pc/cp437.h"

namespace tools {
namespace {

// The PC's sixteen text colours in attribute order, so 8..15 are the bright forms of 0..7.
enum Colour { kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kGrey,
              kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kPink, kYellow, kWhite };

// ANSI colour numbers run red-green-blue where the PC's run blue-green-red.
int AnsiColour(int pc_colour) {
  // For example, PC blue (1) becomes ANSI 4 and PC brown (6) becomes ANSI 3. Only the low three
  // bits are used; brightness is added separately by Colour.
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc_colour & 7];
}

// Glyphs whose bytes the console acts on instead of drawing them.
bool IsConsoleControl(uint8_t byte) {
  // These are NUL, bell through line feed, carriage return, the end marker 26 and ESC. The console
  // would act on them, so Text refuses them even though code page 437 has glyphs for them.
  return byte == 0 || (byte >= 7 && byte <= 10) || byte == 13 || byte == 26 || byte == 27;
}

// Every method returns the page for chaining. Bytes are only ever appended, and Finish returns a
// copy, leaving the page as it was.
class Page {
 public:
  Page& Clear() { return Raw("\x1b[0m\x1b[2J\x1b[1;1H"); }
  Page& At(int row, int col) { return Raw("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"); }
  // Foreground 0..15, background 0..7; `blink` sets the attribute's bit 7.
  Page& Colour(int fg, int bg = kBlack, bool blink = false) {
    // Each sequence starts with reset 0, so bold or blink from an earlier colour never carries
    // over; Colour(kYellow, kBlue) gives ESC[0;1;33;44m.
    std::string seq = "\x1b[0";
    if (fg > 7) seq += ";1";
    if (blink) seq += ";5";
    seq += ";3" + std::to_string(AnsiColour(fg)) + ";4" + std::to_string(AnsiColour(bg)) + "m";
    return Raw(seq);
  }
  // UTF-8 text whose characters all have a code page 437 glyph.
  Page& Text(std::string_view utf8) {
    for (char32_t c : pc::DecodeUtf8(utf8)) {
      auto byte = pc::UnicodeToCp437(c);
      // Throws instead of writing a byte that would be shown wrongly or acted on.
      if (!byte || IsConsoleControl(*byte)) throw std::invalid_argument("page text needs a glyph the console does not draw");
      bytes_ += static_cast<char>(*byte);
    }
    return *this;
  }
  // Ends the line with carriage return and line feed.
  Page& Line(std::string_view utf8 = "") { return Text(utf8).Raw("\r\n"); }
  Page& Repeat(std::string_view utf8, int times) {
    for (int i = 0; i < times; ++i) Text(utf8);
    return *this;
  }
  Page& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  // The colours back to the console's grey on black, then the end marker.
  std::string Finish() { return bytes_ + "\x1b[0m\x1a"; }

 private:
  std::string bytes_;
};

// A double-lined frame of `width` x `height` with a title in its top edge.
void Frame(Page& p, int row, int col, int width, int height, std::string_view title, int fg, int bg) {
  // The top edge totals `width` columns. For width 60 and "Welcome", that is "╔═ " (3) + 7 + " "
  // (1) + 48 repeats + "╗" (1). The title is counted in characters, not UTF-8 bytes.
  p.Colour(fg, bg).At(row, col).Text("╔═ ").Text(title).Text(" ");
  p.Repeat("═", width - 5 - static_cast<int>(pc::DecodeUtf8(title).size())).Text("╗");
  // Interior rows are filled with spaces so the frame's background colour covers them.
  for (int r = 1; r < height - 1; ++r) p.At(row + r, col).Text("║").Repeat(" ", width - 2).Text("║");
  p.At(row + height - 1, col).Text("╚").Repeat("═", width - 2).Text("╝");
}

void ShadedBar(Page& p, int row, int fg) {
  // Twenty each of the three shades and nineteen full blocks make a 79-column bar from column 1.
  p.At(row, 1).Colour(fg).Repeat("░", 20).Repeat("▒", 20).Repeat("▓", 20).Repeat("█", 19);
}

std::string Welcome() {
  Page p;
  p.Clear();
  ShadedBar(p, 1, kLightBlue);
  Frame(p, 3, 10, 60, 17, "Welcome", kYellow, kBlue);
  p.Colour(kWhite, kBlue).At(5, 14).Text("This is the Velmora Viewer's demo collection.");
  p.Colour(kLightCyan, kBlue).At(7, 14).Text("Browse the list with the arrow keys and press Enter");
  p.At(8, 14).Text("to open an entry: ANSI pages like this one, PCX");
  p.At(9, 14).Text("pictures in 256 colours, and a small program.");
  p.Colour(kLightGreen, kBlue).At(11, 14).Text("♫ Music plays all the while: keys 1, 2 and 3 pick");
  p.At(12, 14).Text("  one of the three tunes of the playlist.");
  p.Colour(kGrey, kBlue).At(14, 14).Text("V  track volumes      M  track bars");
  p.At(15, 14).Text("?  help                A  page delay");
  p.At(16, 14).Text("S  shell               ESC  quit");
  p.Colour(kPink, kBlue).At(18, 14).Text("Everything here was made by the project's tools.");
  ShadedBar(p, 21, kLightBlue);
  p.Colour(kWhite).At(23, 28).Text("Press any key to go back.");
  return p.Finish();
}

std::string Keys() {
  Page p;
  p.Clear();
  Frame(p, 1, 1, 79, 24, "Keys of the viewer", kLightCyan, kBlack);
  const char* keys[][2] = {
      {"↑ ↓  ◄ ►", "move through the list, seven to a page"}, {"Enter", "open the entry"},
      {"1 .. 9, 0", "play line 1..10 of the playlist"}, {"V", "track volumes: ◄ ► pick, ↑ ↓ change"},
      {"M", "track bars and sample names"},    {"A", "page delay: 0 to 3 ms a character"},
      {"?", "help"},                           {"S or Del", "a shell; type exit to come back"},
      {"ESC", "stop the music and leave"},
  };
  // Nine keys two rows apart fill rows 3 to 19.
  int row = 3;
  for (const auto& key : keys) {
    p.At(row, 6).Colour(kYellow).Text(key[0]);
    p.At(row, 22).Colour(kGrey).Text(key[1]);
    row += 2;
  }
  p.Colour(kDarkGrey).At(25, 1);
  return p.Finish();
}

std::string Scroll() {
  Page p;
  p.Clear();
  p.Colour(kWhite, kBlue).Line(" A long page that scrolls as it is drawn. Slow it down with A in the list. ");
  static const int kRainbow[] = {kLightRed, kYellow, kLightGreen, kLightCyan, kLightBlue, kPink};
  for (int i = 1; i <= 120; ++i) {
    int colour = kRainbow[(i / 4) % 6];
    std::string number = std::to_string(i);
    // Right-aligns the number in four columns; the numbers here never pass three digits.
    p.Colour(kDarkGrey).Text(std::string(4 - number.size(), ' ') + number + " ");
    p.Colour(colour).Repeat("▄", 1 + (i * 7) % 40).Colour(kGrey).Line(" line " + number + " of 120");
  }
  p.Colour(kWhite, kRed).Line(" The end. ");
  return p.Finish();
}

std::string About() {
  Page p;
  p.Clear();
  Frame(p, 2, 5, 70, 14, "About", kWhite, kCyan);
  p.Colour(kBlack, kCyan).At(4, 9).Text("The Velmora Viewer shows a catalogue of ANSI pages, PCX pictures");
  p.At(5, 9).Text("and programs while a four-channel module plays in the background.");
  p.At(7, 9).Text("This collection holds 13 entries over two pages of the list:");
  p.At(8, 9).Text("nine ANSI pages, three pictures and one program, and a playlist");
  p.At(9, 9).Text("of three modules, all generated when the viewer is built.");
  p.Colour(kBlue, kCyan).At(11, 9).Text("Files: vlmview.dat (the catalogue), VLMMODS.DAT (the playlist).");
  p.Colour(kYellow).At(18, 5).Text("Press any key.");
  return p.Finish();
}

std::string Credits() {
  Page p;
  p.Clear();
  p.At(3, 30).Colour(kYellow).Text("C R E D I T S");
  p.At(4, 30).Colour(kBrown).Repeat("▀", 13);
  const char* lines[][2] = {
      {"Tunes", "composed by tools/demo_mod"},  {"Samples", "synthesised in code"},
      {"Pictures", "drawn by tools/demo_pcx"},  {"Pages", "typed by tools/demo_ansi"},
      {"Program", "tools/hello"},               {"Viewer", "the Velmora Viewer team"},
  };
  int row = 7;
  for (const auto& line : lines) {
    p.At(row, 20).Colour(kLightCyan).Text(line[0]);
    p.At(row, 33).Colour(kGrey).Text("·····  ").Colour(kWhite).Text(line[1]);
    row += 2;
  }
  p.At(21, 30).Colour(kDarkGrey).Text("Thank you for watching.");
  return p.Finish();
}

std::string Tunes() {
  Page p;
  p.Clear();
  Frame(p, 2, 8, 64, 15, "The playlist", kLightGreen, kBlack);
  const char* tunes[][3] = {
      {"1", "VELMORA.MOD", "the theme: arpeggios, slides, a loop, a speed-up"},
      {"2", "CHIPTUNE.MOD", "fast square-wave arpeggios"},
      {"3", "DRIFT.MOD", "slow swells of a soft pad and bells"},
  };
  int row = 4;
  for (const auto& tune : tunes) {
    p.At(row, 12).Colour(kBlack, kGreen).Text(" ").Text(tune[0]).Text(" ");
    p.Colour(kWhite).Text("  ").Text(tune[1]);
    p.At(row + 1, 18).Colour(kGrey).Text(tune[2]);
    row += 3;
  }
  p.At(14, 12).Colour(kLightGreen).Text("Press the digit in the main list to switch.");
  return p.Finish();
}

std::string Colours() {
  Page p;
  p.Clear();
  p.Colour(kWhite).At(1, 20).Text("Sixteen colours on eight backgrounds");
  for (int bg = 0; bg < 8; ++bg) {
    p.At(3 + bg * 2, 4);
    // Each cell is four columns, " 07 " or " 12 ", so a row of sixteen fills 64 columns.
    for (int fg = 0; fg < 16; ++fg) p.Colour(fg, bg).Text(fg < 10 ? " 0" : " ").Text(std::to_string(fg)).Text(" ");
  }
  // Passing blink adds ;5, the attribute's bit 7.
  p.At(20, 4).Colour(kYellow, kRed, true).Text(" This line blinks. ").Colour(kGrey).Text("  (bit 7 of the attribute)");
  return p.Finish();
}

std::string Blocks() {
  Page p;
  p.Clear();
  p.Colour(kWhite).At(1, 28).Text("Block graphics sampler");
  const char* shades[] = {"░", "▒", "▓", "█", "▀", "▄", "▌", "▐", "■"};
  int col = 6;
  for (const char* s : shades) {
    p.At(3, col).Colour(kLightCyan).Repeat(s, 6);
    p.At(4, col).Repeat(s, 6);
    col += 8;
  }
  // A small landscape: sky, sun, hills, water.
  for (int r = 6; r <= 21; ++r) {
    p.At(r, 6);
    for (int c = 0; c < 70; ++c) {
      // Hills repeat every 24 columns: c = 0 gives height 5 and top row 13, c = 12 gives height 2
      // and top row 16.
      int hill = 2 + 3 * std::abs(c % 24 - 12) / 12;
      int top = 18 - hill;
      // An ellipse centred on column 52, row 9; rows weigh four times as much, so it is about
      // twice as wide in cells as it is tall.
      bool sun = (c - 52) * (c - 52) + 4 * (r - 9) * (r - 9) < 30;
      // The sun is drawn over everything, then water in rows 19-21, then the hill's top edge, hill
      // below it, and sky above it.
      if (sun) p.Colour(kYellow, kBlue).Text("█");
      else if (r >= 19) p.Colour(kLightBlue, kBlue).Text(r % 2 ? "▒" : "░");
      else if (r == top) p.Colour(kGreen, kBlue).Text("▄");
      else if (r > top) p.Colour(kGreen, kBlack).Text("█");
      else p.Colour(kLightBlue, kBlue).Text(" ");
    }
  }
  p.At(23, 6).Colour(kGrey).Text("┌─┬─┐ ╔═╦═╗ ╓─╥─╖ ╒═╤═╕   ☺ ☻ ♥ ♦ ♣ ♠ ♂ ♀ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓");
  p.At(24, 6).Text("└─┴─┘ ╚═╩═╝ ╙─╨─╜ ╘═╧═╛   α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩ ≡ ± ≥ ≤");
  return p.Finish();
}

// iCE colours: the blink bit off, so bit 7 gives eight more backgrounds.
std::string Ice() {
  Page p;
  // ESC[?33h follows the clear so that the blink bit reads as a bright background for the rest of
  // the page.
  p.Clear().Raw("\x1b[?33h");
  p.Colour(kWhite).At(1, 19).Text("iCE colours: sixteen backgrounds, nothing blinks");
  for (int bg = 0; bg < 16; ++bg) {
    std::string number = std::to_string(bg);
    if (bg < 10) number.insert(number.begin(), ' ');
    p.At(3 + bg, 8).Colour(kGrey).Text(number + " ");
    // Backgrounds 0..6 and dark grey (8) get white text, the rest black.
    bool dark = bg < kGrey || bg == kDarkGrey;
    // Background bg % 8 with the blink bit set for 8..15, which under iCE shows as the bright
    // background.
    p.Colour(dark ? kWhite : kBlack, bg % 8, bg >= 8).Text(" background " + number + " ");
    // Shaded towards the colour's dark or bright twin.
    p.Colour((bg + 8) % 16, bg % 8, bg >= 8).Repeat(" ", 8).Repeat("░", 14).Repeat("▒", 14).Repeat("▓", 14);
  }
  p.Colour(kLightCyan).At(20, 8).Text("ESC [ ? 33 h turns the VGA's blink bit off: bit 7 of an attribute");
  p.At(21, 8).Text("is a bright background, as the art terminals of the day showed it.");
  p.Colour(kGrey).At(23, 8).Text("Press any key.");
  return p.Finish();
}

}  // namespace

// Every call builds all nine pages afresh.
std::vector<std::pair<std::string, std::string>> DemoPages() {
  return {{"WELCOME.ANS", Welcome()}, {"KEYS.ANS", Keys()},     {"SCROLL.ANS", Scroll()},
          {"ABOUT.ANS", About()},     {"CREDITS.ANS", Credits()}, {"TUNES.ANS", Tunes()},
          {"COLOURS.ANS", Colours()}, {"BLOCKS.ANS", Blocks()}, {"ICE.ANS", Ice()}};
}

}  // namespace tools
