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

}  // namespace pc
