// Turns the editable screen art (display/screens/*.screen) into the 4,006-byte
// screen images compiled into the viewer.
//
// A .screen file:
//   screen <Name>            the image's name in the program
//   key <letter> <hex>       an attribute byte named by a letter (any number of these)
//   chars                    then 25 lines of exactly 80 glyphs (UTF-8, code page 437 glyphs)
//   attrs                    then 25 lines of exactly 80 key letters
// Lines starting with '#' outside the two grids are comments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

struct Screen {
  std::string name;
  std::vector<uint8_t> cells = std::vector<uint8_t>(4000, 0);
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

Screen Parse(const std::string& file) {
  std::ifstream in(file);
  if (!in) Fail(file, 0, "cannot open");
  Screen s;
  std::map<char, uint8_t> keys;
  std::string line;
  int n = 0;
  auto grid = [&](bool chars) {
    for (int row = 0; row < 25; ++row) {
      if (!std::getline(in, line)) Fail(file, n, "grid ends early");
      ++n;
      std::u32string glyphs = pc::DecodeUtf8(line);
      if (glyphs.size() != 80) Fail(file, n, "row is " + std::to_string(glyphs.size()) + " cells, not 80");
      for (int col = 0; col < 80; ++col) {
        uint8_t& cell = s.cells[(row * 80 + col) * 2 + (chars ? 0 : 1)];
        if (chars) {
          auto b = pc::UnicodeToCp437(glyphs[col]);
          if (!b) Fail(file, n, "glyph not in code page 437 at column " + std::to_string(col + 1));
          cell = *b;
        } else {
          auto it = keys.find(static_cast<char>(glyphs[col]));
          if (it == keys.end()) Fail(file, n, "unknown attribute key at column " + std::to_string(col + 1));
          cell = it->second;
        }
      }
    }
  };
  while (std::getline(in, line)) {
    ++n;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word.empty() || word[0] == '#') continue;
    if (word == "screen") {
      words >> s.name;
    } else if (word == "key") {
      std::string letter, hex;
      words >> letter >> hex;
      if (letter.size() != 1 || hex.empty()) Fail(file, n, "key needs a letter and a hex attribute");
      keys[letter[0]] = static_cast<uint8_t>(std::stoul(hex, nullptr, 16));
    } else if (word == "chars") {
      grid(true);
    } else if (word == "attrs") {
      grid(false);
    } else {
      Fail(file, n, "unknown line: " + line);
    }
  }
  if (s.name.empty()) Fail(file, n, "no screen name");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: screencc OUTPUT.cpp SCREEN...\n";
    return 2;
  }
  std::ostringstream out;
  out << "// Made by screencc from display/screens; edit the .screen files instead.\n"
      << "#include \"display/screen.h\"\n\nnamespace display {\n";
  for (int i = 2; i < argc; ++i) {
    Screen s = Parse(argv[i]);
    out << "\nconst ScreenImage " << s.name << " = {{\n  80, 0, 25, 0, 0xA0, 0x0F,";
    for (size_t k = 0; k < s.cells.size(); ++k) {
      if (k % 20 == 0) out << "\n ";
      out << " " << static_cast<int>(s.cells[k]) << ",";
    }
    out << "\n}};\n";
  }
  out << "\n}  // namespace display\n";
  std::ofstream(argv[1]) << out.str();
  return 0;
}
