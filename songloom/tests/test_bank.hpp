/*
 * Answers name lookups by searching vectors that a test fills directly, and supplies a tempo, a
 * note builder and a tone to fill them with. The lookups share one search, so they agree on
 * duplicates and on unknown names.
 */
#pragma once

// A sound bank over plain lists, for tests that build their documents in code.

#include "songloom/track/player/sound_bank.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::testing {

// The returned pointers lead into the public vectors, so a list must not grow or be destroyed
// while a pointer from it is in use.
class ListBank final : public track::player::SoundBank {
 public:
  std::vector<std::pair<std::string, song::Sound>> sounds;
  std::vector<std::pair<std::string, Layer>> layers;
  std::vector<std::pair<std::string, std::vector<song::Note>>> motifs;
  std::vector<std::pair<std::string, std::vector<song::WavePoint>>> waves;
  std::vector<std::pair<std::string, song::Tuning>> tunings;
  std::vector<std::pair<std::string, track::multisong::ReverbPreset>> reverbs;

  const song::Sound* sound(std::string_view name) const override { return find(sounds, name); }
  const Layer* layer(std::string_view name) const override { return find(layers, name); }
  const std::vector<song::Note>* motif(std::string_view name) const override { return find(motifs, name); }
  const std::vector<song::WavePoint>* wave(std::string_view name) const override { return find(waves, name); }
  const song::Tuning* tuning(std::string_view name) const override { return find(tunings, name); }
  const track::multisong::ReverbPreset* reverb_preset(std::string_view name) const override {
    return find(reverbs, name);
  }

 private:
  template <class T>
  static const T* find(const std::vector<std::pair<std::string, T>>& list, std::string_view name) {
    for (const auto& [key, value] : list) {
      // The first match wins, and an unknown name ends in null. The binding is a reference, so the
      // address is that of the stored element and not of a copy.
      if (key == name) return &value;
    }
    return nullptr;
  }
};

// Two beats per second over a long song.
inline const song::Tempo steady{120.0f, 1.0f, 64.0f};

// A note held for `beats` beats.
inline song::Note note(std::string sound, float start, float beats, float pitch = 0.0f) {
  song::Note n;
  n.sound = std::move(sound);
  n.start = start;
  n.pitch = pitch;
  // The length goes into the segment's second value: note("kick", 2, 0.5) starts at beat 2 and is
  // held for half a beat.
  n.last_segment = {0.0f, beats, song::Curve::ease()};
  return n;
}

// A single sine at half volume.
inline song::Sound plain_tone() {
  song::Sound sound;
  sound.harmonics = {{"sine", 1.0f, 1.0f, 0.0f}};
  sound.volume = 0.5f;
  return sound;
}

}  // namespace songloom::testing
