#pragma once
// DOS memory services: blocks of 16-byte paragraphs from a fixed pool of
// conventional memory, first fit, never moved. Only the program's thread may
// call them (as on DOS, where they must not be entered from an interrupt).
#include <cstdint>
#include <string>

namespace pc::dos {

// What a 640 KiB machine leaves free once DOS and the viewer are loaded.
constexpr uint32_t kDefaultMemoryKb = 500;
constexpr uint32_t kMinMemoryKb = 64;
constexpr uint32_t kMaxMemoryKb = 1024;

// DOS error numbers of the memory services.
enum MemoryError : int {
  kInsufficientMemory = 8,
  kInvalidBlock = 9,
};

// Reads a VELMORA_MEMORY_KB value (null = not set: the default).
bool ParseMemoryKb(const char* value, uint32_t& kb, std::string& error);
// A VELMORA_MEMORY_KB value into the pool size that every reset applies.
bool LoadMemorySetting(const char* memory_kb, std::string& error);
void SetMemoryKb(uint32_t kb);
uint32_t MemoryKb();

// Empties the pool at the set size: every block is gone.
void ResetMemory();

// Returns 0 or a DOS error; `block` is null on failure.
int AllocateMemory(uint32_t paragraphs, uint8_t*& block);
// Grows or shrinks a block without moving it.
int ResizeMemory(const void* block, uint32_t paragraphs);
int FreeMemory(const void* block);

uint32_t FreeParagraphs();
uint32_t AllocatedBlocks();

// Test hook: the n-th call from now of AllocateMemory, ResizeMemory or
// FreeMemory fails (with error 8, 8 and 9). 0 switches it off.
void FailMemoryCall(uint32_t n);
// Calls made since the pool was reset, to find the n for FailMemoryCall.
uint32_t MemoryCalls();

}  // namespace pc::dos
