#pragma once
// Reads a module file into DOS memory: the header and patterns into one
// block, each sample into its own.

#include <cstdint>

namespace player {

// The block a sample of `words` words gets: at least two bytes to spare.
uint32_t SampleBlockSize(uint16_t words);

// Loads the file named in FileNameBuffer into blocks of its own; the
// previous module must have been forgotten (ForgetModuleBlocks). On failure
// ResultCode is 4 when memory was the cause, else 0, and every block taken
// has been released.
bool LoadModule();

}  // namespace player
