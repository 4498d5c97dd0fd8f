#pragma once

// Plays a song program interactively: a song renders in full before it starts, then the audio
// thread sums its buffers while the game thread steers through the mix's shared controls.

#include <songloom/system.hpp>
#include <songloom/track/graph.hpp>
#include <songloom/track/mixer.hpp>
#include <songloom/track/player/song_player.hpp>

#include <audioout/player.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace songloom::track::player {

// The song being played.
struct Playback {
  std::shared_ptr<const MusicDocument> document;
  std::optional<std::filesystem::path> origin;
  std::string song;
  std::map<std::string, std::uint32_t> plays;
  std::vector<bool> fired;  // one per jump-at of the song
  // The mix frame at which the song ends; absent while the song loops onto itself. Kept as a
  // whole frame so that reaching the end is an exact comparison.
  std::optional<std::uint64_t> song_end;
  std::uint32_t rng = 0x2545F491u;
};

// The runtime values win over the song's defaults; runtime names without default are added.
Parameters effective_params(const Parameters& song_defaults, const Parameters& runtime);

class SongPlayer {
 public:
  SongPlayer() = default;
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;
  ~SongPlayer() { stop(); }

  std::expected<void, PlayerError> play(const system::SoundSystem& sound, graph::SongProgram program) {
    return play_at(sound, std::move(program), 0.0f);
  }
  // Blocks while the entry song renders; the song playing before goes on until the new one is
  // ready, and keeps playing when the new one fails to render.
  std::expected<void, PlayerError> play_at(const system::SoundSystem& sound, graph::SongProgram program,
                                           float start_beat);
  std::expected<void, PlayerError> enter_song(const system::SoundSystem& sound, const std::string& song_name,
                                              float start_beat, std::optional<float> tempo_override);

  void stop();
  void pause();
  void resume();
  bool is_paused() const;
  bool is_playing() const;
  std::expected<void, audioout::SeekError> seek(audioout::Duration position);
  void set_speed(float factor);

  // The mix position minus the output's latency, never below 0.
  audioout::Duration position() const;
  std::optional<float> current_song_beat() const;
  std::optional<std::string> current_subtitle() const;
  std::vector<Levels> layer_levels() const;
  Levels master_levels() const;

  void set_layer_volume(std::size_t layer, float gain);
  void set_master_volume(float gain);
  float master_volume() const { return master_volume_; }
  bool apply_snapshot(std::string_view name);

  // Renders a motif and mixes it in at once (quantize 0), at the next beat (1) or at the next bar.
  std::expected<void, PlayerError> play_stinger(const SoundBank& bank, const std::string& motif,
                                                const std::string& sound, std::uint8_t quantize,
                                                const std::optional<std::filesystem::path>& origin) {
    return play_stinger_transposed(bank, motif, sound, quantize, origin, 0.0f);
  }
  std::expected<void, PlayerError> play_stinger_transposed(const SoundBank& bank, const std::string& motif,
                                                           const std::string& sound, std::uint8_t quantize,
                                                           const std::optional<std::filesystem::path>& origin,
                                                           float transpose);

  const std::optional<Playback>& playback() const { return playback_; }
  const song::Tempo& tempo() const { return tempo_; }
  float beats_per_bar() const { return beats_per_bar_; }
  const std::shared_ptr<SharedMix>& shared() const { return shared_; }

  // Written by the game and by snapshots; kept across songs.
  Parameters params;
  // When set, song starts skip muted layers and, with any solo layer, every other one.
  bool respect_mute_solo = false;

 private:
  float beat_at_seconds(double seconds) const;

  std::optional<audioout::Player> player_;
  std::shared_ptr<SharedMix> shared_;
  std::vector<std::optional<std::size_t>> layer_map_;
  std::vector<std::optional<VolumeBinding>> volume_bindings_;
  std::optional<TempoParam> tempo_param_;
  Parameters song_params_;
  std::optional<Playback> playback_;
  std::vector<song::Subtitle> subtitles_;
  std::optional<StingerSender> stinger_tx_;
  std::optional<FollowerSender> follower_tx_;
  std::shared_ptr<Graveyard> graveyard_ = std::make_shared<Graveyard>();
  audioout::Duration output_latency_{};
  std::optional<float> tempo_override_;
  float master_volume_ = 1.0f;
  song::Tempo tempo_{120.0f, 1.0f, 0x1p-23f};
  float beats_per_bar_ = 4.0f;
};

}  // namespace songloom::track::player
