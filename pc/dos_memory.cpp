#include "pc/dos_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "pc/settings.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif
#ifdef VELMORA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace pc::dos {
namespace {

constexpr uint32_t kParagraph = 16;
// Each block is preceded by one paragraph of arena header, as on DOS; under
// ASan headers and free memory are poisoned, so a read past a block is seen.
constexpr uint32_t kHeaderParagraphs = 1;

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};

struct Pool {
  uint32_t kb = kDefaultMemoryKb;
  uint32_t paragraphs = 0;
  uint32_t used_to = 0;  // no block has reached beyond this paragraph since the reset
  std::unique_ptr<uint8_t[], FreeBytes> bytes;
  std::map<uint32_t, uint32_t> blocks;  // first paragraph -> size in paragraphs
  uint32_t calls = 0;
  uint32_t fail_at = 0;  // call number that fails; 0 = none
};

Pool pool;

void MarkUsable(uint32_t first, uint32_t paragraphs, bool usable) {
#ifdef VELMORA_ASAN
  uint8_t* start = pool.bytes.get() + uint64_t{first} * kParagraph;
  size_t size = uint64_t{paragraphs} * kParagraph;
  if (usable) {
    ASAN_UNPOISON_MEMORY_REGION(start, size);
  } else {
    ASAN_POISON_MEMORY_REGION(start, size);
  }
#else
  (void)first, (void)paragraphs, (void)usable;
#endif
}

void EnsurePool() {
  if (!pool.bytes) ResetMemory();
}

// Counts the call and tells whether the test hook makes it fail.
bool InjectedFailure() {
  ++pool.calls;
  return pool.fail_at != 0 && pool.calls == pool.fail_at;
}

// The entry of the block that starts at `block`, or end().
std::map<uint32_t, uint32_t>::iterator FindBlock(const void* block) {
  const auto* p = static_cast<const uint8_t*>(block);
  const uint8_t* base = pool.bytes.get();
  if (!p || p < base || p >= base + uint64_t{pool.paragraphs} * kParagraph) return pool.blocks.end();
  uint64_t offset = static_cast<uint64_t>(p - base);
  if (offset % kParagraph != 0) return pool.blocks.end();
  return pool.blocks.find(static_cast<uint32_t>(offset / kParagraph));
}

// The first gap of at least `size` paragraphs, lowest address first.
// `start` is the block's first paragraph, after its header.
bool FindGap(uint32_t size, uint32_t& start) {
  const uint32_t needed = size + kHeaderParagraphs;
  uint32_t cursor = 0;  // first paragraph after the previous block
  for (const auto& [first, length] : pool.blocks) {
    if (first - kHeaderParagraphs - cursor >= needed) break;
    cursor = first + length;
  }
  if (pool.paragraphs - cursor < needed) return false;
  start = cursor + kHeaderParagraphs;
  return true;
}

}  // namespace

bool ParseMemoryKb(const char* value, uint32_t& kb, std::string& error) {
  if (!value) {
    kb = kDefaultMemoryKb;
    return true;
  }
  long parsed = 0;
  if (!ParseWholeNumber(value, kMinMemoryKb, kMaxMemoryKb, parsed)) {
    error = "VELMORA_MEMORY_KB: '" + std::string(value) + "' is not a memory size; use a number of KiB from " +
            std::to_string(kMinMemoryKb) + " to " + std::to_string(kMaxMemoryKb);
    return false;
  }
  kb = static_cast<uint32_t>(parsed);
  return true;
}

bool LoadMemorySetting(const char* memory_kb, std::string& error) {
  uint32_t kb = 0;
  if (!ParseMemoryKb(memory_kb, kb, error)) return false;
  SetMemoryKb(kb);
  return true;
}

void SetMemoryKb(uint32_t kb) { pool.kb = kb; }
uint32_t MemoryKb() { return pool.kb; }

void ResetMemory() {
  uint32_t paragraphs = pool.kb * 1024 / kParagraph;
  if (pool.bytes) MarkUsable(0, pool.paragraphs, true);
  if (!pool.bytes || paragraphs != pool.paragraphs) {
    // calloc's fresh zero pages: what no program touches costs nothing.
    pool.bytes.reset(static_cast<uint8_t*>(std::calloc(uint64_t{paragraphs} * kParagraph, 1)));
    if (!pool.bytes) throw std::bad_alloc();
    pool.paragraphs = paragraphs;
  } else {
    std::memset(pool.bytes.get(), 0, uint64_t{pool.used_to} * kParagraph);
  }
  pool.used_to = 0;
  MarkUsable(0, paragraphs, false);
  pool.blocks.clear();
  pool.calls = 0;
  pool.fail_at = 0;
}

int AllocateMemory(uint32_t paragraphs, uint8_t*& block) {
  EnsurePool();
  block = nullptr;
  uint32_t start = 0;
  if (InjectedFailure() || paragraphs == 0 || !FindGap(paragraphs, start)) return kInsufficientMemory;
  pool.blocks[start] = paragraphs;
  pool.used_to = std::max(pool.used_to, start + paragraphs);
  MarkUsable(start, paragraphs, true);
  block = pool.bytes.get() + uint64_t{start} * kParagraph;
  return 0;
}

int ResizeMemory(const void* block, uint32_t paragraphs) {
  EnsurePool();
  bool fail = InjectedFailure();
  auto it = FindBlock(block);
  if (it == pool.blocks.end()) return kInvalidBlock;
  auto next = std::next(it);
  uint32_t room = (next == pool.blocks.end() ? pool.paragraphs : next->first - kHeaderParagraphs) - it->first;
  if (fail || paragraphs == 0 || paragraphs > room) return kInsufficientMemory;
  MarkUsable(it->first, it->second, false);
  it->second = paragraphs;
  pool.used_to = std::max(pool.used_to, it->first + paragraphs);
  MarkUsable(it->first, paragraphs, true);
  return 0;
}

int FreeMemory(const void* block) {
  EnsurePool();
  bool fail = InjectedFailure();
  auto it = FindBlock(block);
  if (fail || it == pool.blocks.end()) return kInvalidBlock;
  MarkUsable(it->first, it->second, false);
  pool.blocks.erase(it);
  return 0;
}

uint32_t FreeParagraphs() {
  EnsurePool();
  uint32_t used = 0;
  for (const auto& entry : pool.blocks) used += kHeaderParagraphs + entry.second;
  return pool.paragraphs - used;
}

uint32_t AllocatedBlocks() { return static_cast<uint32_t>(pool.blocks.size()); }

void FailMemoryCall(uint32_t n) { pool.fail_at = n == 0 ? 0 : pool.calls + n; }
uint32_t MemoryCalls() { return pool.calls; }

}  // namespace pc::dos
