#pragma once

// The game's whole sound: one object with one operation per game event, the engine voices of
// the cars, the random ambient one-shots of a course and the menu and course music. Event
// sounds are synthesised on the spot from tones and noise bursts; nothing is loaded from files.
//
// The song engine that plays the music stays behind `detail::SongEngine`, so that a file using
// the sound set compiles against the sound output only. The built-in song documents and the
// programs made from them are in "sound/songs.hpp".

#include "rallox_logic/car.hpp"

#include "songloom/system.hpp"

#include "numbrik/clamp.hpp"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::track::player {
class SongPlayer;
class SoundBank;
}  // namespace songloom::track::player

namespace rallox::sound {

using Milliseconds = std::chrono::milliseconds;

// One synthesised one-shot: a sine tone with a linear slide, or a noise burst. Durations and
// delays are whole milliseconds, so a length written in the table is the length that plays
// (the event sounds' are multiples of 10 ms: whole frame counts at 44,100 Hz).
struct EventSound {
  enum class Kind : std::uint8_t { Tone = 0, Noise = 1 };

  Kind kind = Kind::Tone;
  Milliseconds delay{0};
  Milliseconds duration{0};
  float frequency = 0.0f;  // Hz; 0 for noise
  float slide = 0.0f;      // Hz per second; 0 for noise
  float volume = 0.0f;
  float decay = 1.0f;  // per sample

  songloom::synth::Voice voice() const;

  friend bool operator==(const EventSound&, const EventSound&) = default;
};

constexpr EventSound tone(Milliseconds duration, float frequency, float slide, float volume, float decay,
                          Milliseconds delay = Milliseconds{0}) {
  return {EventSound::Kind::Tone, delay, duration, frequency, slide, volume, decay};
}

constexpr EventSound noise(Milliseconds duration, float volume, float decay, Milliseconds delay = Milliseconds{0}) {
  return {EventSound::Kind::Noise, delay, duration, 0.0f, 0.0f, volume, decay};
}

// The game events that have a sound of their own.
enum class GameEvent : std::uint8_t {
  Navigate = 0,
  Toggle = 1,
  Confirm = 2,
  Back = 3,
  Join = 4,
  CountdownTick = 5,
  CountdownGo = 6,
  Boost = 7,
  Crash = 8,
  WallHit = 9,
  Splash = 10,
  Dash = 11,
  DriftLevel = 12,
  DriftBoost = 13,
  FinishLine = 14,
  FinalLap = 15,
  Victory = 16,
  Overtake = 17,
  Overtaken = 18,
  Shot = 19,
  Hit = 20,
  Explosion = 21,
};

// The sounds of one event, in the order they are sent. No event has more than seven.
struct EventSounds {
  EventSound sounds[7];
  std::size_t count = 0;

  const EventSound* begin() const { return sounds; }
  const EventSound* end() const { return sounds + count; }
};

// The sounds of an event. `amount` is what the event's argument makes of its sounds: the
// clamped impact of a crash or a wall hit, the drift level, the clamped drift charge; the
// events without an argument ignore it.
EventSounds event_sounds(GameEvent event, float amount);

// Where the sound set sends what it makes. Bound at build time so that tests can record the
// event sounds before they turn into opaque voices. The music renders and plays on the output's
// sound system.
template <class O>
concept SoundOutput = requires(O& output, const EventSound& sound, float volume, songloom::synth::Voice voice,
                               songloom::texture::Texture texture) {
  output.play_event(sound);
  output.play_voice(std::move(voice));
  output.play_ambient(std::move(texture));
  output.stop_ambient();
  output.set_ambient_volume(volume);
  { output.system() } -> std::convertible_to<const songloom::system::SoundSystem&>;
};

// The sound set's output on the real sound system: without a device everything is dropped.
class SystemOutput {
 public:
  SystemOutput() = default;
  explicit SystemOutput(songloom::system::SoundSystem system) : system_(std::move(system)) {}

  // Plays at once, or after the sound's delay.
  void play_event(const EventSound& sound) const;
  void play_voice(songloom::synth::Voice voice) const { system_.play(std::move(voice)); }
  void play_ambient(songloom::texture::Texture texture) { system_.play_ambient(std::move(texture)); }
  void stop_ambient() { system_.stop_ambient(); }
  void set_ambient_volume(float volume) { system_.set_ambient_volume(volume); }

  songloom::system::SoundSystem& system() { return system_; }

 private:
  songloom::system::SoundSystem system_;
};

// ---- Engines ----

struct EngineSound {
  std::string_view sound;  // a sound of "sounds.track"
  float base_frequency;    // Hz
};

EngineSound engine_for(rallox_logic::CarVariant variant);

// The pitch of a frequency in semitones above 440 Hz.
float engine_pitch(float frequency);

struct EngineControl {
  float pitch;  // factor on the base frequency
  float gain;
};

// r = clamp(speed / top speed, 0, 2): from 0.8× pitch and 0.09 gain at standstill and idle
// throttle to 2.8× and full gain at top speed with full throttle.
EngineControl engine_control(float speed, float top_speed, float throttle);

// ---- Ambience ----

inline constexpr std::uint32_t ambient_seed = 54'321;

// The random one-shots of a course theme for one frame. Advances the generator state by six
// steps whatever the theme; themes of 12 and above never play anything.
struct AmbientSounds {
  std::uint32_t state = ambient_seed;

  // Nothing, one sound, or (water and mud) a noise with a tone.
  struct Result {
    EventSound sounds[2];
    std::size_t count = 0;
  };
  Result next(std::size_t theme, float dt);
};

// The ambience bed of a course theme: a texture preset played at its own master gain.
struct Ambience {
  enum class Bed : std::uint8_t { Wind = 0, Rain = 1, Electric = 2, Lava = 3 };
  Bed bed;
  float master_gain;

  // The bed's texture preset at this master gain.
  songloom::texture::Texture texture() const;

  friend bool operator==(const Ambience&, const Ambience&) = default;
};
Ambience ambience_for(std::size_t theme);

// ---- The song engine's side of the sound set ----

namespace detail {

// The music player and the instruments the engines are made from: everything of the sound set
// that needs the song engine, defined with it in the sound set's sources.
class SongEngine;

struct SongEngineDeleter {
  void operator()(SongEngine* engine) const;
};
using SongEnginePtr = std::unique_ptr<SongEngine, SongEngineDeleter>;

// Starts with the built-in instruments ("sounds.track").
SongEnginePtr make_song_engine();
// Without instruments there are no engine sounds.
void set_instruments(SongEngine& engine, std::shared_ptr<const songloom::track::player::SoundBank> instruments);
bool has_instruments(const SongEngine& engine);
// The menu song; nothing plays when it does not compile or render.
void play_menu_song(SongEngine& engine, songloom::system::SoundSystem& system);
// The course song of a theme, repeating until the final lap; none for a theme of 12 and above.
void play_course_song(SongEngine& engine, songloom::system::SoundSystem& system, std::size_t theme);
void set_final_lap(SongEngine& engine);
// The player's per-frame update; a song that fails to follow simply plays out.
void update_music(SongEngine& engine, songloom::system::SoundSystem& system);
void set_music_volume(SongEngine& engine, float volume);
const songloom::track::player::SongPlayer& music_player(const SongEngine& engine);
// The sustained engine voice of a car and its handle; none when the voice cannot be made.
std::optional<std::pair<songloom::synth::Voice, songloom::synth::VoiceHandle>> engine_voice(
    const SongEngine& engine, rallox_logic::CarVariant variant);

}  // namespace detail

// ---- The sound set ----

struct Volumes {
  float music = 1.0f;
  float effects = 1.0f;
  float ambient = 1.0f;
};

template <SoundOutput Output>
class BasicGameSounds {
 public:
  // Starts with the built-in instruments ("sounds.track") for the engines.
  BasicGameSounds() : BasicGameSounds(Output{}) {}
  explicit BasicGameSounds(Output output) : output_(std::move(output)), songs_(detail::make_song_engine()) {}

  Output& output() { return output_; }

  // The sounds the engines are made from; without them there are no engine sounds.
  void set_instruments(std::shared_ptr<const songloom::track::player::SoundBank> instruments) {
    detail::set_instruments(*songs_, std::move(instruments));
  }

  const Volumes& volumes() const { return volumes_; }
  // Values from the settings, 0 to 1. Applied to the ambience and the music by `apply_volumes`;
  // the effects volume scales every event sound played from then on.
  void set_volumes(Volumes volumes) { volumes_ = volumes; }
  void apply_volumes() {
    output_.set_ambient_volume(volumes_.ambient);
    detail::set_music_volume(*songs_, volumes_.music);
  }

  const songloom::track::player::SongPlayer& music() const { return detail::music_player(*songs_); }

  // ---- Music ----
  // Both starts block until every layer of the first song is rendered. Music that cannot be
  // compiled, rendered or played stays silent without a message.

  // The menu song; the race's ambience and engines stop.
  void start_menu_music() {
    detail::play_menu_song(*songs_, output_.system());
    output_.stop_ambient();
    stop_engines();
    apply_volumes();
  }

  // The course song of a theme, repeating until the final lap, and the theme's ambience bed.
  void start_racing_music(std::size_t theme) {
    detail::play_course_song(*songs_, output_.system(), theme);
    output_.play_ambient(ambience_for(theme).texture());
    apply_volumes();
  }

  // The course music hands over to its final-lap song at the end of its current pass.
  void set_final_lap() { detail::set_final_lap(*songs_); }

  // ---- Event sounds ----
  // Impacts and drift charges outside their range are clamped; NaN takes the lower bound.

  void play_navigate() { play(GameEvent::Navigate); }
  void play_toggle() { play(GameEvent::Toggle); }
  void play_confirm() { play(GameEvent::Confirm); }
  void play_back() { play(GameEvent::Back); }
  void play_join() { play(GameEvent::Join); }
  void play_countdown_tick() { play(GameEvent::CountdownTick); }
  void play_countdown_go() { play(GameEvent::CountdownGo); }
  void play_boost() { play(GameEvent::Boost); }
  void play_crash(float intensity) { play(GameEvent::Crash, numbrik::clamp(intensity, 0.05f, 1.0f)); }
  void play_wall_hit(float intensity) { play(GameEvent::WallHit, numbrik::clamp(intensity, 0.05f, 0.5f)); }
  void play_splash() { play(GameEvent::Splash); }
  void play_dash() { play(GameEvent::Dash); }
  void play_drift_level(std::uint8_t level) { play(GameEvent::DriftLevel, static_cast<float>(level)); }
  void play_drift_boost(float charge) { play(GameEvent::DriftBoost, numbrik::clamp(charge, 0.3f, 1.0f)); }
  void play_finish_line() { play(GameEvent::FinishLine); }
  void play_final_lap() { play(GameEvent::FinalLap); }
  void play_victory() { play(GameEvent::Victory); }
  void play_overtake() { play(GameEvent::Overtake); }
  void play_overtaken() { play(GameEvent::Overtaken); }
  void play_shot() { play(GameEvent::Shot); }
  void play_hit() { play(GameEvent::Hit); }
  void play_explosion() { play(GameEvent::Explosion); }

  // ---- Engines ----

  // One sustained engine voice per car, in car order, silent until its first `update_engine`.
  // A car whose voice cannot be made stays silent and keeps its place, so that the cars after it
  // are still steered by their own index.
  void start_engines(std::span<const rallox_logic::CarVariant> variants) {
    stop_engines();
    if (!detail::has_instruments(*songs_)) return;
    for (const rallox_logic::CarVariant variant : variants) {
      auto made = detail::engine_voice(*songs_, variant);
      if (!made) {
        engines_.emplace_back();
        continue;
      }
      auto& [voice, handle] = *made;
      handle.set_gain(0.0f);
      output_.play_voice(std::move(voice));
      engines_.emplace_back(std::move(handle));
    }
  }
  void update_engine(std::size_t car, float speed, float top_speed, float throttle) {
    if (car >= engines_.size() || !engines_[car]) return;
    const EngineControl control = engine_control(speed, top_speed, throttle);
    engines_[car]->set_pitch(control.pitch);
    engines_[car]->set_gain(control.gain);
  }
  void stop_engines() {
    for (const auto& handle : engines_) {
      if (handle) handle->release();
    }
    engines_.clear();
  }
  // The engines that sound.
  std::size_t engine_count() const {
    std::size_t count = 0;
    for (const auto& handle : engines_) count += handle ? 1u : 0u;
    return count;
  }

  // ---- Per frame ----

  // Once per frame: the music follows its jumps, then the ambient one-shots of a course theme
  // for `dt` seconds. The one-shots belong to the ambience, so the effects volume does not
  // scale them.
  void update_ambient(std::size_t theme, float dt) {
    detail::update_music(*songs_, output_.system());
    const auto result = ambient_.next(theme, dt);
    for (std::size_t i = 0; i < result.count; ++i) output_.play_event(result.sounds[i]);
  }
  std::uint32_t ambient_state() const { return ambient_.state; }

 private:
  void play(GameEvent event, float amount = 0.0f) {
    for (EventSound sound : event_sounds(event, amount)) {
      sound.volume = sound.volume * volumes_.effects;
      output_.play_event(sound);
    }
  }

  Output output_;
  // Declared after the output: its player leaves the output's mixer before the mixer goes.
  detail::SongEnginePtr songs_;
  std::vector<std::optional<songloom::synth::VoiceHandle>> engines_;  // one per car
  Volumes volumes_;
  AmbientSounds ambient_;
};

using GameSounds = BasicGameSounds<SystemOutput>;

}  // namespace rallox::sound
