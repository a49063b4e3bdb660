#pragma once
// The console services: a text window, colours, a cursor, writing with wrap
// and scroll, and the keyboard, as a DOS program's run-time library offers
// them. Text goes straight into the current text memory.
#include <cstdint>
#include <string_view>

namespace pc::con {

// Start of the program: remembers the attribute under the cursor, which a
// text-mode set brings back.
void Init();

void Window(int x1, int y1, int x2, int y2);  // 1-based, inclusive; bad coordinates are ignored
void TextColor(int color);                     // 16 and above: colour mod 16 with blink
void TextBackground(int color);                // 0..7
void GotoXY(int x, int y);                     // relative to the window; outside it is ignored
int WhereX();
int WhereY();
void ClrScr();
void Write(std::string_view text);
void WriteChar(uint8_t c);
void WriteLn(std::string_view text = {});
// Every byte as its glyph, control bytes included, with wrap and scroll.
void WriteGlyphs(std::string_view text);
bool KeyPressed();
uint8_t ReadKey();
void Delay(unsigned ms);
void TextMode3();

// The current attribute (background * 16 + foreground, bit 7 blink).
uint8_t TextAttr();

}  // namespace pc::con

namespace pc {
void ResetConsole();
}
