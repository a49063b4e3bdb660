/*
 * Holds one byte queue under a mutex: front ends push from any thread and wake waiters, while the
 * program's thread polls or takes bytes, publishing the screen before it does.
 */
#include "pc/keyboard.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "pc/frame.h"
#include "pc/machine.h"

namespace pc {
namespace {

std::mutex mutex;
std::condition_variable arrived;
std::deque<uint8_t> queue;

}  // namespace

void PushKey(uint8_t byte) {
  {
    std::lock_guard lock(mutex);
    queue.push_back(byte);
  }
  arrived.notify_all();
}

void PushExtendedKey(uint8_t scan_code) {
  {
    std::lock_guard lock(mutex);
    // Both bytes go in under one lock, so no other push can land between the 0 and its scan code.
    queue.push_back(0);
    queue.push_back(scan_code);
  }
  arrived.notify_all();
}

bool KeyQueued() {
  std::lock_guard lock(mutex);
  return !queue.empty();
}

bool KeyPressedPoll() {
  PublishFrame(false);
  if (KeyQueued()) return true;
  CurrentHost().PollKeys();
  return KeyQueued();
}

uint8_t ReadKeyByte() {
  // Forced, because the program may now block and the front end must show the final screen.
  PublishFrame(true);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (!queue.empty()) {
        uint8_t b = queue.front();
        queue.pop_front();
        return b;
      }
    }
    // Called with the lock released, so pushes from other threads can arrive meanwhile.
    CurrentHost().WaitForKey();
  }
}

bool WaitForQueuedKey(int timeout_ms) {
  std::unique_lock lock(mutex);
  // The predicate also returns at once for a key queued before the wait began.
  return arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return !queue.empty(); });
}

void ClearKeys() {
  std::lock_guard lock(mutex);
  queue.clear();
}

}  // namespace pc
