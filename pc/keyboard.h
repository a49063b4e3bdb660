#pragma once
// The keyboard queue: bytes as a PC BIOS hands them out, an extended key
// being the byte 0 followed by its scan code. Front ends push from any thread.
#include <cstdint>

namespace pc {

void PushKey(uint8_t byte);
void PushExtendedKey(uint8_t scan_code);

// Program side.
bool KeyQueued();           // no host involvement
bool KeyPressedPoll();      // asks the host to deliver input first when the queue is empty
uint8_t ReadKeyByte();      // blocks until a byte is there

// For a host that waits on the queue from the program's thread.
// Returns true when a key is queued, false after the timeout.
bool WaitForQueuedKey(int timeout_ms);

void ClearKeys();

// Well-known scan codes.
enum ScanCode : uint8_t {
  kScanF1 = 59, kScanF2, kScanF3, kScanF4, kScanF5, kScanF6, kScanF7, kScanF8, kScanF9, kScanF10,
  kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
  kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanInsert = 82, kScanDelete = 83,
  kScanF11 = 133, kScanF12 = 134,
};

// An extended key's scan codes alone and with Shift, Ctrl or Alt held: the
// one table every front end turns its keys into PC keys with.
struct ModifiedScan {
  uint8_t plain, shift, ctrl, alt;
};

// The navigation block (Shift changes nothing there).
inline constexpr ModifiedScan kHomeKey{kScanHome, kScanHome, 119, 151};
inline constexpr ModifiedScan kUpKey{kScanUp, kScanUp, 141, 152};
inline constexpr ModifiedScan kPgUpKey{kScanPgUp, kScanPgUp, 132, 153};
inline constexpr ModifiedScan kLeftKey{kScanLeft, kScanLeft, 115, 155};
inline constexpr ModifiedScan kRightKey{kScanRight, kScanRight, 116, 157};
inline constexpr ModifiedScan kEndKey{kScanEnd, kScanEnd, 117, 159};
inline constexpr ModifiedScan kDownKey{kScanDown, kScanDown, 145, 160};
inline constexpr ModifiedScan kPgDnKey{kScanPgDn, kScanPgDn, 118, 161};
inline constexpr ModifiedScan kInsertKey{kScanInsert, kScanInsert, 146, 162};
inline constexpr ModifiedScan kDeleteKey{kScanDelete, kScanDelete, 147, 163};

// F1..F12 (`n` from 1).
constexpr ModifiedScan FunctionKeyScan(int n) {
  if (n <= 10) {
    auto i = static_cast<uint8_t>(n - 1);
    return {static_cast<uint8_t>(kScanF1 + i), static_cast<uint8_t>(84 + i), static_cast<uint8_t>(94 + i),
            static_cast<uint8_t>(104 + i)};
  }
  auto i = static_cast<uint8_t>(n - 11);
  return {static_cast<uint8_t>(kScanF11 + i), static_cast<uint8_t>(135 + i), static_cast<uint8_t>(137 + i),
          static_cast<uint8_t>(139 + i)};
}

// What Alt with a letter or a digit gives (after the byte 0): the letters'
// own scan codes, A..Z; the digits 1..9, 0 as 120..129.
inline constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t AltDigitScan(char digit) {
  return static_cast<uint8_t>(digit == '0' ? 129 : 120 + (digit - '1'));
}

}  // namespace pc
