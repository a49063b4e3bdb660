#pragma once
// Reads a module file into DOS memory: the header and patterns into one
// block, each sample into its own.

#include <cstdint>
#include <string_view>

namespace player {

// The block a sample of `words` words gets: at least two bytes to spare.
uint32_t SampleBlockSize(uint16_t words);

// Loads the file named in FileNameBuffer into blocks of its own; the
// previous module must have been forgotten (ForgetModuleBlocks). On failure
// ResultCode is 4 when memory was the cause, else 0, and every block taken
// has been released.
bool LoadModule();

// Why the last load refused its file for what it is ("an 8-channel module;
// the player plays four channels"); empty when it did not.
std::string_view LastModuleRefusal();

}  // namespace player
