#include "pc/frame.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "pc/machine.h"

namespace pc {
namespace {

std::mutex mutex;
std::unique_ptr<VideoState> published = std::make_unique<VideoState>();
std::atomic<uint64_t> number{0};
std::chrono::steady_clock::time_point last_publish;

bool SameAsPublished(const VideoState& v) { return std::memcmp(&v, published.get(), sizeof v) == 0; }

}  // namespace

void PublishFrame(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_publish < std::chrono::milliseconds(10)) return;
  last_publish = now;
  {
    std::lock_guard lock(mutex);
    if (number != 0 && SameAsPublished(Video())) return;
    *published = Video();
    ++number;
  }
  CurrentHost().FrameReady();
}

uint64_t LatestFrame(VideoState& out) {
  std::lock_guard lock(mutex);
  out = *published;
  return number;
}

uint64_t LatestFrameNumber() { return number; }

void ResetFrames() {
  std::lock_guard lock(mutex);
  number = 0;
  last_publish = {};
}

}  // namespace pc
