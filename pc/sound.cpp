/*
 * Steps the machine's timer through runs of timer clocks. It delivers a timer interrupt every
 * divisor clocks and, while a device is listened to, collects one audio frame per interrupt.
 * Listen and StopListening swap the shared connection with interrupts disabled. RunMachineTimer
 * either holds the interrupt flag and runs the interrupts, or, when it cannot get the flag, only
 * advances time and repeats the last frame. On the virtual clock, OnVirtualTime drives it in
 * chunks and hands the frames to the sink.
 */
#include "pc/sound.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/timer.h"

namespace pc {
namespace {

constexpr uint8_t kSilence = 128;
// Virtual time runs in chunks of at most 65536 clocks, which bounds each batch of frames passed to
// the sink.
constexpr uint64_t kVirtualChunkClocks = 1 << 16;

using Collect = AudioFrame (*)(uint64_t start, uint32_t clocks);

// Set by the program with interrupts disabled; read by the timer's thread
// while it holds the interrupt flag.
struct Connection {
  Listening listening;
  Collect collect = nullptr;
  SoundSource* first = nullptr;
  SoundSource* second = nullptr;
};
Connection connection;
SoundSink* sink = nullptr;

// The timer's own thread state.
uint64_t now_clock = 0;
uint64_t next_interrupt = 0;
AudioFrame held{kSilence, kSilence};
bool held_listening = false;
std::vector<AudioFrame> virtual_frames;

uint8_t Left(SoundSource* source) { return source ? source->Level().left : kSilence; }

AudioFrame Speaker(uint64_t start, uint32_t clocks) {
  uint8_t level = SpeakerLevel(start, clocks);
  return {level, level};
}
AudioFrame Mono(uint64_t, uint32_t) {
  uint8_t level = Left(connection.first);
  return {level, level};
}
AudioFrame Stereo(uint64_t, uint32_t) {
  return connection.first ? connection.first->Level() : AudioFrame{kSilence, kSilence};
}
AudioFrame Pair(uint64_t, uint32_t) { return {Left(connection.first), Left(connection.second)}; }

Collect CollectFor(ListenKind kind) {
  switch (kind) {
    case ListenKind::kSpeaker: return &Speaker;
    case ListenKind::kMono: return &Mono;
    case ListenKind::kStereo: return &Stereo;
    case ListenKind::kPair: return &Pair;
    case ListenKind::kNone: break;
  }
  return nullptr;
}

void Deliver(uint64_t at) {
  SetTimerNow(at);
  // With bit 0 of the mask set, or the previous tick still in service, this tick is skipped,
  // although the timer's time has already been set.
  if ((InterruptMask() & 1) || TimerInService()) return;
  InterruptHandler handler = GetInterruptVector(kTimerVector);
  if (!handler) return;
  MarkTimerInService();
  handler();
}

// With the interrupt flag held: the interrupts of the span, one frame each.
void RunHeld(uint64_t end, std::vector<AudioFrame>& frames) {
  for (;;) {
    // A reload taken since the last tick restarts the count from now: at clock 1000 with divisor
    // 500, the next tick falls at 1500.
    if (TakeTimerReload()) next_interrupt = now_clock + TimerDivisor();
    if (next_interrupt > end) break;
    now_clock = next_interrupt;
    uint32_t divisor = TimerDivisor();
    next_interrupt += divisor;
    Deliver(now_clock);
    // held keeps the latest frame so that a blocked run can repeat it.
    if (connection.collect) frames.push_back(held = connection.collect(now_clock, divisor));
  }
  now_clock = end;
  // Records whether this run had a collector; blocked runs read this flag instead of the
  // connection.
  held_listening = connection.collect != nullptr;
}

// The program has interrupts disabled: time goes on, the last frame holds.
void RunBlocked(uint64_t end, std::vector<AudioFrame>& frames) {
  // The divisor is read once here, and pending reloads are left for the next held run.
  uint32_t divisor = TimerDivisor();
  while (next_interrupt <= end) {
    now_clock = next_interrupt;
    next_interrupt += divisor;
    if (held_listening) frames.push_back(held);
  }
  now_clock = end;
}

void OnVirtualTime(uint64_t, uint64_t to_us) {
  // target is the timer clock that matches to_us, rounded down; if the timer is already past it,
  // nothing runs.
  uint64_t target = to_us * kTimerClockHz / 1'000'000;
  while (now_clock < target) {
    uint64_t step = std::min(target - now_clock, kVirtualChunkClocks);
    virtual_frames.clear();
    RunMachineTimer(step, virtual_frames);
    if (sink && !virtual_frames.empty()) sink->Frames(virtual_frames.data(), virtual_frames.size());
  }
}

}  // namespace

int ListeningChannels(ListenKind kind) {
  return kind == ListenKind::kStereo || kind == ListenKind::kPair ? 2 : kind == ListenKind::kNone ? 0 : 1;
}

void SetSoundSink(SoundSink* s) { sink = s; }

void Listen(const Listening& listening) {
  // The previous stream is ended first, so the sink sees End before the next Begin.
  StopListening();
  DisableInterrupts();
  connection = {listening, CollectFor(listening.kind), SoundSourceAt(listening.port),
                SoundSourceAt(listening.second_port)};
  EnableInterrupts();
  if (sink && connection.collect) sink->Begin(TimerRateHz(), ListeningChannels(listening.kind));
}

void StopListening() {
  DisableInterrupts();
  bool was_listening = connection.collect != nullptr;
  connection = {};
  EnableInterrupts();
  if (sink && was_listening) sink->End();
}

Listening CurrentListening() { return connection.listening; }

uint32_t RunMachineTimer(uint64_t clocks, std::vector<AudioFrame>& frames) {
  uint64_t end = now_clock + clocks;
  if (!TryHoldInterruptFlag()) {
    RunBlocked(end, frames);
    // Whether blocked or held, the rate reported depends only on held_listening.
    return held_listening ? TimerRateHz() : 0;
  }
  RunHeld(end, frames);
  ReleaseInterruptFlag();
  return held_listening ? TimerRateHz() : 0;
}

uint64_t MachineTimerClock() { return now_clock; }

void ResetMachineTimer() {
  now_clock = 0;
  next_interrupt = 0;
  held = {kSilence, kSilence};
  held_listening = false;
  connection = {};
  SetVirtualTimeListener(&OnVirtualTime);
}

}  // namespace pc
