#include "sound/songs.hpp"
#include "sound/sound.hpp"

#include "songloom/track/player/song_player.hpp"
#include "songloom/track/player/voices.hpp"

#include <utility>

namespace rallox::sound::detail {

class SongEngine {
 public:
  songloom::track::player::SongPlayer player;
  std::shared_ptr<const songloom::track::player::SoundBank> instruments;
};

void SongEngineDeleter::operator()(SongEngine* engine) const { delete engine; }

SongEnginePtr make_song_engine() {
  SongEnginePtr engine(new SongEngine);
  if (auto document = builtin_instruments()) {
    engine->instruments = std::make_shared<const songloom::track::player::DocumentBank>(std::move(document));
  }
  return engine;
}

void set_instruments(SongEngine& engine, std::shared_ptr<const songloom::track::player::SoundBank> instruments) {
  engine.instruments = std::move(instruments);
}

bool has_instruments(const SongEngine& engine) { return engine.instruments != nullptr; }

void play_menu_song(SongEngine& engine, songloom::system::SoundSystem& system) {
  if (auto program = menu_program()) {
    (void)engine.player.play(system, std::move(*program));
  } else {
    engine.player.stop();
  }
}

void play_course_song(SongEngine& engine, songloom::system::SoundSystem& system, std::size_t theme) {
  // A new race starts before its final lap: a "lap" left over from the previous race would hand
  // the music over to its final-lap song at the end of the first pass.
  engine.player.params.erase("lap");
  if (auto program = racing_program(theme)) {
    (void)engine.player.play(system, std::move(*program));
  } else {
    engine.player.stop();  // no course music: the menu song must not play on into the race
  }
}

void set_final_lap(SongEngine& engine) { engine.player.params.insert_or_assign("lap", 1.0f); }

void update_music(SongEngine& engine, songloom::system::SoundSystem& system) { (void)engine.player.update(system); }

void set_music_volume(SongEngine& engine, float volume) { engine.player.set_master_volume(volume); }

const songloom::track::player::SongPlayer& music_player(const SongEngine& engine) { return engine.player; }

std::optional<std::pair<songloom::synth::Voice, songloom::synth::VoiceHandle>> engine_voice(
    const SongEngine& engine, rallox_logic::CarVariant variant) {
  if (!engine.instruments) return std::nullopt;
  const EngineSound sound = engine_for(variant);
  auto made =
      songloom::track::player::sound_sustained(*engine.instruments, sound.sound, engine_pitch(sound.base_frequency));
  if (!made) return std::nullopt;
  return std::move(*made);
}

}  // namespace rallox::sound::detail
