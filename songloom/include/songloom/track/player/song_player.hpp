#pragma once

// Plays a song program interactively: a song renders in full before it starts, then the audio
// thread sums its buffers while the game thread steers through the mix's shared controls.

#include "songloom/mixer.hpp"
#include "songloom/system.hpp"
#include "songloom/track/graph.hpp"
#include "songloom/track/player/song_layers.hpp"

#include "audioout/player.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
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

  // Whether a jump condition holds; a "random" source draws the next number of `rng`.
  bool test_condition(const JumpCondition& condition, std::uint32_t plays, const Parameters& runtime,
                      const Parameters& song_defaults);
};

// The next number in [0, 1] of a xorshift generator, advancing its state.
float next_random(std::uint32_t& state);

// Everything a song's render depends on within one document.
struct RenderKey {
  std::string song;
  Parameters params;
  song::Tempo tempo;
  bool respect_mute_solo = false;
  bool operator==(const RenderKey&) const = default;
};

// A follower song rendering on a thread of its own. Dropping it cancels what has not started yet
// and joins the thread, so no render outlives its player.
class SongPreparation {
 public:
  using Result = std::expected<SharedLayers, PlayerError>;

  // Renders the song of the document on a new thread.
  SongPreparation(std::shared_ptr<const MusicDocument> document, std::string target,
                  std::optional<std::filesystem::path> origin, bool respect_mute_solo,
                  std::optional<float> tempo_override, Parameters params);
  // Already done: a render taken from the cache.
  explicit SongPreparation(SharedLayers layers);
  SongPreparation(const SongPreparation&) = delete;
  SongPreparation& operator=(const SongPreparation&) = delete;
  ~SongPreparation();

  // Asks the thread to give up; a render under way still finishes.
  void cancel();
  bool finished() const;
  // Absent while the render runs; then the result, or an absent result when the thread ended
  // without one. With `wait` it blocks until the thread is done.
  std::optional<std::optional<Result>> receive(bool wait);

 private:
  struct State;
  void start(std::shared_ptr<const MusicDocument> document, std::string target,
             std::optional<std::filesystem::path> origin, bool respect_mute_solo, std::optional<float> tempo_override,
             Parameters params);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

// The follower song of the one playing.
struct Preparing {
  std::string target;
  std::optional<JumpTransition> transition;
  std::unique_ptr<SongPreparation> preparation;
  std::optional<float> tempo_override;
  float start_beat = 0.0f;
  // What the render is cached under once it arrives; absent when the target does not resolve.
  std::optional<RenderKey> key;
};
struct Ready {
  std::string target;
  std::shared_ptr<SharedMix> shared;
  std::vector<std::optional<std::size_t>> layer_map;
  StingerSender stinger_tx;
  FollowerSender follower_tx;
  std::optional<JumpTransition> transition;
  std::optional<float> tempo_override;
  std::optional<std::uint64_t> song_end;  // in the follower's own frames; absent when it loops onto itself
};
struct Deferred {
  std::string target;
  std::optional<JumpTransition> transition;
  std::optional<float> tempo_override;
  float start_beat = 0.0f;
};
struct NoFollower {};
using NextSong = std::variant<Preparing, Ready, Deferred, NoFollower>;

// The runtime values win over the song's defaults; runtime names without default are added.
Parameters effective_params(const Parameters& song_defaults, const Parameters& runtime);

class SongPlayer {
 public:
  SongPlayer() = default;
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;
  ~SongPlayer();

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
  const std::optional<NextSong>& next_song() const { return next_song_; }
  // How many song renders the player has started; a song played again from the cache adds none.
  std::uint64_t renders() const { return renders_; }

  // Once per frame: parameter-bound volumes and tempo, jumps at beats, and the follower song
  // chosen, prepared and handed over at the end of the current one. May block while a song
  // starts, and at a song's end while its follower still renders.
  std::expected<void, PlayerError> update(const system::SoundSystem& sound);
  // Takes a jump of the current song at once, without testing its condition.
  std::expected<void, PlayerError> trigger_jump(const system::SoundSystem& sound, std::size_t index);
  // Mixes the transition's motif into the playing song at once.
  std::expected<void, PlayerError> fire_transition(const JumpTransition& transition);

  // Written by the game and by snapshots; kept across songs.
  Parameters params;
  // When set, song starts skip muted layers and, with any solo layer, every other one.
  bool respect_mute_solo = false;

 private:
  float beat_at_seconds(double seconds) const;
  std::optional<float> start_tempo(const Jump& jump) const;
  void choose_follower();
  void prepare_next_song(std::string target, std::optional<JumpTransition> transition,
                         std::optional<float> tempo_override, float start_beat);
  std::optional<RenderKey> render_key(const Song& song, std::optional<float> tempo_override) const;
  NextSong build_follower(Preparing preparing, SharedLayers rendered);
  std::expected<void, PlayerError> hand_over(Ready ready);
  void follow_failed();
  void drop_next_song();
  void reap_preparations();
  std::optional<SharedLayers> cached(const std::optional<RenderKey>& key);
  void remember(RenderKey key, SharedLayers layers);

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
  std::optional<NextSong> next_song_;
  // Preparations whose result is no longer wanted, joined once they are done.
  std::vector<std::unique_ptr<SongPreparation>> abandoned_;
  // The latest renders of the playing document, newest first; a song that follows itself
  // through a conditional jump plays the same render again.
  std::vector<std::pair<RenderKey, SharedLayers>> render_cache_;
  std::uint64_t renders_ = 0;
};

}  // namespace songloom::track::player
