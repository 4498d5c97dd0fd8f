#pragma once

// What the game asks of its sound set. The port is bound when the program is linked: the game
// links the sound set on the audio device, the headless tests link one that records every call,
// so a test can ask which tones a frame played without listening.

#include "rallox_logic/car.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace rallox::game {

// The game's one-shot sounds.
enum class Cue : std::uint8_t {
  Navigate,
  Toggle,
  Confirm,
  Back,
  Join,
  CountdownTick,
  CountdownGo,
  Dash,
  DriftLevel,  // value: the level 1 to 3
  Explosion,
  Crash,    // value: the impact
  WallHit,  // value: the impact
  Boost,
  DriftBoost,  // value: the drift charge / 260
  FinalLap,
  FinishLine,
  Victory,
  Splash,
  Shot,
  Hit,
  Overtake,
  Overtaken,
};

// One call the sound set received, as the recording port keeps it.
struct SoundCall {
  enum class Op : std::uint8_t {
    Cue,
    Volumes,  // a = music, b = effects, c = ambience
    MenuMusic,
    RacingMusic,  // index = music index
    FinalLapMusic,
    Ambient,       // index = music index, a = step
    StartEngines,  // index = engine count
    StopEngines,
    Engine,  // index = car, a = speed, b = top speed, c = throttle
  };

  Op op = Op::Cue;
  Cue cue = Cue::Navigate;
  std::size_t index = 0;
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;

  friend bool operator==(const SoundCall&, const SoundCall&) = default;
};

// The three volumes chosen in the settings, 0 to 1, as the sound set gets them.
struct Volumes {
  float music = 1.0f;
  float effects = 1.0f;
  float ambient = 1.0f;
};

class SoundPort {
 public:
  // Opens the default audio output; without one every call is silent.
  SoundPort();
  ~SoundPort();
  SoundPort(SoundPort&&) noexcept;
  SoundPort& operator=(SoundPort&&) noexcept;

  void play(Cue cue, float value = 0.0f);

  // Volumes 0 to 1. The effects volume scales every cue played from then on; the music and
  // ambience volumes apply at once.
  void set_volumes(float music, float effects, float ambient);
  void set_volumes(const Volumes& volumes) { set_volumes(volumes.music, volumes.effects, volumes.ambient); }

  // Both return once the song is rendered. The menu music also stops the ambience and the engines.
  void start_menu_music();
  void start_racing_music(std::size_t music_index);
  void set_final_lap();
  // Once per racing frame: the song player's update and the course's ambience one-shots.
  void update_ambient(std::size_t music_index, float step);

  // One sustained engine voice per car, silent until its first update.
  void start_engines(std::span<const rallox_logic::CarVariant> cars);
  void stop_engines();
  std::size_t engine_count() const;
  void update_engine(std::size_t car, float speed, float top_speed, float throttle);

  // Every call so far when the recording port is linked; empty on the audio device.
  std::span<const SoundCall> recorded() const;
  void clear_recorded();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Plays the cue when the game holds its sound set.
inline void play(std::optional<SoundPort>& sounds, Cue cue, float value = 0.0f) {
  if (sounds) sounds->play(cue, value);
}

}  // namespace rallox::game
