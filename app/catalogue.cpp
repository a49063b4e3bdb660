/*
 * Loads the catalogue file into the 1-based Catalogue table and draws it as a seven-row list
 * inside the list window, with the selected entry in colour 13 and the rest in white.
 * ShowCatalogue either reloads and draws the first page or redraws the page around the current
 * entry. The move functions repaint the old row white, step CurrentEntry and ListRow together, and
 * draw a new page when ListRow leaves 1..kListRows, so the first visible row holds entry
 * CurrentEntry - ListRow + 1. Callers keep moves within 1..EntryCount.
 */
#include "app/catalogue.h"

#include "app/sites.h"
#include "display/screen.h"
#include "formats/catalogue.h"
#include "pc/console.h"
#include "pc/dos_file.h"

namespace app {

CatalogueState Catalogue;

namespace {

// kTextLength spaces, written on every list row to wipe a page before a new one is drawn.
const std::string kBlankLine(kTextLength, ' ');

// Indexes outside 1..kCatalogueCapacity give an empty string, so a page running past either end of
// the table prints empty lines instead of reading outside the array.
const std::string& TextOf(int entry) {
  static const std::string empty;
  return entry >= 1 && entry <= kCatalogueCapacity ? Catalogue.Text[entry] : empty;
}

// Any nonzero file error ends the program through RunError, reported at the given site.
void Check(const pc::dos::TextFile& file, pc::CodeSite site) {
  if (file.Error() != 0) pc::RunError(file.Error(), site);
}

// Reads records until the end of the file. Entries past the table's capacity
// are not stored: the rest of the file is not read at all, so no line of any
// length holds up the start (the records read are at most 200 x 48 bytes).
int16_t ReadEntries(pc::dos::TextFile& file) {
  int16_t n = 0;
  for (;;) {
    bool eof = file.Eof();
    Check(file, site::kCatalogueRead);
    if (eof || n == kCatalogueCapacity) break;
    for (;;) {
      bool eoln = file.Eoln();
      Check(file, site::kCatalogueRead);
      if (eoln || n == kCatalogueCapacity) break;
      // A record is kTextLength characters of text followed by one type character; several records
      // may share a line, and the inner loop reads them until the line ends.
      std::string text = file.ReadString(kTextLength);
      Check(file, site::kCatalogueRead);
      uint8_t type = file.ReadChar();
      Check(file, site::kCatalogueRead);
      // n is raised before storing, so the entries land at 1..n and slot 0 stays unused.
      ++n;
      Catalogue.Text[n] = std::move(text);
      Catalogue.EntryType[n] = static_cast<char>(type);
    }
    // At capacity the rest of the line is not skipped either.
    if (n == kCatalogueCapacity) break;
    file.ReadLn();
    Check(file, site::kCatalogueRead);
  }
  return n;
}

// line_break chooses WriteLn or Write after the highlighted text.
void WriteSelected(int row, bool line_break) {
  pc::con::GotoXY(1, row);
  pc::con::TextColor(13);
  if (line_break) {
    pc::con::WriteLn(TextOf(Catalogue.CurrentEntry));
  } else {
    pc::con::Write(TextOf(Catalogue.CurrentEntry));
  }
}

void BlankRows() {
  pc::con::TextColor(0);
  pc::con::TextBackground(0);
  for (int row = 1; row <= kListRows; ++row) {
    pc::con::GotoXY(1, row);
    pc::con::Write(kBlankLine);
  }
}

void WriteEntries(int first) {
  pc::con::TextColor(15);
  pc::con::GotoXY(1, 1);
  for (int k = 0; k < kListRows; ++k) pc::con::WriteLn(TextOf(first + k));
}

void LoadAndDraw() {
  pc::dos::TextFile file;
  file.Open(formats::catalogue::kCatalogueFile, pc::dos::LineEnds::kDosOrLf);
  Check(file, site::kCatalogueOpen);
  // Clearing first means slots past the new EntryCount read as empty rather than keeping text from
  // an earlier load.
  for (auto& text : Catalogue.Text) text.clear();
  Catalogue.EntryCount = ReadEntries(file);
  WriteEntries(1);
  Catalogue.ListRow = 1;
  Catalogue.CurrentEntry = 1;
  WriteSelected(1, true);
  pc::con::TextColor(15);
  pc::con::GotoXY(1, 1);
  file.Close();
  Check(file, site::kCatalogueClose);
  display::SetCursorShape('o');
}

void Redraw() {
  // The page starts at the entry shown on the top row: CurrentEntry 10 on ListRow 3 redraws
  // entries 8..14 with entry 10 highlighted on row 3.
  WriteEntries(Catalogue.CurrentEntry - Catalogue.ListRow + 1);
  WriteSelected(Catalogue.ListRow, true);
  pc::con::TextColor(15);
  pc::con::GotoXY(1, Catalogue.ListRow);
  display::SetCursorShape('o');
}

}  // namespace

void SetListWindow() { pc::con::Window(18, 12, 66, 20); }

void ShowCatalogue(char mode) {
  pc::con::TextBackground(0);
  SetListWindow();
  if (mode == 'n' || mode == 'N') {
    LoadAndDraw();
  } else {
    Redraw();
  }
}

// Going down from row 7 with entry 7 selected makes ListRow 8, so a new page of entries 8..14 is
// drawn with entry 8 highlighted on row 1.
void MoveSelectionDown() {
  pc::con::TextColor(15);
  pc::con::GotoXY(1, Catalogue.ListRow);
  pc::con::WriteLn(TextOf(Catalogue.CurrentEntry));
  ++Catalogue.ListRow;
  ++Catalogue.CurrentEntry;
  if (Catalogue.ListRow == kListRows + 1) {
    Catalogue.ListRow = 1;
    SetListWindow();
    // Blanking is needed because an empty entry written with WriteLn leaves the old page's text on
    // that row.
    BlankRows();
    WriteEntries(Catalogue.CurrentEntry);
    WriteSelected(1, true);
    pc::con::GotoXY(1, 1);
  } else {
    WriteSelected(Catalogue.ListRow, true);
    pc::con::GotoXY(1, Catalogue.ListRow);
  }
}

void MoveSelectionUp() {
  pc::con::TextColor(15);
  pc::con::GotoXY(1, Catalogue.ListRow);
  pc::con::WriteLn(TextOf(Catalogue.CurrentEntry));
  --Catalogue.CurrentEntry;
  --Catalogue.ListRow;
  // Going up from row 1 with entry 8 selected leaves entry 7 and row 0, so the page of entries
  // 1..7 is drawn with entry 7 highlighted on row 7.
  if (Catalogue.ListRow == 0) {
    BlankRows();
    WriteEntries(Catalogue.CurrentEntry - kListRows + 1);
    WriteSelected(kListRows, false);
    pc::con::GotoXY(1, kListRows);
    Catalogue.ListRow = kListRows;
  } else {
    WriteSelected(Catalogue.ListRow, false);
    pc::con::GotoXY(1, Catalogue.ListRow);
  }
}

void ResetCatalogue() { Catalogue = CatalogueState{}; }

}  // namespace app
