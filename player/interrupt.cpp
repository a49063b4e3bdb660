/*
 * Turns a recipe of Stage ids into one pre-instantiated sample interrupt handler, and holds the
 * tail that every handler ends with. BuildHandler takes the byte or word forms with PickStages and
 * checks the order: optional prologue, mix, fifth voice, output, tail. It then finds the matching
 * mix form and output form and returns a ComposedInterrupt instantiation chosen at compile time.
 * InterruptTail shares Timing's countdowns and SavedTimerVector with the start of playback and
 * drives SequencerTick. RunVirtualTimer and RunCaptured call a handler directly, and RunCaptured
 * copies out what the capture stages wrote to CaptureRing.
 */
#include "player/interrupt.h"

#include <algorithm>
#include <array>

#include "pc/ports.h"
#include "player/mixer.h"
#include "player/sequencer.h"

namespace player {

namespace {

// True when the output type has a static Prologue(); for other types the prologue call is left out
// at compile time.
template <class Output>
concept HasPrologue = requires { Output::Prologue(); };

template <class Output, Layout kLayout, Addressing kMode>
void ComposedInterrupt() {
  if constexpr (HasPrologue<Output>) Output::Prologue();
  // out passes through the mix stage and then the fifth-voice stage before the output stage reads
  // A, and B in stereo.
  MixOutput out;
  MixStage<kLayout, kMode>(out);
  FifthVoiceStage<kLayout, kMode>(out);
  if constexpr (kLayout == Layout::kStereo) {
    Output::Output(out.A, out.B);
  } else {
    Output::Output(out.A);
  }
  // The tail runs last, so the chained clock and the sequencer tick come after the sample has been
  // sent.
  InterruptTail();
}

// The handler for the empty recipe: the clock chain and the sequencer go on, and no sample is
// mixed or sent.
void TailOnlyInterrupt() { InterruptTail(); }

// One output stage with its two composed handlers.
struct OutputForm {
  Stage Id;
  bool Stereo;
  bool Prologue;
  SampleInterruptHandler ByteForm;
  SampleInterruptHandler WordForm;
};

template <Stage kId, class Output>
struct Bind {};

template <Stage kId, class Output>
constexpr OutputForm FormOf(Bind<kId, Output>) {
  // The layout follows the stage's kStereo, and both addressing forms are instantiated for every
  // bound stage.
  constexpr Layout kLayout = Output::kStereo ? Layout::kStereo : Layout::kMono;
  return {kId, Output::kStereo, HasPrologue<Output>, &ComposedInterrupt<Output, kLayout, Addressing::kByte>,
          &ComposedInterrupt<Output, kLayout, Addressing::kWord>};
}

template <class... Binds>
constexpr auto FormsOf(Binds... binds) {
  return std::array<OutputForm, sizeof...(Binds)>{FormOf(binds)...};
}

// Every output stage a recipe can name.
constexpr auto kOutputForms = FormsOf(
    Bind<Stage::kSpeakerOutput, SpeakerStage>{}, Bind<Stage::kSingleDacOutput, SingleDacStage>{},
    Bind<Stage::kTwoDacsMonoOutput, TwoDacsMonoStage>{}, Bind<Stage::kTwoDacsStereoOutput, TwoDacsStereoStage>{},
    Bind<Stage::kStereoOn1Output, StereoOn1Stage>{}, Bind<Stage::kSoundSourceOutput, SoundSourceStage>{},
    Bind<Stage::kSoundBlasterOutput, SoundBlasterStage>{}, Bind<Stage::kMonoCaptureOutput, MonoCaptureStage>{},
    Bind<Stage::kStereoCaptureOutput, StereoCaptureStage>{});

// Pairs each mix stage with the only fifth-voice stage BuildHandler accepts after it, and records
// its layout and addressing.
struct MixForm {
  Stage Mix;
  Stage FifthVoice;
  bool Stereo;
  bool Word;
};
constexpr MixForm kMixForms[] = {
    {Stage::kMonoMixByte, Stage::kMonoFifthVoiceByte, false, false},
    {Stage::kMonoMixWord, Stage::kMonoFifthVoiceWord, false, true},
    {Stage::kStereoMixByte, Stage::kStereoFifthVoiceByte, true, false},
    {Stage::kStereoMixWord, Stage::kStereoFifthVoiceWord, true, true},
};

// Each pair names the byte stage first and the word stage second, as PickStages reads them.
constexpr RecipeEntry kMonoMix = StagePair(Stage::kMonoMixByte, Stage::kMonoMixWord);
constexpr RecipeEntry kMonoFifth = StagePair(Stage::kMonoFifthVoiceByte, Stage::kMonoFifthVoiceWord);
constexpr RecipeEntry kStereoMix = StagePair(Stage::kStereoMixByte, Stage::kStereoMixWord);
constexpr RecipeEntry kStereoFifth = StagePair(Stage::kStereoFifthVoiceByte, Stage::kStereoFifthVoiceWord);
constexpr RecipeEntry kTail = OneStage(Stage::kInterruptTail);

constexpr RecipeEntry kSpeakerRecipe[] = {kMonoMix, kMonoFifth, OneStage(Stage::kSpeakerOutput), kTail, kRecipeEnd};
constexpr RecipeEntry kSingleDacRecipe[] = {kMonoMix, kMonoFifth, OneStage(Stage::kSingleDacOutput), kTail,
                                            kRecipeEnd};
constexpr RecipeEntry kTwoDacsMonoRecipe[] = {kMonoMix, kMonoFifth, OneStage(Stage::kTwoDacsMonoOutput), kTail,
                                              kRecipeEnd};
constexpr RecipeEntry kTwoDacsStereoRecipe[] = {kStereoMix, kStereoFifth, OneStage(Stage::kTwoDacsStereoOutput),
                                                kTail, kRecipeEnd};
constexpr RecipeEntry kStereoOn1Recipe[] = {kStereoMix, kStereoFifth, OneStage(Stage::kStereoOn1Output), kTail,
                                            kRecipeEnd};
constexpr RecipeEntry kSoundSourceRecipe[] = {kMonoMix, kMonoFifth, OneStage(Stage::kSoundSourceOutput), kTail,
                                              kRecipeEnd};
// Only this recipe starts with a prologue, so BuildHandler expects five stages for it instead of
// four.
constexpr RecipeEntry kSoundBlasterRecipe[] = {OneStage(Stage::kSoundBlasterPrologue), kMonoMix, kMonoFifth,
                                               OneStage(Stage::kSoundBlasterOutput), kTail, kRecipeEnd};
constexpr RecipeEntry kEmptyRecipe[] = {kRecipeEnd};

// Indexed by RecipeNumber.
constexpr HandlerRecipe kDeviceRecipes[kRecipeCount] = {
    kSpeakerRecipe,     kSingleDacRecipe,    kTwoDacsMonoRecipe, kTwoDacsStereoRecipe,
    kStereoOn1Recipe,   kSoundSourceRecipe,  kSoundBlasterRecipe, kEmptyRecipe,
};

// No recipe has more entries; one without its end marker is refused.
constexpr int kMaxRecipeEntries = 8;

// The stages a recipe names for the addressing mode; false without an end.
bool PickStages(HandlerRecipe recipe, uint8_t word_addressing, std::vector<Stage>& stages) {
  // Reading stops at kEnd or after eight entries; a recipe holding only kRecipeEnd returns true
  // with no stages.
  for (int i = 0; i < kMaxRecipeEntries; ++i) {
    const Stage stage = word_addressing ? recipe[i].WordForm : recipe[i].ByteForm;
    if (stage == Stage::kEnd) return true;
    stages.push_back(stage);
  }
  return false;
}

}  // namespace

const RecipeEntry MonoCaptureRecipe[] = {kMonoMix, kMonoFifth, OneStage(Stage::kMonoCaptureOutput), kTail,
                                         kRecipeEnd};
const RecipeEntry StereoCaptureRecipe[] = {kStereoMix, kStereoFifth, OneStage(Stage::kStereoCaptureOutput), kTail,
                                           kRecipeEnd};

HandlerRecipe DeviceRecipe(uint16_t recipe_number) {
  // A number at or past kRecipeCount gives the empty recipe, so playback stays silent but the
  // clock and the sequencer keep running.
  return recipe_number < kRecipeCount ? kDeviceRecipes[recipe_number] : kEmptyRecipe;
}

SampleInterruptHandler BuildHandler(HandlerRecipe recipe, uint8_t word_addressing) {
  std::vector<Stage> stages;
  if (!PickStages(recipe, word_addressing, stages)) return nullptr;
  if (stages.empty()) return &TailOnlyInterrupt;
  const bool prologue = stages.front() == Stage::kSoundBlasterPrologue;
  // Four stages are required, or five when a prologue leads, and the last must be the tail.
  if (stages.size() != (prologue ? 5u : 4u) || stages.back() != Stage::kInterruptTail) return nullptr;
  // Positions shift by one when a prologue leads.
  const Stage mix = stages[prologue ? 1 : 0];
  const Stage fifth = stages[prologue ? 2 : 1];
  const Stage output = stages[prologue ? 3 : 2];
  const auto mix_form = std::find_if(std::begin(kMixForms), std::end(kMixForms),
                                     [&](const MixForm& form) { return form.Mix == mix; });
  const auto output_form = std::find_if(kOutputForms.begin(), kOutputForms.end(),
                                        [&](const OutputForm& form) { return form.Id == output; });
  if (mix_form == std::end(kMixForms) || output_form == kOutputForms.end()) return nullptr;
  // This refuses a fifth-voice stage that does not belong to the mix, a mix whose layout differs
  // from the output's, and a prologue present or missing against what the output type defines.
  if (mix_form->FifthVoice != fifth || mix_form->Stereo != output_form->Stereo) return nullptr;
  if (output_form->Prologue != prologue) return nullptr;
  // The addressing comes only from the mix pair, because output stage ids carry none.
  return mix_form->Word ? output_form->WordForm : output_form->ByteForm;
}

void InterruptTail() {
  // The countdown is decremented before the test, so with ChainReload 3 the pattern runs as two
  // end-of-interrupts, then one chained call, and repeats.
  if (--Timing.ChainCountdown == 0) {
    Timing.ChainCountdown = Timing.ChainReload;
    if (const pc::InterruptHandler clock = SavedTimerVector) {
      clock();  // it sends its own end of interrupt
    } else {
      pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);  // nothing was saved: a run without a start
    }
    return;
  }
  pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);
  // With SamplesPerTick 5, SequencerTick runs on every fifth interrupt that is not chained, after
  // the end of interrupt has been sent.
  if (--Timing.TickCountdown != 0) return;
  Timing.TickCountdown = Timing.SamplesPerTick;
  SequencerTick();
}

void RunVirtualTimer(SampleInterruptHandler handler, uint32_t count) {
  // The handler runs on this thread, and its tail still writes the end-of-interrupt port and may
  // call SavedTimerVector.
  for (uint32_t i = 0; i < count; ++i) handler();
}

void RunCaptured(SampleInterruptHandler handler, uint32_t count, std::vector<uint8_t>& bytes) {
  // A stereo interrupt writes two bytes; a run fills at most half the ring.
  constexpr uint32_t kChunk = sizeof(CaptureRing) / 4;
  while (count > 0) {
    const uint32_t run = std::min(count, kChunk);
    // Bytes are counted from CaptureIndex rather than from run, which covers one byte per
    // interrupt in mono and two in stereo. The uint16 subtraction handles the wrap: start 65530
    // and end 4 give 10 bytes written.
    const uint16_t start = CaptureIndex;
    RunVirtualTimer(handler, run);
    const uint16_t written = static_cast<uint16_t>(CaptureIndex - start);
    // The uint16 index wraps reads past the ring's end back to its start.
    for (uint16_t i = 0; i < written; ++i) bytes.push_back(CaptureRing[static_cast<uint16_t>(start + i)]);
    count -= run;
  }
}

}  // namespace player
