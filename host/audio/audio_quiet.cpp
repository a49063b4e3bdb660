#include "host/audio/audio_quiet.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace host {
namespace {

// ALSA's error handler: file, line, function, error number, printf format.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The name points into SDL's own static driver table.
std::atomic<const char*> audio_driver{nullptr};
std::atomic<int> grown_from_ms{0};
std::atomic<int> grown_to_ms{0};
std::atomic<int> growths{0};

}  // namespace

void QuietAudioLibraries() {
  // SDL loads libasound itself when it tries ALSA; this opens the same
  // library first, so the handler is in place before the first report. The
  // handle stays open for the process's life, and the handler with it.
  static void* const alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  auto set_handler = reinterpret_cast<SetAlsaErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(&DropAlsaError);
}

void NoteAudioDriver(const char* driver) { audio_driver = driver ? driver : ""; }

void NoteAudioGrowth(int from_ms, int to_ms) {
  if (from_ms == 0) {
    growths = 0;
    grown_from_ms = 0;
    grown_to_ms = 0;
    return;
  }
  if (growths++ == 0) grown_from_ms = from_ms;
  grown_to_ms = to_ms;
}

std::string AudioNote(bool verbose, bool sound_chosen) {
  const char* driver = audio_driver.load();
  if (!driver) return "";
  if (!sound_chosen) return "velmora: no sound was chosen in the device menu, so the music was off\n";
  if (*driver == '\0' || std::strcmp(driver, "dummy") == 0) {
    return "velmora: no sound device could be opened, so the music was silent\n";
  }
  if (!verbose) return "";
  std::string note = std::string("velmora: sound went out through SDL's ") + driver + " driver\n";
  if (growths > 0) {
    note += "velmora: the sound device ran dry, so its buffer grew from " + std::to_string(grown_from_ms.load()) +
            " ms to " + std::to_string(grown_to_ms.load()) + " ms\n";
  }
  return note;
}

}  // namespace host
