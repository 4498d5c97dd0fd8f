#pragma once

// An instrument of a song document: the body of a "## <name>" item of the "Sounds" block.

#include "songloom/song.hpp"
#include "songloom/track/format.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace songloom::song {

// Offsets stepped through in order at a rate in steps per second; no offsets means none.
using Arpeggio = track::format::Arpeggio;

// One stage of an envelope; a time of 0 means the stage is absent.
struct EnvelopeStage {
  float time = 0.0f;  // seconds
  Curve curve;

  bool operator==(const EnvelopeStage&) const = default;
};

// Vibrato or tremolo. A depth of 0 means off.
struct Modulation {
  std::string shape;   // a standard wave name; empty means "sine"
  float rate = 0.0f;   // cycles per second
  float depth = 0.0f;  // semitones for vibrato, a level fraction for tremolo

  bool operator==(const Modulation&) const = default;
};

struct Harmonic {
  std::string wave;  // a standard wave name or the name of a "Waves" item
  float multiplier = 1.0f;
  float weight = 0.0f;
  float duty = 0.0f;  // 0: no pulse duty, else a pulse width in 0..1

  bool operator==(const Harmonic&) const = default;
};

// A sample file for the pitches from `low` to `high`, both inclusive.
struct SampleZone {
  std::string path;
  float low = -std::numeric_limits<float>::infinity();
  float high = std::numeric_limits<float>::infinity();

  static SampleZone full_range(std::string path);
  bool covers_all() const;

  bool operator==(const SampleZone&) const = default;
};

enum class VoiceParam : std::uint8_t { FormantShift = 0, Tilt = 1, Breathiness = 2, Vibrato = 3 };

// "formant-shift", "tilt", "breathiness", "vibrato".
std::string_view voice_param_name(VoiceParam param);
std::optional<VoiceParam> voice_param_named(std::string_view name);

struct VoiceOverride {
  float value = 0.0f;
  VoiceParam param = VoiceParam::FormantShift;

  bool operator==(const VoiceOverride&) const = default;
};

struct Sound {
  std::vector<Harmonic> harmonics;
  std::vector<SampleZone> samples;
  std::string voice;  // a sung or spoken voice preset; empty means none
  std::vector<VoiceOverride> voice_overrides;
  std::uint64_t ensemble = 0;  // singers of the voice preset
  Arpeggio arpeggio;
  float distortion = 0.0f;
  float detune = 0.0f;      // semitones of random pitch variation per play
  float vol_jitter = 0.0f;  // random volume variation per play
  std::uint32_t steps = 0;  // phase quantisation steps per period; 0 means none
  EnvelopeStage attack;
  EnvelopeStage decay;
  EnvelopeStage release;
  float sustain = 1.0f;
  float noise = 0.0f;
  Modulation vibrato;
  Modulation tremolo;
  float slide_amount = 0.0f;       // semitones at the note start, sliding to 0
  float slide_time = 0.0f;         // seconds; 0 means no slide
  float filter_cutoff = 0.0f;      // hertz; 0 means no filter
  float filter_env_amount = 0.0f;  // hertz added at the start of the filter envelope
  EnvelopeStage filter_envelope;
  float duty_sweep = 0.0f;
  float volume = 1.0f;

  static Sound bass();
  static Sound bass_dirty();
  static Sound guitar();
  static Sound chiptune();

  // Maps the wave names of the harmonics and LFO shapes through the renames of an import.
  void rename_references(const std::unordered_map<std::string, std::string>& renames);

  bool operator==(const Sound&) const = default;
};

// The instrument of a note whose sound the document does not define, when the name is one of the
// six standard waves: that wave alone with a short linear attack.
std::optional<Sound> default_instrument(std::string_view name);

}  // namespace songloom::song
