/*
 * Tests the DOS memory pool. It covers first-fit allocation in 16-byte paragraphs with a header
 * paragraph before each block, in-place resizing, error codes for exhaustion and bad pointers, a
 * reset that zeroes the pool, and a hook that fails one chosen call. It also checks
 * AddressSanitizer poisoning and parsing of the VELMORA_MEMORY_KB setting. The fixture shrinks the
 * pool to 64 KiB before each test and restores the default after it.
 */
#include "pc/dos_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
// Set when built with AddressSanitizer, detected by either the GCC macro or clang's __has_feature.
#define POOL_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_POISONED 1
#endif
#endif
#ifdef POOL_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace {

using namespace pc::dos;

class DosMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    SetMemoryKb(64);  // 4096 paragraphs
    ResetMemory();
  }
  void TearDown() override {
    SetMemoryKb(kDefaultMemoryKb);
    ResetMemory();
  }
};

TEST_F(DosMemoryTest, FirstFitReusesFreedGapsAndNeverMoves) {
  uint8_t *a, *b, *c;
  ASSERT_EQ(AllocateMemory(100, a), 0);
  ASSERT_EQ(AllocateMemory(50, b), 0);
  // a is 100 paragraphs = 1600 bytes, and b's header paragraph adds 16.
  EXPECT_EQ(b, a + 1600 + 16);  // after a's end and b's header paragraph
  ASSERT_EQ(FreeMemory(a), 0);
  ASSERT_EQ(AllocateMemory(60, c), 0);
  EXPECT_EQ(c, a);  // the freed gap comes first
  // Each live block costs its size plus one header: 4096 - (60+1) - (50+1).
  EXPECT_EQ(FreeParagraphs(), 4096u - 61 - 51);
  EXPECT_EQ(AllocatedBlocks(), 2u);
}

TEST_F(DosMemoryTest, EnlargeInPlaceOnlyIntoFreeRoom) {
  uint8_t *a, *b;
  ASSERT_EQ(AllocateMemory(10, a), 0);
  ASSERT_EQ(AllocateMemory(10, b), 0);
  // Growing a to 11 paragraphs would need the paragraph holding b's header.
  EXPECT_EQ(ResizeMemory(a, 11), kInsufficientMemory);  // b is in the way
  EXPECT_EQ(ResizeMemory(a, 4), 0);
  EXPECT_EQ(ResizeMemory(a, 10), 0);
  // The pool is 4096 paragraphs; a uses 10 + 1 and b's header 1, which leaves 4084 = 4096 - 12 for
  // b.
  EXPECT_EQ(ResizeMemory(b, 4096 - 12), 0);  // up to the end of the pool
  EXPECT_EQ(ResizeMemory(b, 4096 - 11), kInsufficientMemory);
  EXPECT_EQ(FreeParagraphs(), 0u);
}

TEST_F(DosMemoryTest, ExhaustionAndBadBlocks) {
  uint8_t* a;
  // 4096 paragraphs plus a header exceed the pool, and the pointer is set to null on failure. 4095
  // fits exactly.
  EXPECT_EQ(AllocateMemory(4096, a), kInsufficientMemory);  // no room for its header
  EXPECT_EQ(a, nullptr);
  ASSERT_EQ(AllocateMemory(4095, a), 0);
  uint8_t* b;
  EXPECT_EQ(AllocateMemory(1, b), kInsufficientMemory);
  // Only a block's own start pointer is valid: an inner address, null or memory outside the pool
  // is refused.
  EXPECT_EQ(FreeMemory(a + 16), kInvalidBlock);
  EXPECT_EQ(FreeMemory(nullptr), kInvalidBlock);
  int outside = 0;
  EXPECT_EQ(ResizeMemory(&outside, 1), kInvalidBlock);
  EXPECT_EQ(FreeMemory(a), 0);
  EXPECT_EQ(FreeMemory(a), kInvalidBlock);  // twice
}

TEST_F(DosMemoryTest, AResetClearsWhatBlocksHeldEvenAfterTheyWereFreedOrGrown) {
  // Renders must not depend on what an earlier run left behind.
  uint8_t *a, *b;
  ASSERT_EQ(AllocateMemory(10, a), 0);
  ASSERT_EQ(AllocateMemory(20, b), 0);
  ASSERT_EQ(ResizeMemory(b, 200), 0);
  std::fill(a, a + 160, 0xAA);
  std::fill(b, b + 3200, 0xBB);
  ASSERT_EQ(FreeMemory(a), 0);
  ResetMemory();
  uint8_t* all;
  ASSERT_EQ(AllocateMemory(4095, all), 0);
  // After the reset the first block starts where a did, and every byte of it reads zero despite
  // the 0xAA and 0xBB fills.
  EXPECT_EQ(all, a);
  EXPECT_EQ(std::count(all, all + 4095 * 16, 0), 4095 * 16);
}

TEST_F(DosMemoryTest, TheHookFailsExactlyOneCall) {
  uint8_t *a, *b;
  ASSERT_EQ(AllocateMemory(1, a), 0);
  // The count starts after the hook is set. The next allocation succeeds, and the resize is the
  // second call, so it fails once; the retry succeeds.
  FailMemoryCall(2);
  EXPECT_EQ(AllocateMemory(1, b), 0);
  EXPECT_EQ(ResizeMemory(a, 1), kInsufficientMemory);
  EXPECT_EQ(ResizeMemory(a, 1), 0);
  FailMemoryCall(1);
  EXPECT_EQ(FreeMemory(b), kInvalidBlock);
  EXPECT_EQ(FreeMemory(b), 0);
  // Six calls in all, the failed ones included.
  EXPECT_EQ(MemoryCalls(), 6u);
}

TEST_F(DosMemoryTest, UnderAsanOnlyLiveBlocksMayBeTouched) {
#ifdef POOL_POISONED
  uint8_t *a, *b;
  ASSERT_EQ(AllocateMemory(2, a), 0);
  ASSERT_EQ(AllocateMemory(2, b), 0);
  EXPECT_FALSE(__asan_address_is_poisoned(a + 31));
  // a is 2 paragraphs = 32 bytes, so a+31 is its last usable byte and a+32 is b's header.
  EXPECT_TRUE(__asan_address_is_poisoned(a + 32));  // b's header
  EXPECT_TRUE(__asan_address_is_poisoned(a - 1));
  ASSERT_EQ(ResizeMemory(b, 1), 0);
  // Shrinking b to 1 paragraph poisons what it gave up.
  EXPECT_TRUE(__asan_address_is_poisoned(b + 16));
  ASSERT_EQ(FreeMemory(a), 0);
  EXPECT_TRUE(__asan_address_is_poisoned(a));
#else
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

struct KbCase {
  const char* value;
  bool ok;
  uint32_t kb;
};

class MemorySetting : public testing::TestWithParam<KbCase> {};

TEST_P(MemorySetting, ParsesKiB) {
  uint32_t kb = 0;
  std::string error;
  EXPECT_EQ(ParseMemoryKb(GetParam().value, kb, error), GetParam().ok);
  if (GetParam().ok) {
    EXPECT_EQ(kb, GetParam().kb);
  } else {
    EXPECT_NE(error.find("VELMORA_MEMORY_KB"), std::string::npos);
  }
}

// Unset gives 500, and 64 through 1024 are accepted. 63 and 2000 fall outside the range, and a
// suffix, an empty string or a negative number are refused. Each failure names the variable in its
// error text.
INSTANTIATE_TEST_SUITE_P(DosMemory, MemorySetting,
                         testing::Values(KbCase{nullptr, true, 500}, KbCase{"300", true, 300},
                                         KbCase{"64", true, 64}, KbCase{"1024", true, 1024},
                                         KbCase{"63", false, 0}, KbCase{"2000", false, 0},
                                         KbCase{"12k", false, 0}, KbCase{"", false, 0},
                                         KbCase{"-5", false, 0}));

}  // namespace
