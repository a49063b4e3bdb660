// ANSI pages: the file is typed to the console device, whose ANSI driver draws it.
#include "display/pages.h"
#include "display/sites.h"
#include "pc/ansi_console.h"
#include "pc/console.h"
#include "pc/dos_file.h"
#include "pc/machine.h"

namespace display {
namespace {

void Check(int error, pc::CodeSite site) {
  if (error != 0) pc::RunError(error, site);
}

// Types the page until its end or a waiting key; the end test comes first.
void TypePage(pc::dos::TextFile& page, pc::dos::ConsoleDevice& con, int page_delay_ms) {
  for (;;) {
    uint8_t c = page.ReadChar();
    Check(page.Error(), site::kAnsiRead);
    pc::con::Delay(static_cast<unsigned>(page_delay_ms > 0 ? page_delay_ms : 0));
    con.Write(c);
    bool at_end = page.Eof();
    Check(page.Error(), site::kAnsiRead);
    if (at_end || pc::con::KeyPressed()) return;
  }
}

}  // namespace

void ShowAnsiPage(std::string_view entry_name, int page_delay_ms) {
  if (std::optional<art::Format> format = ArtFormatOfEntry(entry_name)) return ShowArtPage(entry_name, *format);
  pc::dos::TextFile page;
  Check(page.Open(entry_name), site::kAnsiOpen);
  // Art that relies on autowrap from the top-left needs a clear screen and
  // the cursor at 1,1, and a sequence cut off by a key on an earlier page, or
  // the ESC echoed when a picture was closed, must not swallow its first bytes.
  pc::con::ClrScr();
  pc::ansi::ResetParser();
  pc::dos::ConsoleDevice con;
  Check(con.Open("CON"), site::kConsoleOpen);
  TypePage(page, con, page_delay_ms);
  pc::con::TextBackground(0);
  pc::con::TextColor(7);
  Check(page.Close(), site::kAnsiClose);
  Check(con.Close(), site::kAnsiClose);
  pc::con::ReadKey();
}

}  // namespace display
