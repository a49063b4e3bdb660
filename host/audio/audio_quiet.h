#pragma once
// What the audio libraries say stays off the user's terminal; what matters
// of it (no sound device, so silence) the program says itself, once.
#include <string>

namespace host {

// Hands ALSA's error reports (the "cannot find card" lines of a machine
// without a sound card) to a handler that drops them. Call before SDL's
// audio starts; harmless without ALSA.
void QuietAudioLibraries();

// Keeps the SDL audio driver that StartAudio ended with ("" for none).
void NoteAudioDriver(const char* driver);

// Keeps that an underrun made the device buffer grow from `from_ms` (the
// first growth's) to `to_ms`; (0, 0) forgets it.
void NoteAudioGrowth(int from_ms, int to_ms);

// One line for the user, or "": that the user chose no sound, or that there
// was no sound device and the music was silent; with `verbose`, also which
// driver played it and how its buffer grew after underruns.
std::string AudioNote(bool verbose, bool sound_chosen);

}  // namespace host
