#pragma once

// A sound bank over plain lists, for tests that build their documents in code.

#include <songloom/track/player.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::testing {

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
      if (key == name) return &value;
    }
    return nullptr;
  }
};

}  // namespace songloom::testing
