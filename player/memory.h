#pragma once
// The player's memory: module blocks and the fifth voice's sound block, all
// from the DOS allocator, which only the program's thread may enter.
#include <cstdint>

#include "player/state.h"

namespace player {

// A block of `bytes` (a multiple of 16); null and ResultCode 4 on failure.
uint8_t* RequestBlock(uint32_t bytes);
// Grows a block in place; false and ResultCode 4 on failure.
bool EnlargeBlock(uint8_t* block, uint32_t bytes);

// Frees ModuleImage, then the sample blocks 1..31, unless ExternalModule.
// The first failed free stops it with ResultCode 4. Voices that still refer
// to a freed block fall silent. Only while the output is stopped.
void FreeModuleBlocks();

// Drops the references to the module's blocks without freeing them (a load
// starts so, whoever owns them); voices that play them fall silent. No
// module is loaded afterwards. Only while the output is stopped.
void ForgetModuleBlocks();

// Frees the fifth voice's block if it is the player's, and silences the
// voice. Program thread only.
void ReleaseFifthVoiceBlock();

// A sound block that the mixer finished on the audio thread waits here until
// the program's thread frees it (CollectFinishedSound, run by every
// operation). Writer: the mixer (audio); taker: CollectFinishedSound.
inline Published<const uint8_t*> FinishedSoundBlock = nullptr;

void CollectFinishedSound();

}  // namespace player
