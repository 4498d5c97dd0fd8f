#pragma once

// The game's whole sound: one object with one operation per game event, the engine table of
// the cars, the random ambient one-shots of a course and the built-in song texts. Event sounds
// are synthesised on the spot from tones and noise bursts; nothing is loaded from files.

#include <rallox_logic/car.hpp>
#include <rallox_logic/track.hpp>

#include <songloom/system.hpp>
#include <songloom/synth.hpp>
#include <songloom/texture.hpp>
#include <songloom/track/graph.hpp>
#include <songloom/track/player/sound_bank.hpp>
#include <songloom/track/player/song_player.hpp>
#include <songloom/track/player/voices.hpp>

#include <quiredoc/error.hpp>

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace rallox::sound {

using Milliseconds = std::chrono::milliseconds;
using namespace std::chrono_literals;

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

using InstrumentDocument = songloom::track::player::MusicDocument;

// "sounds.track" (or any text holding the engine sounds) read as the document the engines play from.
std::expected<std::shared_ptr<const InstrumentDocument>, quiredoc::ParseError> read_instruments(std::string_view text);

// ---- Ambience ----

inline constexpr std::uint32_t ambient_seed = 54'321;
inline constexpr std::size_t theme_count = rallox_logic::track_variant_count;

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

// ---- Built-in song documents ----

// The instrument document every song imports: only a "Sounds" block.
extern const std::string_view sounds_track;
// The menu song.
extern const std::string_view menu_track;

// "sounds.track" as the engines play from it; null when it does not read (then no engine sounds).
std::shared_ptr<const InstrumentDocument> builtin_instruments();
// One song per course theme, named after it.
std::string_view course_track(rallox_logic::TrackVariant theme);

// The menu song compiled with its instruments.
std::expected<songloom::track::graph::SongProgram, quiredoc::ParseError> menu_program();

// The course song of a theme compiled for a race: its song repeats as "loop" until the runtime
// parameter "lap" reaches 1, then hands over to "final", which repeats itself and adds the
// "Final Lead" (the Lead's notes on the "lead" sound an octave up, at 0.8 of its volume) when the
// song has a layer named "Lead". Nothing for a theme of 12 and above, or when the text does not
// compile.
std::optional<songloom::track::graph::SongProgram> racing_program(std::size_t theme);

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
  explicit BasicGameSounds(Output output) : output_(std::move(output)) { set_instruments(builtin_instruments()); }

  Output& output() { return output_; }

  // The instrument document the engines are made from; without one there are no engine sounds.
  void set_instruments(std::shared_ptr<const InstrumentDocument> document) {
    instruments_ = document ? std::optional<songloom::track::player::DocumentBank>(std::move(document))
                            : std::nullopt;
  }

  const Volumes& volumes() const { return volumes_; }
  // Values from the settings, 0 to 1. Applied to the ambience and the music by `apply_volumes`;
  // the effects volume scales every event sound played from then on.
  void set_volumes(Volumes volumes) { volumes_ = volumes; }
  void apply_volumes() {
    output_.set_ambient_volume(volumes_.ambient);
    music_.set_master_volume(volumes_.music);
  }

  const songloom::track::player::SongPlayer& music() const { return music_; }

  // ---- Music ----
  // Both starts block until every layer of the first song is rendered. Music that cannot be
  // compiled, rendered or played stays silent without a message.

  // The menu song; the race's ambience and engines stop.
  void start_menu_music() {
    if (auto program = menu_program()) {
      (void)music_.play(output_.system(), std::move(*program));
    } else {
      music_.stop();
    }
    output_.stop_ambient();
    stop_engines();
    apply_volumes();
  }

  // The course song of a theme, repeating until the final lap, and the theme's ambience bed.
  void start_racing_music(std::size_t theme) {
    // A new race starts before its final lap: a "lap" left over from the previous race would hand
    // the music over to its final-lap song at the end of the first pass.
    music_.params.erase("lap");
    if (auto program = racing_program(theme)) {
      (void)music_.play(output_.system(), std::move(*program));
    } else {
      music_.stop();  // no course music: the menu song must not play on into the race
    }
    output_.play_ambient(ambience_for(theme).texture());
    apply_volumes();
  }

  // The course music hands over to its final-lap song at the end of its current pass.
  void set_final_lap() { music_.params.insert_or_assign("lap", 1.0f); }

  void play_navigate() { play({tone(40ms, 600.0f, 0.0f, 0.1f, 0.999f)}); }
  void play_toggle() { play({tone(50ms, 400.0f, 200.0f, 0.1f, 0.999f)}); }
  void play_confirm() { play({tone(80ms, 900.0f, 500.0f, 0.15f, 0.999f)}); }
  void play_back() { play({tone(80ms, 500.0f, -300.0f, 0.12f, 0.999f)}); }
  void play_join() {
    play({tone(60ms, 500.0f, 0.0f, 0.12f, 0.999f), tone(80ms, 700.0f, 0.0f, 0.15f, 0.999f, 60ms)});
  }
  void play_countdown_tick() { play({tone(80ms, 800.0f, 0.0f, 0.2f, 0.999f)}); }
  void play_countdown_go() { play({tone(150ms, 1200.0f, 0.0f, 0.25f, 0.9995f)}); }
  void play_boost() { play({tone(200ms, 400.0f, 3000.0f, 0.15f, 0.9995f)}); }
  void play_crash(float intensity) {
    const float v = clamped(intensity, 0.05f, 1.0f) * 0.3f;
    play({noise(120ms, v, 0.9997f), tone(80ms, 200.0f, -2000.0f, v * 0.5f, 0.999f)});
  }
  void play_wall_hit(float intensity) { play({noise(60ms, clamped(intensity, 0.05f, 0.5f) * 0.2f, 0.9994f)}); }
  void play_splash() { play({noise(100ms, 0.12f, 0.9995f), tone(60ms, 400.0f, -300.0f, 0.06f, 0.997f)}); }
  void play_dash() { play({tone(100ms, 300.0f, 1500.0f, 0.12f, 0.999f), noise(60ms, 0.08f, 0.999f)}); }
  void play_drift_level(std::uint8_t level) {
    play({tone(60ms, 350.0f + 180.0f * static_cast<float>(level), 300.0f, 0.1f, 0.999f)});
  }
  void play_drift_boost(float charge) {
    const float c = clamped(charge, 0.3f, 1.0f);
    play({tone(150ms, 300.0f + 300.0f * c, 2500.0f, 0.08f * c + 0.1f, 0.9995f), noise(80ms, c * 0.05f, 0.999f)});
  }
  void play_finish_line() {
    play({tone(100ms, 660.0f, 0.0f, 0.15f, 0.9995f), tone(150ms, 880.0f, 0.0f, 0.18f, 0.9995f, 100ms)});
  }
  void play_final_lap() {
    play({tone(120ms, 988.0f, 0.0f, 0.18f, 0.9995f), tone(120ms, 988.0f, 0.0f, 0.18f, 0.9995f, 160ms),
          tone(120ms, 988.0f, 0.0f, 0.18f, 0.9995f, 320ms)});
  }
  void play_victory() {
    play({tone(150ms, 523.0f, 0.0f, 0.2f, 0.9995f), tone(150ms, 659.0f, 0.0f, 0.2f, 0.9995f, 150ms),
          tone(300ms, 784.0f, 0.0f, 0.25f, 0.9998f, 300ms)});
  }
  void play_overtake() {
    play({tone(70ms, 700.0f, 0.0f, 0.12f, 0.999f), tone(90ms, 1050.0f, 0.0f, 0.14f, 0.999f, 70ms)});
  }
  void play_overtaken() {
    play({tone(70ms, 600.0f, 0.0f, 0.1f, 0.999f), tone(90ms, 420.0f, 0.0f, 0.12f, 0.999f, 70ms)});
  }
  void play_shot() { play({noise(70ms, 0.16f, 0.9985f), tone(60ms, 180.0f, -2200.0f, 0.08f, 0.9985f)}); }
  void play_hit() {
    play({noise(30ms, 0.12f, 0.9985f), tone(140ms, 1320.0f, 0.0f, 0.07f, 0.9995f),
          tone(110ms, 2110.0f, 0.0f, 0.05f, 0.9994f)});
  }
  void play_explosion() {
    play({noise(80ms, 0.6f, 0.9998f), noise(600ms, 0.3f, 0.99997f, 30ms), tone(400ms, 40.0f, -15.0f, 0.5f, 0.99995f),
          tone(150ms, 300.0f, -2500.0f, 0.2f, 0.9995f), tone(100ms, 800.0f, -3000.0f, 0.08f, 0.999f, 20ms),
          tone(80ms, 1200.0f, -4000.0f, 0.05f, 0.998f, 50ms), tone(200ms, 120.0f, -100.0f, 0.3f, 0.9998f)});
  }

  // One sustained engine voice per car, in car order, silent until its first `update_engine`.
  // A car whose voice cannot be made stays silent and keeps its place, so that the cars after it
  // are still steered by their own index.
  void start_engines(std::span<const rallox_logic::CarVariant> variants) {
    stop_engines();
    if (!instruments_) return;
    for (const rallox_logic::CarVariant variant : variants) {
      const EngineSound engine = engine_for(variant);
      auto made = songloom::track::player::sound_sustained(*instruments_, engine.sound,
                                                           engine_pitch(engine.base_frequency));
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

  // Once per frame: the music follows its jumps (a song that fails to follow simply plays out),
  // then the ambient one-shots of a course theme for `dt` seconds. The one-shots belong to the
  // ambience, so the effects volume does not scale them.
  void update_ambient(std::size_t theme, float dt) {
    (void)music_.update(output_.system());
    const auto result = ambient_.next(theme, dt);
    for (std::size_t i = 0; i < result.count; ++i) output_.play_event(result.sounds[i]);
  }
  std::uint32_t ambient_state() const { return ambient_.state; }

private:
  // NaN intensities fall to the lower bound.
  static float clamped(float value, float low, float high);

  void play(std::initializer_list<EventSound> sounds) {
    for (EventSound sound : sounds) {
      sound.volume = sound.volume * volumes_.effects;
      output_.play_event(sound);
    }
  }

  Output output_;
  // Declared after the output: its player leaves the output's mixer before the mixer goes.
  songloom::track::player::SongPlayer music_;
  std::optional<songloom::track::player::DocumentBank> instruments_;
  std::vector<std::optional<songloom::synth::VoiceHandle>> engines_;  // one per car
  Volumes volumes_;
  AmbientSounds ambient_;
};

template <SoundOutput Output>
float BasicGameSounds<Output>::clamped(float value, float low, float high) {
  return std::fmin(std::fmax(value, low), high);
}

using GameSounds = BasicGameSounds<SystemOutput>;

}  // namespace rallox::sound
