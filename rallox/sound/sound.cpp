/*
 * Describes the game's sounds as plain values and turns them into voices at the last step.
 * event_sounds picks an event's rows from a table and scales them by an amount, and
 * AmbientSounds::next rolls for a course's stray sounds; both yield EventSound values, the form
 * play_event sends to the sound system, at once or after a delay. Engines and the background bed
 * have their own small tables and formulas. The ambient generator carries its state from call to
 * call, so its results depend on how often it has run.
 */
#include "sound/sound.hpp"
#include "sound/songs.hpp"

#include "songloom/sfx.hpp"

#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"

#include <array>
#include <cmath>

namespace rallox::sound {

using namespace std::chrono_literals;

songloom::synth::Voice EventSound::voice() const {
  // Noise has no pitch, so frequency and slide are left out.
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

namespace {

// One row of the event table: a sound of an event, and how the event's amount moves its
// frequency and volume (frequency + frequency_per_amount × amount, likewise the volume).
struct EventSoundRow {
  GameEvent event;
  EventSound sound;
  // For DriftLevel with amount 2 the frequency is 350 + 180 × 2 = 710.
  float frequency_per_amount = 0.0f;
  float volume_per_amount = 0.0f;
};

using enum GameEvent;

// Every event's sounds, in event order and, within an event, in the order they are sent.
constexpr EventSoundRow event_table[] = {
    {Navigate, tone(40ms, 600.0f, 0.0f, 0.1f, 0.999f)},
    {Toggle, tone(50ms, 400.0f, 200.0f, 0.1f, 0.999f)},
    {Confirm, tone(80ms, 900.0f, 500.0f, 0.15f, 0.999f)},
    {Back, tone(80ms, 500.0f, -300.0f, 0.12f, 0.999f)},
    {Join, tone(60ms, 500.0f, 0.0f, 0.12f, 0.999f)},
    {Join, tone(80ms, 700.0f, 0.0f, 0.15f, 0.999f, 60ms)},
    {CountdownTick, tone(80ms, 800.0f, 0.0f, 0.2f, 0.999f)},
    {CountdownGo, tone(150ms, 1200.0f, 0.0f, 0.25f, 0.9995f)},
    {Boost, tone(200ms, 400.0f, 3000.0f, 0.15f, 0.9995f)},
    // amount: the impact clamped to 0.05 … 1
    {Crash, noise(120ms, 0.0f, 0.9997f), 0.0f, 0.3f},
    {Crash, tone(80ms, 200.0f, -2000.0f, 0.0f, 0.999f), 0.0f, 0.15f},
    // amount: the impact clamped to 0.05 … 0.5
    {WallHit, noise(60ms, 0.0f, 0.9994f), 0.0f, 0.2f},
    {Splash, noise(100ms, 0.12f, 0.9995f)},
    {Splash, tone(60ms, 400.0f, -300.0f, 0.06f, 0.997f)},
    {Dash, tone(100ms, 300.0f, 1500.0f, 0.12f, 0.999f)},
    {Dash, noise(60ms, 0.08f, 0.999f)},
    // amount: the drift level
    {DriftLevel, tone(60ms, 350.0f, 300.0f, 0.1f, 0.999f), 180.0f, 0.0f},
    // amount: the drift charge clamped to 0.3 … 1
    {DriftBoost, tone(150ms, 300.0f, 2500.0f, 0.1f, 0.9995f), 300.0f, 0.08f},
    {DriftBoost, noise(80ms, 0.0f, 0.999f), 0.0f, 0.05f},
    {FinishLine, tone(100ms, 660.0f, 0.0f, 0.15f, 0.9995f)},
    {FinishLine, tone(150ms, 880.0f, 0.0f, 0.18f, 0.9995f, 100ms)},
    {FinalLap, tone(120ms, 988.0f, 0.0f, 0.18f, 0.9995f)},
    {FinalLap, tone(120ms, 988.0f, 0.0f, 0.18f, 0.9995f, 160ms)},
    {FinalLap, tone(120ms, 988.0f, 0.0f, 0.18f, 0.9995f, 320ms)},
    {Victory, tone(150ms, 523.0f, 0.0f, 0.2f, 0.9995f)},
    {Victory, tone(150ms, 659.0f, 0.0f, 0.2f, 0.9995f, 150ms)},
    {Victory, tone(300ms, 784.0f, 0.0f, 0.25f, 0.9998f, 300ms)},
    {Overtake, tone(70ms, 700.0f, 0.0f, 0.12f, 0.999f)},
    {Overtake, tone(90ms, 1050.0f, 0.0f, 0.14f, 0.999f, 70ms)},
    {Overtaken, tone(70ms, 600.0f, 0.0f, 0.1f, 0.999f)},
    {Overtaken, tone(90ms, 420.0f, 0.0f, 0.12f, 0.999f, 70ms)},
    {Shot, noise(70ms, 0.16f, 0.9985f)},
    {Shot, tone(60ms, 180.0f, -2200.0f, 0.08f, 0.9985f)},
    {Hit, noise(30ms, 0.12f, 0.9985f)},
    {Hit, tone(140ms, 1320.0f, 0.0f, 0.07f, 0.9995f)},
    {Hit, tone(110ms, 2110.0f, 0.0f, 0.05f, 0.9994f)},
    {Explosion, noise(80ms, 0.6f, 0.9998f)},
    {Explosion, noise(600ms, 0.3f, 0.99997f, 30ms)},
    {Explosion, tone(400ms, 40.0f, -15.0f, 0.5f, 0.99995f)},
    {Explosion, tone(150ms, 300.0f, -2500.0f, 0.2f, 0.9995f)},
    {Explosion, tone(100ms, 800.0f, -3000.0f, 0.08f, 0.999f, 20ms)},
    {Explosion, tone(80ms, 1200.0f, -4000.0f, 0.05f, 0.998f, 50ms)},
    {Explosion, tone(200ms, 120.0f, -100.0f, 0.3f, 0.9998f)},
};

// Every event has its rows, together and in event order, and no more of them than EventSounds holds.
constexpr bool rows_fit_every_event() {
  // Counts the rows of the current event. Where the event changes, it must step to exactly the
  // next enumerator, so a gap, a step back or a split group fails. With the check that the table
  // begins at Navigate and ends at Explosion, no event between them can lack a row.
  std::size_t run = 0;
  for (std::size_t i = 0; i < std::size(event_table); ++i) {
    if (i > 0 && event_table[i].event != event_table[i - 1].event) {
      if (static_cast<int>(event_table[i].event) != static_cast<int>(event_table[i - 1].event) + 1) return false;
      run = 0;
    }
    // event_sounds fills its array without a bounds check and relies on this limit.
    if (++run > std::size(EventSounds{}.sounds)) return false;
  }
  return event_table[0].event == Navigate && event_table[std::size(event_table) - 1].event == Explosion;
}
static_assert(rows_fit_every_event());

}  // namespace

// The amount is used as it comes: the ranges noted in the table are not enforced here, so the
// caller has to clamp first. Crash at 0.5 gives a noise of volume 0.15 and a tone of volume 0.075;
// at 0 both volumes would be 0.
EventSounds event_sounds(GameEvent event, float amount) {
  EventSounds out;
  for (const EventSoundRow& row : event_table) {
    if (row.event != event) continue;
    EventSound sound = row.sound;
    sound.frequency = sound.frequency + row.frequency_per_amount * amount;
    sound.volume = sound.volume + row.volume_per_amount * amount;
    out.sounds[out.count++] = sound;
  }
  return out;
}

EngineSound engine_for(rallox_logic::CarVariant variant) {
  switch (variant) {
    case rallox_logic::CarVariant::Racer:
      return {"engine_smooth", 80.0f};
    case rallox_logic::CarVariant::Buggy:
      return {"engine_medium", 70.0f};
    case rallox_logic::CarVariant::Drifter:
      return {"engine_smooth", 75.0f};
    case rallox_logic::CarVariant::Tank:
      return {"engine_rough", 45.0f};
    case rallox_logic::CarVariant::Glass:
      return {"engine_smooth", 90.0f};
    case rallox_logic::CarVariant::Truck:
      return {"engine_rough", 35.0f};
  }
  return {"engine_smooth", 80.0f};
}

// Semitones from 440 Hz: 220 gives -12, 880 gives 12 and the Racer's 80 about -29.5. The frequency
// must be above zero for the logarithm.
float engine_pitch(float frequency) { return 12.0f * std::log2(frequency / 440.0f); }

EngineControl engine_control(float speed, float top_speed, float throttle) {
  // A 0/0 ratio (NaN) settles at standstill instead of reaching the voice.
  const float r = numbrik::clamp(speed / top_speed, 0.0f, 2.0f);
  // At half the top speed with full throttle r is 0.5 and the results are 1.8 and 0.65. The added
  // constants keep the engine idling: standing still without throttle gives 0.8 and 0.09. The
  // throttle's sign is dropped, so reverse counts like forward.
  return {2.0f * r + 0.8f, (0.7f * r + 0.3f) * (0.7f * std::fabs(throttle) + 0.3f)};
}

namespace {

std::uint32_t lcg_step(std::uint32_t x) { return x * 1'103'515'245u + 12'345u; }

// Takes the upper 16 bits, since the low bits of such a generator repeat quickly. The result
// starts at 0 and stays below 1, at most 65535/65536.
float unit(std::uint32_t x) { return static_cast<float>(x >> 16) / 65'536.0f; }

Milliseconds whole_ms(float value) { return Milliseconds{basis::saturating_cast<std::int64_t>(value)}; }

}  // namespace

AmbientSounds::Result AmbientSounds::next(std::size_t theme, float dt) {
  std::array<float, 6> u{};
  // The draws come before any decision, so each call moves the state on by six steps whatever the
  // theme or dt. The same start state and number of calls then give the same draws.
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
      // The chance grows with dt, so the rate over time hardly depends on the step size: at dt
      // 1/60 it is 0.005 a call, about 0.3 sounds over 60 calls.
      if (u1 < 0.3f * dt) {
        result.sounds[0] = tone(whole_ms(60.0f + std::trunc(80.0f * u4)), 1800.0f + 1200.0f * u2,
                                2000.0f + 3000.0f * u3, 0.03f + 0.02f * u5, 0.998f);
        result.count = 1;
      }
      break;
    case TrackVariant::Water:
    case TrackVariant::Mud:
      // One roll decides for both sounds, so the noise and the tone come together or not at all.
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
  // The cases are theme numbers in TrackVariant order: normal, ice, split, zigzag and marathon (0,
  // 2, 7, 8, 10) share the wind. Reordering the themes means renumbering here.
  switch (theme) {
    case 0:
    case 2:
    case 7:
    case 8:
    case 10:
      return {Bed::Wind, 0.4f};
    case 1:
      return {Bed::Rain, 0.5f};
    case 3:
      return {Bed::Rain, 0.15f};
    case 4:
    case 5:
    case 9:
      return {Bed::Electric, 0.15f};
    case 6:
      return {Bed::Lava, 1.0f};
    default:
      // Theme 11, the finale, lands here, and so does a number past the last theme, for which
      // AmbientSounds::next returns no sounds.
      return {Bed::Lava, 0.8f};
  }
}

songloom::texture::Texture Ambience::texture() const {
  using songloom::texture::Texture;
  Texture texture = [this] {
    switch (bed) {
      case Bed::Wind:
        return Texture::wind();
      case Bed::Rain:
        return Texture::rain();
      case Bed::Electric:
        return Texture::electric();
      case Bed::Lava:
        return Texture::lava();
    }
    // Reached only by a bed value outside the enum; the lambda must return a texture even then.
    return Texture::lava();
  }();
  texture.set_master_gain(master_gain);
  return texture;
}

}  // namespace rallox::sound
