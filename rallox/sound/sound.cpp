#include <rallox/sound.hpp>

#include <songloom/sfx.hpp>

#include <basis/saturate.hpp>

#include <array>
#include <cmath>

namespace rallox::sound {

songloom::synth::Voice EventSound::voice() const {
  if (kind == Kind::Noise) return songloom::sfx::Noise::make(duration, volume, decay);
  return songloom::sfx::Tone::make(duration, frequency, slide, volume, decay);
}

void SystemOutput::play_event(const EventSound& sound) const {
  if (!system_.is_present()) return;  // no device: nothing to synthesise for
  if (sound.delay > Milliseconds{0}) {
    system_.play_delayed(sound.voice(), sound.delay);
  } else {
    system_.play(sound.voice());
  }
}

EngineSound engine_for(rallox_logic::CarVariant variant) {
  switch (variant) {
    case rallox_logic::CarVariant::Racer: return {"engine_smooth", 80.0f};
    case rallox_logic::CarVariant::Buggy: return {"engine_medium", 70.0f};
    case rallox_logic::CarVariant::Drifter: return {"engine_smooth", 75.0f};
    case rallox_logic::CarVariant::Tank: return {"engine_rough", 45.0f};
    case rallox_logic::CarVariant::Glass: return {"engine_smooth", 90.0f};
    case rallox_logic::CarVariant::Truck: return {"engine_rough", 35.0f};
  }
  return {"engine_smooth", 80.0f};
}

float engine_pitch(float frequency) { return 12.0f * std::log2(frequency / 440.0f); }

EngineControl engine_control(float speed, float top_speed, float throttle) {
  // fmax/fmin let a 0/0 ratio (NaN) settle at standstill instead of reaching the voice.
  const float r = std::fmin(std::fmax(speed / top_speed, 0.0f), 2.0f);
  return {2.0f * r + 0.8f, (0.7f * r + 0.3f) * (0.7f * std::fabs(throttle) + 0.3f)};
}

namespace {

std::uint32_t lcg_step(std::uint32_t x) { return x * 1'103'515'245u + 12'345u; }

float unit(std::uint32_t x) { return static_cast<float>(x >> 16) / 65'536.0f; }

Milliseconds whole_ms(float value) { return Milliseconds{basis::saturating_cast<std::int64_t>(value)}; }

}  // namespace

AmbientSounds::Result AmbientSounds::next(std::size_t theme, float dt) {
  std::array<float, 6> u{};
  for (float& value : u) {
    state = lcg_step(state);
    value = unit(state);
  }
  const float u1 = u[0], u2 = u[1], u3 = u[2], u4 = u[3], u5 = u[4];

  Result result;
  if (theme >= theme_count) return result;
  using rallox_logic::TrackVariant;
  switch (static_cast<TrackVariant>(theme)) {
    case TrackVariant::Normal:
    case TrackVariant::Split:
    case TrackVariant::Zigzag:
    case TrackVariant::Marathon:
      if (u1 < 0.3f * dt) {
        result.sounds[0] = tone(whole_ms(60.0f + std::trunc(80.0f * u4)), 1800.0f + 1200.0f * u2,
                                2000.0f + 3000.0f * u3, 0.03f + 0.02f * u5, 0.998f);
        result.count = 1;
      }
      break;
    case TrackVariant::Water:
    case TrackVariant::Mud:
      if (u1 < 0.4f * dt) {
        result.sounds[0] = noise(whole_ms(40.0f + std::trunc(60.0f * u2)), 0.02f + 0.015f * u3, 0.997f);
        result.sounds[1] = tone(30ms, 800.0f + 600.0f * u4, -500.0f, 0.01f + 0.01f * u5, 0.996f);
        result.count = 2;
      }
      break;
    case TrackVariant::Ice:
      if (u1 < 0.15f * dt) {
        result.sounds[0] = tone(30ms, 600.0f + 200.0f * u2, -400.0f, 0.02f, 0.995f);
        result.count = 1;
      }
      break;
    case TrackVariant::Turbo:
    case TrackVariant::Speed:
    case TrackVariant::Dragstrip:
      if (u1 < 0.5f * dt) {
        result.sounds[0] = tone(20ms, 3000.0f + 4000.0f * u2, 0.0f, 0.008f + 0.008f * u3, 0.997f);
        result.count = 1;
      }
      break;
    case TrackVariant::Lava:
    case TrackVariant::Finale:
      if (u1 < 0.6f * dt) {
        result.sounds[0] = tone(80ms, 80.0f + 60.0f * u2, 200.0f + 300.0f * u3, 0.04f + 0.03f * u4, 0.996f);
        result.count = 1;
      }
      break;
  }
  return result;
}

Ambience ambience_for(std::size_t theme) {
  using Bed = Ambience::Bed;
  switch (theme) {
    case 0: case 2: case 7: case 8: case 10: return {Bed::Wind, 0.4f};
    case 1: return {Bed::Rain, 0.5f};
    case 3: return {Bed::Rain, 0.15f};
    case 4: case 5: case 9: return {Bed::Electric, 0.15f};
    case 6: return {Bed::Lava, 1.0f};
    default: return {Bed::Lava, 0.8f};
  }
}

songloom::texture::Texture Ambience::texture() const {
  using songloom::texture::Texture;
  Texture texture = [this] {
    switch (bed) {
      case Bed::Wind: return Texture::wind();
      case Bed::Rain: return Texture::rain();
      case Bed::Electric: return Texture::electric();
      case Bed::Lava: return Texture::lava();
    }
    return Texture::lava();
  }();
  texture.set_master_gain(master_gain);
  return texture;
}

}  // namespace rallox::sound

namespace rallox::sound {

std::expected<std::shared_ptr<const InstrumentDocument>, quiredoc::ParseError> read_instruments(std::string_view text) {
  auto document = InstrumentDocument::parse_with(text, false);
  if (!document) return std::unexpected(std::move(document.error()));
  return std::make_shared<const InstrumentDocument>(std::move(*document));
}

}  // namespace rallox::sound

namespace rallox::sound {

std::shared_ptr<const InstrumentDocument> builtin_instruments() {
  auto document = read_instruments(sounds_track);
  return document ? std::move(*document) : nullptr;
}

}  // namespace rallox::sound
