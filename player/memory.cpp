#include "player/memory.h"

#include "pc/dos_memory.h"
#include "pc/interrupts.h"

namespace player {
namespace {

constexpr uint32_t kParagraph = 16;

uint32_t Paragraphs(uint32_t bytes) { return (bytes + kParagraph - 1) / kParagraph; }

bool IsModuleBlock(const uint8_t* data) {
  if (!data) return false;
  if (data == Module.ModuleImage) return true;
  for (const uint8_t* block : Module.SampleTable) {
    if (block == data) return true;
  }
  return false;
}

// No voice may keep playing a block that is about to be freed.
void SilenceVoicesOnModule() {
  for (MixVoice& voice : Voices) {
    bool owned_sound = &voice == &FifthVoice && voice.ReleaseWhenDone;
    if (!owned_sound && IsModuleBlock(voice.Data)) voice.Data = nullptr;
  }
  for (ChannelState& channel : Channels) {
    if (IsModuleBlock(channel.SampleData)) channel.SampleData = nullptr;
  }
}

bool FreeModuleBlock(uint8_t*& block) {
  if (!block) return true;
  if (pc::dos::FreeMemory(block) != 0) {
    Flags.ResultCode = 4;
    return false;
  }
  block = nullptr;
  return true;
}

}  // namespace

uint8_t* RequestBlock(uint32_t bytes) {
  uint8_t* block = nullptr;
  if (pc::dos::AllocateMemory(Paragraphs(bytes), block) != 0) Flags.ResultCode = 4;
  return block;
}

bool EnlargeBlock(uint8_t* block, uint32_t bytes) {
  if (pc::dos::ResizeMemory(block, Paragraphs(bytes)) == 0) return true;
  Flags.ResultCode = 4;
  return false;
}

void ForgetModuleBlocks() {
  SilenceVoicesOnModule();
  ResetModuleBlocks();
}

void FreeModuleBlocks() {
  if (Flags.ExternalModule) return;
  Module.Loaded = 0;
  SampleBytesChanged();
  SilenceVoicesOnModule();
  if (!FreeModuleBlock(Module.ModuleImage)) return;
  for (uint8_t*& block : Module.SampleTable) {
    if (!FreeModuleBlock(block)) return;
  }
}

void ReleaseFifthVoiceBlock() {
  // Read the owner flag before taking Data: the mixer may end the sound at
  // the same moment, and only one side gets the block from the exchange.
  uint8_t owned = FifthVoice.ReleaseWhenDone;
  const uint8_t* block = FifthVoice.Data.Exchange(nullptr);
  // A sample interrupt that read Data before the exchange may still be
  // mixing from the block, or may have ended the sound itself and be about to
  // leave it in FinishedSoundBlock: let it finish, then collect. With Data
  // null no other sound can end until the caller starts one, so the slot is
  // empty when it does.
  pc::DisableInterrupts();
  pc::EnableInterrupts();
  CollectFinishedSound();
  if (block && owned) pc::dos::FreeMemory(block);
}

void CollectFinishedSound() {
  if (const uint8_t* block = FinishedSoundBlock.Exchange(nullptr)) pc::dos::FreeMemory(block);
}

}  // namespace player
