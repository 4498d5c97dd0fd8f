// The sound port of the headless tests: keeps every call and makes no sound. Engines count as
// started voices, so the engine updates of a race reach the log as they would reach the device.

#include "sound/port.hpp"

#include <utility>
#include <vector>

namespace rallox::game {

struct SoundPort::Impl {
  std::vector<SoundCall> calls;
  std::size_t engines = 0;

  void add(SoundCall call) { calls.push_back(call); }
};

using Op = SoundCall::Op;

SoundPort::SoundPort() : impl_(std::make_unique<Impl>()) {}
SoundPort::~SoundPort() = default;
SoundPort::SoundPort(SoundPort&&) noexcept = default;
SoundPort& SoundPort::operator=(SoundPort&&) noexcept = default;

void SoundPort::play(Cue cue, float value) { impl_->add({.op = Op::Cue, .cue = cue, .a = value}); }

void SoundPort::set_volumes(float music, float effects, float ambient) {
  impl_->add({.op = Op::Volumes, .a = music, .b = effects, .c = ambient});
}

void SoundPort::start_menu_music() {
  impl_->engines = 0;
  impl_->add({.op = Op::MenuMusic});
}
void SoundPort::start_racing_music(std::size_t music_index) {
  impl_->add({.op = Op::RacingMusic, .index = music_index});
}
void SoundPort::set_final_lap() { impl_->add({.op = Op::FinalLapMusic}); }
void SoundPort::update_ambient(std::size_t music_index, float step) {
  impl_->add({.op = Op::Ambient, .index = music_index, .a = step});
}

void SoundPort::start_engines(std::span<const rallox_logic::CarVariant> cars) {
  impl_->engines = cars.size();
  impl_->add({.op = Op::StartEngines, .index = cars.size()});
}
void SoundPort::stop_engines() {
  impl_->engines = 0;
  impl_->add({.op = Op::StopEngines});
}
std::size_t SoundPort::engine_count() const { return impl_->engines; }
void SoundPort::update_engine(std::size_t car, float speed, float top_speed, float throttle) {
  if (car >= impl_->engines) return;
  impl_->add({.op = Op::Engine, .index = car, .a = speed, .b = top_speed, .c = throttle});
}

std::span<const SoundCall> SoundPort::recorded() const { return impl_->calls; }
void SoundPort::clear_recorded() { impl_->calls.clear(); }

}  // namespace rallox::game
