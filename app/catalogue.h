#pragma once
// The catalogue file and the list window on the main screen.
#include <array>
#include <cstdint>
#include <string>

#include "formats/catalogue.h"

namespace app {

constexpr int kCatalogueCapacity = formats::catalogue::kCapacity;
constexpr int kTextLength = formats::catalogue::kTextColumns;
constexpr int kListRows = 7;

struct CatalogueState {
  std::array<std::string, kCatalogueCapacity + 1> Text;  // 1-based
  std::array<char, kCatalogueCapacity + 1> EntryType{};
  // Program entries the user answered Y for: they run without asking again.
  std::array<bool, kCatalogueCapacity + 1> ProgramAllowed{};
  int16_t EntryCount = 0;
  int16_t CurrentEntry = 1;
  int16_t ListRow = 1;
};

extern CatalogueState Catalogue;

// 'n' or 'N' loads vlmview.dat and draws the first page; anything else
// redraws the current page.
void ShowCatalogue(char mode);
void MoveSelectionDown();
void MoveSelectionUp();
// The list window: columns 18..66, rows 12..20.
void SetListWindow();

void ResetCatalogue();

}  // namespace app
