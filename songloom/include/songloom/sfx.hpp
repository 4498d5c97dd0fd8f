#pragma once

// Ready-made one-shot voices for event sounds, built from a few numbers instead of a song
// document: sine tones with a linear slide, noise bursts and rows of short sine notes.

#include "songloom/song/sound.hpp"
#include "songloom/synth.hpp"

#include <utility>
#include <vector>

namespace songloom::sfx {

struct Tone {
  // A sine tone whose frequency moves linearly by `slide` Hz per second over the note. The
  // decay factor is per sample: for 0 ≤ decay < 1 the tone fades (ease curve) to silence over
  // the time in which decayⁿ falls by 60 dB, at most the whole tone; otherwise it keeps its
  // level. The peak amplitude is `volume`.
  static synth::Voice make(synth::Duration duration, float frequency, float slide, float volume, float decay);
};

struct Noise {
  // White noise with the same volume and decay rules as `Tone`.
  static synth::Voice make(synth::Duration duration, float volume, float decay);
};

struct Sequence {
  // Short sine notes of (frequency Hz, duration seconds), one after another without gap, as
  // one mono buffer at 44,100 Hz. Durations must be finite and not negative.
  static std::vector<float> make(const std::vector<std::pair<float, float>>& steps);
};

// One 256-point table per harmonic for the standard wave shapes; an empty (silent) table for
// any other wave name.
std::vector<std::vector<float>> resolve_tables(const std::vector<song::Harmonic>& harmonics);

// A position as a pan value in -1..1.
float stereo_pan(float x, float half_width);

}  // namespace songloom::sfx
