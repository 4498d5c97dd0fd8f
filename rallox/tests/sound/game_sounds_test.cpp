#include "recording_output.hpp"

#include <rallox/sound.hpp>

#include <audioout/mixer.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace rallox::sound {
namespace {

using namespace std::chrono_literals;

using testing::Recorded;
using testing::rms;

std::string describe(const EventSound& s) {
  return (s.kind == EventSound::Kind::Tone ? "tone " : "noise ") + std::to_string(s.delay.count()) + "ms+" +
         std::to_string(s.duration.count()) + "ms f=" + std::to_string(s.frequency) + " slide=" +
         std::to_string(s.slide) + " v=" + std::to_string(s.volume) + " d=" + std::to_string(s.decay);
}

struct EventCase {
  const char* name;
  std::function<void(Recorded&)> play;
  std::vector<EventSound> expected;
};

// Every event operation with the voices it must send, in order.
const std::vector<EventCase>& event_cases() {
  static const std::vector<EventCase> cases{
      {"navigate", [](Recorded& s) { s.play_navigate(); }, {tone(40ms, 600, 0, 0.1f, 0.999f)}},
      {"toggle", [](Recorded& s) { s.play_toggle(); }, {tone(50ms, 400, 200, 0.1f, 0.999f)}},
      {"confirm", [](Recorded& s) { s.play_confirm(); }, {tone(80ms, 900, 500, 0.15f, 0.999f)}},
      {"back", [](Recorded& s) { s.play_back(); }, {tone(80ms, 500, -300, 0.12f, 0.999f)}},
      {"join", [](Recorded& s) { s.play_join(); },
       {tone(60ms, 500, 0, 0.12f, 0.999f), tone(80ms, 700, 0, 0.15f, 0.999f, 60ms)}},
      {"countdown tick", [](Recorded& s) { s.play_countdown_tick(); }, {tone(80ms, 800, 0, 0.2f, 0.999f)}},
      {"countdown go", [](Recorded& s) { s.play_countdown_go(); }, {tone(150ms, 1200, 0, 0.25f, 0.9995f)}},
      {"boost", [](Recorded& s) { s.play_boost(); }, {tone(200ms, 400, 3000, 0.15f, 0.9995f)}},
      {"crash full", [](Recorded& s) { s.play_crash(1.0f); },
       {noise(120ms, 0.3f, 0.9997f), tone(80ms, 200, -2000, 0.15f, 0.999f)}},
      {"wall hit", [](Recorded& s) { s.play_wall_hit(0.5f); }, {noise(60ms, 0.1f, 0.9994f)}},
      {"splash", [](Recorded& s) { s.play_splash(); },
       {noise(100ms, 0.12f, 0.9995f), tone(60ms, 400, -300, 0.06f, 0.997f)}},
      {"dash", [](Recorded& s) { s.play_dash(); },
       {tone(100ms, 300, 1500, 0.12f, 0.999f), noise(60ms, 0.08f, 0.999f)}},
      {"drift level 2", [](Recorded& s) { s.play_drift_level(2); }, {tone(60ms, 710, 300, 0.1f, 0.999f)}},
      {"drift boost full", [](Recorded& s) { s.play_drift_boost(1.0f); },
       {tone(150ms, 600, 2500, 0.18f, 0.9995f), noise(80ms, 0.05f, 0.999f)}},
      {"finish line", [](Recorded& s) { s.play_finish_line(); },
       {tone(100ms, 660, 0, 0.15f, 0.9995f), tone(150ms, 880, 0, 0.18f, 0.9995f, 100ms)}},
      {"final lap", [](Recorded& s) { s.play_final_lap(); },
       {tone(120ms, 988, 0, 0.18f, 0.9995f), tone(120ms, 988, 0, 0.18f, 0.9995f, 160ms),
        tone(120ms, 988, 0, 0.18f, 0.9995f, 320ms)}},
      {"victory", [](Recorded& s) { s.play_victory(); },
       {tone(150ms, 523, 0, 0.2f, 0.9995f), tone(150ms, 659, 0, 0.2f, 0.9995f, 150ms),
        tone(300ms, 784, 0, 0.25f, 0.9998f, 300ms)}},
      {"overtake", [](Recorded& s) { s.play_overtake(); },
       {tone(70ms, 700, 0, 0.12f, 0.999f), tone(90ms, 1050, 0, 0.14f, 0.999f, 70ms)}},
      {"overtaken", [](Recorded& s) { s.play_overtaken(); },
       {tone(70ms, 600, 0, 0.1f, 0.999f), tone(90ms, 420, 0, 0.12f, 0.999f, 70ms)}},
      {"shot", [](Recorded& s) { s.play_shot(); },
       {noise(70ms, 0.16f, 0.9985f), tone(60ms, 180, -2200, 0.08f, 0.9985f)}},
      {"hit", [](Recorded& s) { s.play_hit(); },
       {noise(30ms, 0.12f, 0.9985f), tone(140ms, 1320, 0, 0.07f, 0.9995f), tone(110ms, 2110, 0, 0.05f, 0.9994f)}},
      {"explosion", [](Recorded& s) { s.play_explosion(); },
       {noise(80ms, 0.6f, 0.9998f), noise(600ms, 0.3f, 0.99997f, 30ms), tone(400ms, 40, -15, 0.5f, 0.99995f),
        tone(150ms, 300, -2500, 0.2f, 0.9995f), tone(100ms, 800, -3000, 0.08f, 0.999f, 20ms),
        tone(80ms, 1200, -4000, 0.05f, 0.998f, 50ms), tone(200ms, 120, -100, 0.3f, 0.9998f)}},
  };
  return cases;
}

void expect_sounds(const std::vector<EventSound>& actual, const std::vector<EventSound>& expected,
                   const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const EventSound& a = actual[i];
    const EventSound& e = expected[i];
    SCOPED_TRACE(what + " #" + std::to_string(i) + ": " + describe(a));
    EXPECT_EQ(a.kind, e.kind);
    EXPECT_EQ(a.delay, e.delay);
    EXPECT_EQ(a.duration, e.duration);
    EXPECT_FLOAT_EQ(a.frequency, e.frequency);
    EXPECT_FLOAT_EQ(a.slide, e.slide);
    EXPECT_FLOAT_EQ(a.volume, e.volume);
    EXPECT_FLOAT_EQ(a.decay, e.decay);
  }
}

TEST(GameSoundsTest, EveryEventSendsItsVoicesInOrder) {
  for (const EventCase& c : event_cases()) {
    Recorded sounds;
    c.play(sounds);
    expect_sounds(sounds.output().played, c.expected, c.name);
  }
}

TEST(GameSoundsTest, IntensitiesAreClamped) {
  struct Case {
    float intensity;
    float noise_volume;
    float tone_volume;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{0.0f, 0.015f, 0.0075f}, Case{5.0f, 0.3f, 0.15f}, Case{0.5f, 0.15f, 0.075f},
                        Case{-1.0f, 0.015f, 0.0075f}, Case{nan, 0.015f, 0.0075f}}) {
    Recorded sounds;
    sounds.play_crash(c.intensity);
    const auto& played = sounds.output().played;
    ASSERT_EQ(played.size(), 2u);
    EXPECT_FLOAT_EQ(played[0].volume, c.noise_volume) << c.intensity;
    EXPECT_FLOAT_EQ(played[1].volume, c.tone_volume) << c.intensity;
  }
  for (const auto& [intensity, volume] : {std::pair{0.0f, 0.01f}, std::pair{0.3f, 0.06f}, std::pair{2.0f, 0.1f}}) {
    Recorded sounds;
    sounds.play_wall_hit(intensity);
    ASSERT_EQ(sounds.output().played.size(), 1u);
    EXPECT_FLOAT_EQ(sounds.output().played[0].volume, volume) << intensity;
  }
}

TEST(GameSoundsTest, DriftSoundsFollowLevelAndCharge) {
  Recorded sounds;
  sounds.play_drift_boost(0.0f);  // below the floor of 0.3
  sounds.play_drift_boost(0.5f);
  sounds.play_drift_level(1);
  sounds.play_drift_level(3);
  const auto& p = sounds.output().played;
  ASSERT_EQ(p.size(), 6u);
  EXPECT_FLOAT_EQ(p[0].frequency, 390.0f);
  EXPECT_FLOAT_EQ(p[0].volume, 0.124f);
  EXPECT_FLOAT_EQ(p[1].volume, 0.015f);
  EXPECT_FLOAT_EQ(p[2].frequency, 450.0f);
  EXPECT_FLOAT_EQ(p[2].volume, 0.14f);
  EXPECT_FLOAT_EQ(p[3].volume, 0.025f);
  EXPECT_FLOAT_EQ(p[4].frequency, 530.0f);
  EXPECT_FLOAT_EQ(p[5].frequency, 890.0f);
}

TEST(GameSoundsTest, EffectsVolumeScalesEventSounds) {
  for (float effects : {0.0f, 0.25f, 1.0f}) {
    Recorded sounds;
    sounds.set_volumes({.music = 1.0f, .effects = effects, .ambient = 1.0f});
    for (const EventCase& c : event_cases()) c.play(sounds);
    std::vector<EventSound> expected;
    for (const EventCase& c : event_cases()) {
      for (EventSound s : c.expected) {
        s.volume *= effects;
        expected.push_back(s);
      }
    }
    expect_sounds(sounds.output().played, expected, "effects " + std::to_string(effects));
  }
}

TEST(GameSoundsTest, ApplyVolumesSetsTheAmbienceAndMusicVolumes) {
  Recorded sounds;
  sounds.set_volumes({.music = 0.2f, .effects = 0.3f, .ambient = 0.4f});
  sounds.apply_volumes();
  ASSERT_EQ(sounds.output().ambient_volumes.size(), 1u);
  EXPECT_EQ(sounds.output().ambient_volumes[0], 0.4f);
  EXPECT_EQ(sounds.music().master_volume(), 0.2f);
  EXPECT_TRUE(sounds.output().played.empty());
}

// ---- Engines ----

TEST(EngineTest, TableGivesSoundAndBaseFrequency) {
  using rallox_logic::CarVariant;
  struct Row {
    CarVariant variant;
    std::string_view sound;
    float frequency;
  };
  for (const Row& row : {Row{CarVariant::Racer, "engine_smooth", 80}, Row{CarVariant::Buggy, "engine_medium", 70},
                         Row{CarVariant::Drifter, "engine_smooth", 75}, Row{CarVariant::Tank, "engine_rough", 45},
                         Row{CarVariant::Glass, "engine_smooth", 90}, Row{CarVariant::Truck, "engine_rough", 35}}) {
    const EngineSound engine = engine_for(row.variant);
    EXPECT_EQ(engine.sound, row.sound);
    EXPECT_EQ(engine.base_frequency, row.frequency);
  }
}

TEST(EngineTest, PitchIsSemitonesAbove440) {
  EXPECT_FLOAT_EQ(engine_pitch(440.0f), 0.0f);
  EXPECT_FLOAT_EQ(engine_pitch(220.0f), -12.0f);
  EXPECT_FLOAT_EQ(engine_pitch(880.0f), 12.0f);
  // 80 Hz: 12·log2(80/440) = -29.5126...
  EXPECT_NEAR(engine_pitch(80.0f), -29.51318f, 1e-4f);
}

TEST(EngineTest, ControlFollowsSpeedAndThrottle) {
  struct Case {
    float speed, top, throttle;
    float pitch, gain;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {
           Case{0, 300, 0, 0.8f, 0.09f},         // standstill, idle
           Case{300, 300, 1, 2.8f, 1.0f},        // top speed, full throttle
           Case{300, 300, -1, 2.8f, 1.0f},       // reversing counts as throttle
           Case{150, 300, 0.5f, 1.8f, 0.4225f},  // (0.35 + 0.3)(0.35 + 0.3)
           Case{900, 300, 1, 4.8f, 1.7f},        // capped at twice the top speed
           Case{-50, 300, 0, 0.8f, 0.09f},       // backwards is below zero: standstill
           Case{0, 0, 0, 0.8f, 0.09f},           // 0/0 settles at standstill
           Case{nan, 300, 0, 0.8f, 0.09f},
       }) {
    const EngineControl control = engine_control(c.speed, c.top, c.throttle);
    EXPECT_FLOAT_EQ(control.pitch, c.pitch) << c.speed << "/" << c.top;
    EXPECT_FLOAT_EQ(control.gain, c.gain) << c.speed << "/" << c.top;
  }
}

// ---- Ambience ----

std::uint32_t lcg(std::uint32_t x) { return x * 1103515245u + 12345u; }

TEST(AmbientTest, EveryCallAdvancesSixStepsWhateverTheTheme) {
  for (std::size_t theme : {0u, 6u, 11u, 12u, 200u}) {
    Recorded sounds;
    std::uint32_t expected = 54321;
    for (int call = 0; call < 3; ++call) {
      sounds.update_ambient(theme, 1.0f / 60.0f);
      for (int i = 0; i < 6; ++i) expected = lcg(expected);
      EXPECT_EQ(sounds.ambient_state(), expected) << theme;
    }
  }
}

TEST(AmbientTest, ThemesBeyondTheCoursesPlayNothing) {
  Recorded sounds;
  for (int i = 0; i < 1000; ++i) sounds.update_ambient(12, 1000.0f);
  EXPECT_TRUE(sounds.output().played.empty());
}

TEST(AmbientTest, SoundsAreDrawnFromTheGeneratorStates) {
  // A huge dt makes every call play; the states of the first call decide the values.
  std::uint32_t x = 54321;
  float u[6];
  for (float& v : u) {
    x = lcg(x);
    v = static_cast<float>(x >> 16) / 65536.0f;
  }
  {
    Recorded sounds;
    sounds.update_ambient(0, 1e6f);
    const auto& p = sounds.output().played;
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, EventSound::Kind::Tone);
    EXPECT_EQ(p[0].duration.count(), 60 + static_cast<int>(80.0f * u[3]));
    EXPECT_FLOAT_EQ(p[0].frequency, 1800.0f + 1200.0f * u[1]);
    EXPECT_FLOAT_EQ(p[0].slide, 2000.0f + 3000.0f * u[2]);
    EXPECT_FLOAT_EQ(p[0].volume, 0.03f + 0.02f * u[4]);
    EXPECT_FLOAT_EQ(p[0].decay, 0.998f);
  }
  {
    Recorded sounds;
    sounds.update_ambient(3, 1e6f);  // mud: a noise and a tone
    const auto& p = sounds.output().played;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kind, EventSound::Kind::Noise);
    EXPECT_EQ(p[0].duration.count(), 40 + static_cast<int>(60.0f * u[1]));
    EXPECT_FLOAT_EQ(p[0].volume, 0.02f + 0.015f * u[2]);
    EXPECT_EQ(p[1].kind, EventSound::Kind::Tone);
    EXPECT_EQ(p[1].duration, 30ms);
    EXPECT_FLOAT_EQ(p[1].frequency, 800.0f + 600.0f * u[3]);
    EXPECT_FLOAT_EQ(p[1].slide, -500.0f);
    EXPECT_FLOAT_EQ(p[1].volume, 0.01f + 0.01f * u[4]);
  }
}

TEST(AmbientTest, RateAndKindFollowTheTheme) {
  struct Row {
    std::size_t theme;
    float per_second;
    std::size_t sounds_per_event;
    float frequency_low, frequency_high;  // of the (last) tone
  };
  for (const Row& row : {Row{0, 0.3f, 1, 1800, 3000}, Row{1, 0.4f, 2, 800, 1400}, Row{2, 0.15f, 1, 600, 800},
                         Row{3, 0.4f, 2, 800, 1400}, Row{4, 0.5f, 1, 3000, 7000}, Row{5, 0.5f, 1, 3000, 7000},
                         Row{6, 0.6f, 1, 80, 140}, Row{7, 0.3f, 1, 1800, 3000}, Row{8, 0.3f, 1, 1800, 3000},
                         Row{9, 0.5f, 1, 3000, 7000}, Row{10, 0.3f, 1, 1800, 3000}, Row{11, 0.6f, 1, 80, 140}}) {
    Recorded sounds;
    const int seconds = 2000;
    for (int frame = 0; frame < seconds * 60; ++frame) sounds.update_ambient(row.theme, 1.0f / 60.0f);
    const auto& p = sounds.output().played;
    ASSERT_EQ(p.size() % row.sounds_per_event, 0u);
    const float events = static_cast<float>(p.size() / row.sounds_per_event);
    EXPECT_NEAR(events / seconds, row.per_second, row.per_second * 0.2f) << row.theme;
    for (std::size_t i = row.sounds_per_event - 1; i < p.size(); i += row.sounds_per_event) {
      EXPECT_GE(p[i].frequency, row.frequency_low) << row.theme;
      EXPECT_LE(p[i].frequency, row.frequency_high) << row.theme;
    }
  }
}

TEST(AmbientTest, BedPerTheme) {
  using Bed = Ambience::Bed;
  const Ambience expected[] = {{Bed::Wind, 0.4f}, {Bed::Rain, 0.5f},     {Bed::Wind, 0.4f},     {Bed::Rain, 0.15f},
                               {Bed::Electric, 0.15f}, {Bed::Electric, 0.15f}, {Bed::Lava, 1.0f}, {Bed::Wind, 0.4f},
                               {Bed::Wind, 0.4f},  {Bed::Electric, 0.15f}, {Bed::Wind, 0.4f},  {Bed::Lava, 0.8f}};
  for (std::size_t theme = 0; theme < 12; ++theme) EXPECT_EQ(ambience_for(theme), expected[theme]) << theme;
  EXPECT_EQ(ambience_for(12), (Ambience{Bed::Lava, 0.8f}));
  EXPECT_EQ(ambience_for(255), (Ambience{Bed::Lava, 0.8f}));
}

// ---- The real sound system ----

TEST(SystemOutputTest, WithoutADeviceEverythingReturns) {
  GameSounds sounds{SystemOutput{songloom::system::SoundSystem{std::nullopt}}};
  sounds.play_explosion();
  sounds.play_victory();
  sounds.play_crash(1.0f);
  for (int i = 0; i < 100; ++i) sounds.update_ambient(6, 1.0f);
  sounds.apply_volumes();
  EXPECT_FALSE(sounds.output().system().is_present());
}

TEST(SystemOutputTest, DelayedNotesStartAfterTheirDelay) {
  audioout::Mixer mixer(1, 44'100);
  songloom::system::SoundSystem system(
      songloom::system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{1, 44'100, 512}));
  GameSounds sounds{SystemOutput{std::move(system)}};
  sounds.play_final_lap();  // 120 ms notes at 0, 160 and 320 ms

  std::vector<float> out(44'100 / 2);
  mixer.render(out);
  const auto at_ms = [](std::size_t ms) { return ms * 441 / 10; };
  EXPECT_GT(rms(out, at_ms(0), at_ms(60)), 0.01);
  EXPECT_LT(rms(out, at_ms(125), at_ms(158)), 1e-4);
  EXPECT_GT(rms(out, at_ms(162), at_ms(220)), 0.01);
  EXPECT_LT(rms(out, at_ms(285), at_ms(318)), 1e-4);
  EXPECT_GT(rms(out, at_ms(322), at_ms(380)), 0.01);
  EXPECT_LT(rms(out, at_ms(445), at_ms(500)), 1e-4);
}

TEST(SystemOutputTest, EffectsVolumeReachesTheMixer) {
  const auto loudness = [](float effects) {
    audioout::Mixer mixer(1, 44'100);
    GameSounds sounds{SystemOutput{songloom::system::SoundSystem(
        songloom::system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{1, 44'100, 512}))}};
    sounds.set_volumes({.music = 1.0f, .effects = effects, .ambient = 1.0f});
    sounds.play_countdown_go();
    std::vector<float> out(44'100 / 10);
    mixer.render(out);
    return rms(out, 0, out.size());
  };
  const double full = loudness(1.0f);
  EXPECT_GT(full, 0.01);
  EXPECT_NEAR(loudness(0.5f) / full, 0.5, 0.01);
  EXPECT_EQ(loudness(0.0f), 0.0);
}

}  // namespace
}  // namespace rallox::sound
