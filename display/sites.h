/*
 * Fixed code locations that the page files pass to pc::RunError with a failing error. One site can
 * cover several checks: kAnsiClose covers both closes in ShowAnsiPage, and kPictureSeek covers the
 * size query as well as the seeks.
 */
#pragma once
// Code locations that a run-time error of the pages reports.
#include "pc/machine.h"

namespace display::site {

constexpr pc::CodeSite kAnsiOpen{0x0001, 0x0112};
constexpr pc::CodeSite kConsoleOpen{0x0001, 0x0139};
constexpr pc::CodeSite kAnsiRead{0x0001, 0x0165};
constexpr pc::CodeSite kAnsiClose{0x0001, 0x01C4};
constexpr pc::CodeSite kPictureHeap{0x0001, 0x0232};
constexpr pc::CodeSite kPictureOpen{0x0001, 0x02A8};
constexpr pc::CodeSite kPictureSeek{0x0001, 0x02D6};
constexpr pc::CodeSite kPictureRead{0x0001, 0x02F1};
constexpr pc::CodeSite kPictureClose{0x0001, 0x03B0};
constexpr pc::CodeSite kArtOpen{0x0001, 0x0412};
constexpr pc::CodeSite kArtRead{0x0001, 0x0447};
constexpr pc::CodeSite kArtClose{0x0001, 0x04A3};

}  // namespace display::site
