// The sound port on the audio device: every call goes to the game's sound set.

#include "sound/port.hpp"

#include "sound/sound.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace rallox::game {
namespace {

using Sounds = rallox::sound::GameSounds;
using Play = void (*)(Sounds&, float);

// One entry per cue, in the cue's order.
constexpr std::array<Play, 22> cue_table{
    [](Sounds& s, float) { s.play_navigate(); },
    [](Sounds& s, float) { s.play_toggle(); },
    [](Sounds& s, float) { s.play_confirm(); },
    [](Sounds& s, float) { s.play_back(); },
    [](Sounds& s, float) { s.play_join(); },
    [](Sounds& s, float) { s.play_countdown_tick(); },
    [](Sounds& s, float) { s.play_countdown_go(); },
    [](Sounds& s, float) { s.play_dash(); },
    [](Sounds& s, float level) { s.play_drift_level(static_cast<std::uint8_t>(level)); },
    [](Sounds& s, float) { s.play_explosion(); },
    [](Sounds& s, float impact) { s.play_crash(impact); },
    [](Sounds& s, float impact) { s.play_wall_hit(impact); },
    [](Sounds& s, float) { s.play_boost(); },
    [](Sounds& s, float charge) { s.play_drift_boost(charge); },
    [](Sounds& s, float) { s.play_final_lap(); },
    [](Sounds& s, float) { s.play_finish_line(); },
    [](Sounds& s, float) { s.play_victory(); },
    [](Sounds& s, float) { s.play_splash(); },
    [](Sounds& s, float) { s.play_shot(); },
    [](Sounds& s, float) { s.play_hit(); },
    [](Sounds& s, float) { s.play_overtake(); },
    [](Sounds& s, float) { s.play_overtaken(); },
};
// Ties the table's length to the last cue: Overtaken has index 21, so 22 rows are needed. A new
// cue needs its row at the same position as in the enum, because play indexes by the cue's number;
// one added after Overtaken must also take its place in this check.
static_assert(cue_table.size() == static_cast<std::size_t>(Cue::Overtaken) + 1);

}  // namespace

struct SoundPort::Impl {
  Sounds sounds;
};

SoundPort::SoundPort() : impl_(std::make_unique<Impl>()) {}
// The destructor and the moves are defaulted here, not in the header, because unique_ptr must see
// the whole Impl to delete it. A moved-from port has a null impl_, which the calls to the sound
// set dereference, so assign it a new port before using it again.
SoundPort::~SoundPort() = default;
SoundPort::SoundPort(SoundPort&&) noexcept = default;
SoundPort& SoundPort::operator=(SoundPort&&) noexcept = default;

// The value goes to every row, and rows without a use for it drop it. DriftLevel turns it back
// into a whole number, 2.0 into level 2.
void SoundPort::play(Cue cue, float value) { cue_table[static_cast<std::size_t>(cue)](impl_->sounds, value); }

void SoundPort::set_volumes(float music, float effects, float ambient) {
  // Storing the volumes and applying them are separate calls in the sound set, so a change needs
  // both, in this order.
  impl_->sounds.set_volumes({music, effects, ambient});
  impl_->sounds.apply_volumes();
}

void SoundPort::start_menu_music() { impl_->sounds.start_menu_music(); }
void SoundPort::start_racing_music(std::size_t music_index) { impl_->sounds.start_racing_music(music_index); }
void SoundPort::set_final_lap() { impl_->sounds.set_final_lap(); }
void SoundPort::update_ambient(std::size_t music_index, float step) { impl_->sounds.update_ambient(music_index, step); }

void SoundPort::start_engines(std::span<const rallox_logic::CarVariant> cars) { impl_->sounds.start_engines(cars); }
void SoundPort::stop_engines() { impl_->sounds.stop_engines(); }
std::size_t SoundPort::engine_count() const { return impl_->sounds.engine_count(); }
void SoundPort::update_engine(std::size_t car, float speed, float top_speed, float throttle) {
  impl_->sounds.update_engine(car, speed, top_speed, throttle);
}

std::span<const SoundCall> SoundPort::recorded() const { return {}; }
void SoundPort::clear_recorded() {}

}  // namespace rallox::game
