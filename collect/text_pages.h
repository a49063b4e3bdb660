#pragma once
// Text files of a made collection (.TXT, .NFO, .DIZ, .ASC) as the page shows
// them. The ANSI driver must keep a DOS console's rules for real art (a lone
// LF keeps the column), so a text file written on Linux is brought to them in
// memory instead: its lines end in CR LF whatever they ended in, and UTF-8
// text becomes code page 437.
#include <string>
#include <string_view>

namespace collect {

// Up to the first Ctrl-Z (after it a SAUCE record stays byte for byte): CR
// LF, a lone CR and a lone LF each end a line as CR LF; UTF-8 (a byte order
// mark dropped) becomes code page 437, characters it lacks as their closest
// form, else '?'. Bytes that are not UTF-8 are code page 437 already.
std::string TextPageForViewer(std::string_view bytes);

// The code page 437 byte for a character, or its closest form ('?' for none).
char Cp437OrClosest(char32_t c);

}  // namespace collect
