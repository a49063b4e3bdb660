// One peer's whole render in a process of its own, for the whole-process and
// callgrind figures (modrender is ours):
//   peer_xmp MODULE SAMPLES, peer_openmpt MODULE SAMPLES, peer_copy MODULE SAMPLES
// Built once per peer with VELMORA_PEER_XMP, VELMORA_PEER_OPENMPT or
// VELMORA_PEER_COPY, so each process loads only its own library.
#include <stdio.h>
#include <stdlib.h>

#if defined(VELMORA_PEER_XMP)
#define VELMORA_WITH_XMP
#elif defined(VELMORA_PEER_OPENMPT)
#define VELMORA_WITH_OPENMPT
#endif
#include "bench/peers.h"

namespace {

// The whole file, or null.
uint8_t* ReadModule(const char* path, size_t& size) {
  FILE* file = fopen(path, "rb");
  if (!file) return nullptr;
  uint8_t* bytes = nullptr;
  size = 0;
  for (size_t room = 0;;) {
    if (size == room) {
      room = room ? 2 * room : 65536;
      auto* grown = static_cast<uint8_t*>(realloc(bytes, room));
      if (!grown) {
        free(bytes);
        fclose(file);
        return nullptr;
      }
      bytes = grown;
    }
    const size_t got = fread(bytes + size, 1, room - size, file);
    if (got == 0) break;
    size += got;
  }
  fclose(file);
  return bytes;
}

bool Render(const uint8_t* bytes, size_t size, uint64_t samples) {
#if defined(VELMORA_PEER_XMP)
  return peers::RenderXmp(bytes, size, samples);
#elif defined(VELMORA_PEER_OPENMPT)
  return peers::RenderOpenmpt(bytes, size, samples);
#else
  (void)bytes, (void)size;
  peers::CopyFloor(samples);
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t samples = argc == 3 ? strtoull(argv[2], nullptr, 10) : 0;
  if (samples == 0) {
    fprintf(stderr, "usage: %s MODULE SAMPLES\n", argv[0]);
    return 2;
  }
  size_t size = 0;
  uint8_t* bytes = ReadModule(argv[1], size);
  if (!bytes) {
    fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  const bool ok = Render(bytes, size, samples);
  free(bytes);
  return ok ? 0 : 1;
}
