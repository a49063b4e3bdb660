#pragma once
// Rendering on the virtual timer in stretches: the interrupts between two
// events (a sequencer tick, a forwarded clock tick, a loop or sample end, a
// sound on the fifth voice) only mix, so they are mixed in one tight loop
// with the voices held in registers. The bytes are the same as running the
// composed capture interrupt once per sample.
#include <cstdint>
#include <span>

namespace player {

// Runs as many interrupts of the capture recipe (mono, or stereo with A then
// B) for the addressing mode as `out` has room for, and writes what they
// output to its start, exactly as RunCaptured with the composed capture
// handler would. Returns after an interrupt that ran a sequencer tick, so the
// caller sees each row as it is read; the result is the number of interrupts
// run.
uint32_t RenderCaptured(bool stereo, uint8_t word_addressing, std::span<uint8_t> out);

}  // namespace player
