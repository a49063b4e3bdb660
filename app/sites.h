#pragma once
// Code locations that a run-time error reports, one per failing call.
#include "pc/machine.h"

namespace app::site {

constexpr pc::CodeSite kCatalogueOpen{0x0000, 0x0A31};
constexpr pc::CodeSite kCatalogueRead{0x0000, 0x0A9C};
constexpr pc::CodeSite kCatalogueClose{0x0000, 0x0B7E};
constexpr pc::CodeSite kPlaylistOpen{0x0000, 0x0C12};
constexpr pc::CodeSite kPlaylistSkip{0x0000, 0x0C4A};
constexpr pc::CodeSite kPlaylistRead{0x0000, 0x0C6F};
constexpr pc::CodeSite kPlaylistClose{0x0000, 0x0C95};

}  // namespace app::site
