/*
 * Text-screen helpers that go around the console. The cursor shape is set through the BIOS, the
 * text segment is chosen from the video mode, and text is written straight into text memory.
 * WriteAt draws into VideoSegment, while ShowScreen always copies to the colour segment.
 */
#include <cctype>
#include <cstring>

#include "display/screen.h"
#include "pc/video.h"

namespace display {

uint16_t VideoSegment = pc::kColorTextSegment;

void SetCursorShape(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'O':
      pc::BiosSetCursorShape(0x20, 0x20);
      break;
    case 'B':
      pc::BiosSetCursorShape(0, 7);
      break;
    case 'S':
      pc::BiosSetCursorShape(6, 7);
      break;
    default:
      break;
  }
}

// Mode 7 is the monochrome text mode, whose memory sits at the mono segment; every other mode gets
// the colour segment.
uint16_t GetVideoSegment() { return pc::Video().mode == 7 ? pc::kMonoTextSegment : pc::kColorTextSegment; }

void WriteAt(int column, int row, std::string_view text, int foreground, int background) {
  uint8_t* memory = pc::TextMemory(VideoSegment);
  // The background takes the high nibble: background 1 with foreground 14 gives 1*16+14 = 30.
  auto attr = static_cast<uint8_t>(background * 16 + foreground);
  long offset = ((static_cast<long>(row) - 1) * pc::kTextColumns + (column - 1)) * 2;
  for (char c : text.substr(0, 255)) {
    // The segment is 64 KiB but only the first 4,000 bytes are the screen;
    // cells outside it are dropped rather than written over other memory.
    if (offset >= 0 && offset + 1 < pc::kTextBytes) {
      memory[offset] = static_cast<uint8_t>(c);
      memory[offset + 1] = attr;
    }
    offset += 2;
  }
}

uint8_t ReadScreenChar() { return pc::BiosReadCharAtCursor(); }

void ShowScreen(const ScreenImage& image) {
  std::memcpy(pc::TextMemory(pc::kColorTextSegment), image.bytes + 6, pc::kTextBytes);
}

}  // namespace display
