#pragma once

// One layer of a song rendered to interleaved stereo at 44,100 frames per second, frame 0 being
// beat 0 of the song. Effects, volume, mute and solo are applied elsewhere.

#include "songloom/song_item.hpp"
#include "songloom/track/player/samples.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace songloom::track::player {

// No layer renders past this frame (10 minutes): a note of absurd length, or one placed at an
// absurd beat, would otherwise grow the buffer without bound. Frames beyond it are cut, as a
// looping layer cuts at its loop.
inline constexpr std::uint64_t max_render_frames = 26'460'000;

// The frame of a beat: its seconds times 44,100, saturated (negative and not-a-number give 0).
std::uint64_t frame_at(const song::Tempo& tempo, float beat);

struct LayerRender {
  std::vector<float> buffer;
  std::vector<std::size_t> voice_notes;
  SampleCache sample_cache;
  std::unordered_map<std::string, std::shared_ptr<const std::vector<std::vector<float>>>> table_cache;
  std::size_t cursor = 0;
  bool voice_check_done = false;

  // Renders every note from `cursor` on; true once the layer is complete.
  std::expected<bool, PlayerError> step(const Layer& layer, const SoundBank& bank,
                                        const std::optional<std::filesystem::path>& base, const song::Tempo& tempo);
};

// The tempo must be clamped as the player builds it: bpm at least 1, ratio at least 0.001, span
// at least 2^-23.
std::expected<std::vector<float>, PlayerError> render_layer(const Layer& layer, const SoundBank& bank,
                                                            const std::optional<std::filesystem::path>& base,
                                                            const song::Tempo& tempo);

}  // namespace songloom::track::player
