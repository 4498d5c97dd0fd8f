/*
 * Builds ready-made sounds from weighted harmonics and maps voice parameters to and from their
 * written names. Harmonics and LFO shapes refer to waves by name, so rename_references has to
 * visit both when names change. default_instrument supplies a plain one-harmonic sound for the
 * standard wave names.
 */
#include "songloom/song/sound.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace songloom::song {

namespace {

// Searched in both directions, by value and by name, so values and names must each stay unique
// here.
constexpr std::array<std::pair<VoiceParam, std::string_view>, 4> voice_param_names{{
    {VoiceParam::FormantShift, "formant-shift"},
    {VoiceParam::Tilt, "tilt"},
    {VoiceParam::Breathiness, "breathiness"},
    {VoiceParam::Vibrato, "vibrato"},
}};

// Sets only these three fields; the rest keep the defaults of Sound.
Sound preset(std::vector<Harmonic> harmonics, float distortion, float volume) {
  Sound sound;
  sound.harmonics = std::move(harmonics);
  sound.distortion = distortion;
  sound.volume = volume;
  return sound;
}

Harmonic harmonic(std::string_view wave, float multiplier, float weight) {
  return Harmonic{std::string(wave), multiplier, weight, 0.0f};
}

}  // namespace

SampleZone SampleZone::full_range(std::string path) {
  return SampleZone{std::move(path), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
}

// Checks the signs as well as the infinities, so a zone with both ends at the same infinity does
// not count. A zone made by full_range does.
bool SampleZone::covers_all() const { return std::isinf(low) && low < 0.0f && std::isinf(high) && high > 0.0f; }

std::string_view voice_param_name(VoiceParam param) {
  for (const auto& [value, name] : voice_param_names) {
    if (value == param) {
      return name;
    }
  }
  // Reached only for a value that the table does not list; a new parameter without an entry would
  // be written under this name.
  return "formant-shift";
}

std::optional<VoiceParam> voice_param_named(std::string_view name) {
  for (const auto& [value, known] : voice_param_names) {
    if (known == name) {
      return value;
    }
  }
  return std::nullopt;
}

Sound Sound::bass() {
  return preset({harmonic("sine", 1.0f, 0.5f), harmonic("triangle", 1.0f, 0.3f), harmonic("triangle", 0.5f, 0.2f)},
                0.0f, 0.06f);
}

Sound Sound::bass_dirty() {
  return preset({harmonic("sine", 1.0f, 0.4f), harmonic("triangle", 1.0f, 0.2f), harmonic("soft_square", 1.0f, 0.1f),
                 harmonic("triangle", 0.5f, 0.3f)},
                2.0f, 0.05f);
}

Sound Sound::guitar() {
  return preset({harmonic("sine", 1.0f, 0.3f), harmonic("triangle", 1.0f, 0.3f), harmonic("soft_square", 1.0f, 0.2f),
                 harmonic("sine", 2.0f, 0.15f), harmonic("sine", 1.5f, 0.1f)},
                3.0f, 0.05f);
}

Sound Sound::chiptune() {
  return preset({harmonic("triangle", 1.0f, 0.6f), harmonic("soft_square", 1.0f, 0.2f), harmonic("sine", 2.0f, 0.1f),
                 harmonic("triangle", 0.5f, 0.1f)},
                0.0f, 0.05f);
}

// Looks up each name once, so renames do not chain: with a to b and b to c, a harmonic on "a" ends
// on "b". Names not in the map stay as they are.
void Sound::rename_references(const std::unordered_map<std::string, std::string>& renames) {
  for (Harmonic& h : harmonics) {
    if (const auto found = renames.find(h.wave); found != renames.end()) {
      h.wave = found->second;
    }
  }
  // The LFO shapes name waves too; left alone they would point at the importer's waves.
  for (Modulation* lfo : {&vibrato, &tremolo}) {
    if (const auto found = renames.find(lfo->shape); found != renames.end()) {
      lfo->shape = found->second;
    }
  }
}

std::optional<Sound> default_instrument(std::string_view name) {
  // The match is exact and case-sensitive, on the same six names that standard_waveform accepts;
  // other names give nullopt.
  for (std::string_view standard : {"sine", "triangle", "saw", "hill", "hard_square", "soft_square"}) {
    if (name == standard) {
      Sound sound;
      sound.harmonics.push_back(harmonic(name, 1.0f, 1.0f));
      sound.attack = EnvelopeStage{0.004f, Curve::linear()};
      sound.decay = EnvelopeStage{0.04f, Curve::ease()};
      sound.sustain = 1.0f;
      sound.volume = 0.4f;
      return sound;
    }
  }
  return std::nullopt;
}

}  // namespace songloom::song
