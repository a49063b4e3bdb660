#pragma once
// The sample interrupt: composed once per start of playback from a recipe of
// stages, so that the handler run for every output sample holds no test of
// the device, its ports or the addressing mode.
//
// A composed handler is one instantiation of ComposedInterrupt<Output,
// Layout, Addressing>: the device's prologue (if the output stage has one),
// the mixing stage, the matching fifth-voice stage, the output stage and
// InterruptTail. An output stage is a type with
//   static constexpr bool kStereo;
//   static void Output(int8_t a);            // mono, or
//   static void Output(int8_t a, int8_t b);  // stereo: A voices 0 and 3, B 1 and 2
//   static void Prologue();                  // optional, runs before mixing
// and its ports in globals filled in at start. To add one: give it a Stage
// id below and bind the id to the type in the output table of interrupt.cpp;
// recipes then name it like any other stage.
#include <cstdint>
#include <vector>

#include "pc/interrupts.h"
#include "player/output_stages.h"
#include "player/state.h"

namespace player {

enum class Stage : uint8_t {
  kEnd,  // closes a recipe
  kSoundBlasterPrologue,
  kMonoMixByte,
  kMonoMixWord,
  kStereoMixByte,
  kStereoMixWord,
  kMonoFifthVoiceByte,
  kMonoFifthVoiceWord,
  kStereoFifthVoiceByte,
  kStereoFifthVoiceWord,
  kSpeakerOutput,
  kSingleDacOutput,
  kTwoDacsMonoOutput,
  kTwoDacsStereoOutput,
  kStereoOn1Output,
  kSoundSourceOutput,
  kSoundBlasterOutput,
  kMonoCaptureOutput,
  kStereoCaptureOutput,
  kInterruptTail,
};

// One recipe entry: a stage, or a pair of which the first is taken in byte
// addressing and the second in word addressing.
struct RecipeEntry {
  Stage ByteForm;
  Stage WordForm;
};
constexpr RecipeEntry OneStage(Stage stage) { return {stage, stage}; }
constexpr RecipeEntry StagePair(Stage byte_form, Stage word_form) { return {byte_form, word_form}; }
inline constexpr RecipeEntry kRecipeEnd = OneStage(Stage::kEnd);

// A list of entries closed by kRecipeEnd.
using HandlerRecipe = const RecipeEntry*;

// The recipe of a RecipeNumber of the device table; an unknown number gives
// the empty recipe.
HandlerRecipe DeviceRecipe(uint16_t recipe_number);

// Recipes that hand the mixing result to the capture stages below.
extern const RecipeEntry MonoCaptureRecipe[];
extern const RecipeEntry StereoCaptureRecipe[];

using SampleInterruptHandler = pc::InterruptHandler;

// Composes the sample interrupt from a recipe for the addressing mode
// (WordAddressing 0 or 1). The empty recipe gives a handler that runs only
// InterruptTail (the clock and the sequencer go on, nothing is heard); a
// recipe that does not name prologue?, mixing, fifth voice, output, tail in
// that order, with matching forms, gives null.
SampleInterruptHandler BuildHandler(HandlerRecipe recipe, uint8_t word_addressing);

// The composed handler of the current start; the one StartPlayback installs.
inline SampleInterruptHandler SampleInterrupt = nullptr;

// The timer handler that was installed before playback. Writer: the start of
// playback (program thread, before the interrupt is installed); reader: the
// tail.
inline Shared<pc::InterruptHandler> SavedTimerVector = &pc::BiosTimerHandler;

// The last stage of every sample interrupt: one interrupt in ChainReload is
// passed on to SavedTimerVector (which acknowledges the interrupt controller
// itself) and does not count towards the sequencer tick; the others get the
// end of interrupt, and every SamplesPerTick-th of them a SequencerTick.
void InterruptTail();

// The virtual timer: runs `handler` `count` times on the calling thread,
// exactly as the machine's timer runs the installed vector, one call per
// output sample.
void RunVirtualTimer(SampleInterruptHandler handler, uint32_t count);

// As RunVirtualTimer, and appends what the capture stages wrote (one byte per
// channel per interrupt) to `bytes`.
void RunCaptured(SampleInterruptHandler handler, uint32_t count, std::vector<uint8_t>& bytes);

// Capture stages: the mixing result + 128 as 8-bit unsigned, into a ring of
// 65,536 bytes that RunCaptured drains. Writer and reader: the thread that
// runs the virtual timer.
inline uint8_t CaptureRing[65536];
inline uint16_t CaptureIndex = 0;  // wraps with the ring

struct MonoCaptureStage {
  static constexpr bool kStereo = false;
  static void Output(int8_t a) { CaptureRing[CaptureIndex++] = Unsigned(a); }
};
struct StereoCaptureStage {
  static constexpr bool kStereo = true;
  static void Output(int8_t a, int8_t b) {
    CaptureRing[CaptureIndex++] = Unsigned(a);
    CaptureRing[CaptureIndex++] = Unsigned(b);
  }
};

}  // namespace player
