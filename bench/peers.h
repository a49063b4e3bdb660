#pragma once
// The peers' renders of a module held in memory, at the benchmarks' output
// rate, mono, without interpolation; each repeats the song if theirs is
// shorter. Written with the C library only, so that a process made for one
// peer loads no more than that peer needs. Define VELMORA_WITH_XMP and/or
// VELMORA_WITH_OPENMPT before including.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "pc/timer.h"

#ifdef VELMORA_WITH_XMP
#include <xmp.h>
#endif
#ifdef VELMORA_WITH_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace peers {

constexpr int kOutputRate = pc::kTimerClockHz / 59;  // what the timer makes of 20,000 Hz
constexpr int kChunk = 4096;

// Keeps the compiler from dropping a render nobody reads.
inline void Keep(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

#ifdef VELMORA_WITH_XMP
inline bool RenderXmp(const uint8_t* bytes, size_t size, uint64_t samples) {
  xmp_context context = xmp_create_context();
  bool ok = xmp_load_module_from_memory(context, bytes, static_cast<long>(size)) == 0;
  if (ok) {
    ok = xmp_start_player(context, kOutputRate, XMP_FORMAT_8BIT | XMP_FORMAT_MONO) == 0;
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    int8_t buffer[kChunk];
    for (uint64_t done = 0; ok && done < samples; done += kChunk) {
      const int count = samples - done < kChunk ? static_cast<int>(samples - done) : kChunk;
      ok = xmp_play_buffer(context, buffer, count, 0) == 0;
      Keep(buffer);
    }
    xmp_end_player(context);
    xmp_release_module(context);
  }
  xmp_free_context(context);
  return ok;
}
#endif

#ifdef VELMORA_WITH_OPENMPT
inline bool RenderOpenmpt(const uint8_t* bytes, size_t size, uint64_t samples) {
  int error = 0;
  openmpt_module* module =
      openmpt_module_create_from_memory2(bytes, size, nullptr, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
  if (!module) return false;
  openmpt_module_set_repeat_count(module, -1);
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  int16_t buffer[kChunk];
  bool ok = true;
  for (uint64_t done = 0; ok && done < samples; done += kChunk) {
    const size_t count = samples - done < kChunk ? static_cast<size_t>(samples - done) : kChunk;
    ok = openmpt_module_read_mono(module, kOutputRate, count, buffer) == count;
    Keep(buffer);
  }
  openmpt_module_destroy(module);
  return ok;
}
#endif

// The floor: the output bytes copied once, from a 64 KiB block to another.
inline void CopyFloor(uint64_t samples) {
  static uint8_t from[65536], to[65536];
  for (uint64_t done = 0; done < samples; done += sizeof to) {
    const size_t count = samples - done < sizeof to ? static_cast<size_t>(samples - done) : sizeof to;
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
    Keep(to);
  }
}

}  // namespace peers
