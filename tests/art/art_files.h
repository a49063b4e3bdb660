#pragma once
// Files of each text-mode art format, made from the formats' definitions: the
// tests and the fuzz seeds decode what these write.
#include <cstdint>
#include <string>
#include <vector>

#include "art/piece.h"

namespace art_files {

inline void PutWord(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A SAUCE record with every field the decoders read.
struct SauceFields {
  uint8_t data_type = 1;
  uint8_t file_type = 1;
  uint16_t tinfo1 = 0;
  uint16_t tinfo2 = 0;
  uint8_t flags = 0;
  std::string font_name = "";
  std::string title = "A piece";
  std::vector<std::string> comments = {};
};

inline std::string SauceRecord(const SauceFields& fields) {
  std::string tail;
  if (!fields.comments.empty()) {
    tail += "COMNT";
    for (std::string line : fields.comments) {
      line.resize(64, ' ');
      tail += line;
    }
  }
  std::string record = "SAUCE00";
  std::string title = fields.title;
  title.resize(35, ' ');
  record += title + std::string(40, ' ') + "20260101";
  record += std::string(4, '\0');  // file size
  record += static_cast<char>(fields.data_type);
  record += static_cast<char>(fields.file_type);
  PutWord(record, fields.tinfo1);
  PutWord(record, fields.tinfo2);
  PutWord(record, 0);
  PutWord(record, 0);
  record += static_cast<char>(fields.comments.size());
  record += static_cast<char>(fields.flags);
  std::string font = fields.font_name;
  font.resize(22, '\0');
  record += font;
  return tail + record;
}

// With the end-of-file mark art tools put before the record.
inline std::string WithSauce(std::string content, const SauceFields& fields) {
  return content + '\x1A' + SauceRecord(fields);
}

// A grid whose neighbouring cells share characters, attributes, both or
// neither, so every kind of XBin run is needed to pack it.
inline std::vector<art::Cell> MixedGrid(int width, int height) {
  std::vector<art::Cell> cells;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      int band = column / 8 % 4;
      uint8_t character = band == 0 || band == 1 ? static_cast<uint8_t>('A' + row % 26)
                                                 : static_cast<uint8_t>(32 + (column * 7 + row) % 90);
      uint8_t attribute = band == 0 || band == 2 ? static_cast<uint8_t>(0x10 + row % 16)
                                                 : static_cast<uint8_t>((column * 13 + row) & 0xFF);
      cells.push_back({character, attribute});
    }
  }
  return cells;
}

inline std::string Pairs(const std::vector<art::Cell>& cells) {
  std::string bytes;
  for (const art::Cell& cell : cells) {
    bytes += static_cast<char>(cell.character);
    bytes += static_cast<char>(cell.attribute);
  }
  return bytes;
}

// XBin's compression, a row at a time: a run of up to 64 cells repeats both
// bytes, the character or the attribute, or nothing, whichever the next cells
// share. `kinds` counts the runs of each kind written.
inline std::string XBinCompressed(const std::vector<art::Cell>& cells, int width, int kinds[4] = nullptr) {
  std::string out;
  for (size_t row_start = 0; row_start < cells.size(); row_start += width) {
    size_t row_end = row_start + width;
    for (size_t at = row_start; at < row_end;) {
      auto same = [&](size_t i, auto field) { return i + 1 < row_end && field(cells[i]) == field(cells[i + 1]); };
      auto character = [](const art::Cell& c) { return c.character; };
      auto attribute = [](const art::Cell& c) { return c.attribute; };
      int kind = same(at, character) && same(at, attribute) ? 3 : same(at, character) ? 1 : same(at, attribute) ? 2 : 0;
      size_t end = at + 1;
      auto keeps = [&](size_t i) {
        bool c = cells[i].character == cells[at].character, a = cells[i].attribute == cells[at].attribute;
        return kind == 3 ? c && a : kind == 1 ? c : kind == 2 ? a : true;
      };
      while (end < row_end && end - at < 64 && keeps(end)) {
        if (kind == 0 && (same(end, character) || same(end, attribute))) break;
        ++end;
      }
      size_t count = end - at;
      if (kinds) ++kinds[kind];
      out += static_cast<char>(kind << 6 | (count - 1));
      if (kind == 3) {
        out += static_cast<char>(cells[at].character);
        out += static_cast<char>(cells[at].attribute);
      } else if (kind == 1) {
        out += static_cast<char>(cells[at].character);
        for (size_t i = at; i < end; ++i) out += static_cast<char>(cells[i].attribute);
      } else if (kind == 2) {
        out += static_cast<char>(cells[at].attribute);
        for (size_t i = at; i < end; ++i) out += static_cast<char>(cells[i].character);
      } else {
        for (size_t i = at; i < end; ++i) {
          out += static_cast<char>(cells[i].character);
          out += static_cast<char>(cells[i].attribute);
        }
      }
      at = end;
    }
  }
  return out;
}

// A font whose every glyph differs: row r of character c.
inline std::string Font(int characters, int height) {
  std::string bitmap;
  for (int c = 0; c < characters; ++c) {
    for (int r = 0; r < height; ++r) bitmap += static_cast<char>((c * 7 + r * 29 + (c >> 8)) & 0xFF);
  }
  return bitmap;
}

// 16 colours of 6-bit levels, none the VGA's own.
inline std::string Palette48() {
  std::string palette;
  for (int i = 0; i < 48; ++i) palette += static_cast<char>((i * 5 + 3) % 64);
  return palette;
}

struct XBinShape {
  int width = 40;
  int height = 6;
  int font_height = 14;
  bool palette = true;
  bool font = true;
  bool compressed = true;
  bool non_blink = true;
  bool font512 = false;
};

inline std::string XBin(const XBinShape& shape, const std::vector<art::Cell>& cells) {
  std::string bytes = "XBIN\x1A";
  PutWord(bytes, shape.width);
  PutWord(bytes, shape.height);
  bytes += static_cast<char>(shape.font_height);
  bytes += static_cast<char>((shape.palette ? 1 : 0) | (shape.font ? 2 : 0) | (shape.compressed ? 4 : 0) |
                             (shape.non_blink ? 8 : 0) | (shape.font512 ? 16 : 0));
  if (shape.palette) bytes += Palette48();
  if (shape.font) bytes += Font(shape.font512 ? 512 : 256, shape.font_height);
  bytes += shape.compressed ? XBinCompressed(cells, shape.width) : Pairs(cells);
  return bytes;
}

// Artworx: version, the EGA's 64 palette registers, an 8x16 font, then pairs.
inline std::string ArtworxPaletteRegisters() {
  std::string registers;
  for (int e = 0; e < 64; ++e) {
    registers += static_cast<char>(e);
    registers += static_cast<char>(63 - e);
    registers += static_cast<char>((e * 3) % 64);
  }
  return registers;
}

inline std::string Artworx(const std::vector<art::Cell>& cells) {
  return std::string(1, '\x01') + ArtworxPaletteRegisters() + Font(256, 16) + Pairs(cells);
}

// iCE Draw: "\x04" "1.4", the corners, runs (01 00, count, pair), font, palette.
inline std::string IceDraw(int width, int last_row, const std::string& data) {
  std::string bytes = "\x04" "1.4";
  PutWord(bytes, 0);
  PutWord(bytes, 0);
  PutWord(bytes, width - 1);
  PutWord(bytes, last_row);
  return bytes + data + Font(256, 16) + Palette48();
}

inline std::string IceDrawRun(int count, uint8_t character, uint8_t attribute) {
  std::string run = "\x01";
  run += '\0';
  PutWord(run, count);
  run += static_cast<char>(character);
  run += static_cast<char>(attribute);
  return run;
}

inline std::string BigLong(uint32_t value) {
  std::string bytes;
  for (int shift : {24, 16, 8, 0}) bytes += static_cast<char>((value >> shift) & 0xFF);
  return bytes;
}

}  // namespace art_files
