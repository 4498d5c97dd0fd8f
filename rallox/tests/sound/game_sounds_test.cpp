/*
 * Checks the game's event sounds, engine formulas and ambience, as numbers and as audio. Recorded
 * keeps the EventSound values of each call, which gives exact frequencies, volumes and counts.
 * Rendered plays a real sound set into a mixer that the test pulls, which gives timing, pitch and
 * loudness. Both take the same play calls, so one table of events serves either. Ambience is drawn
 * from a generator with a fixed start, so its values can be worked out in advance and every run is
 * the same.
 */
#include "recording_output.hpp"

#include "sound/sound.hpp"

#include "audioout/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace rallox::sound {
namespace {

using namespace std::chrono_literals;

using testing::Recorded;
using testing::rms;

// A mono mixer at 44,100 Hz that the test pulls itself, with a sound set playing into it.
struct Rendered {
  // Declared before sounds, whose initialiser takes mixer.input(), and therefore also destroyed
  // after it.
  audioout::Mixer mixer{1, 44'100};
  GameSounds sounds{SystemOutput{songloom::system::SoundSystem(
      songloom::system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{1, 44'100, 512}))}};

  // Renders the next ms milliseconds, going on from the last pull. Multiplying before dividing
  // keeps the 44.1 frames per millisecond: 50 ms gives 2,205 frames, where 50 * 44 would give
  // 2,200.
  std::vector<float> pull(std::size_t ms) {
    std::vector<float> out(ms * 441 / 10);
    mixer.render(out);
    return out;
  }
};

// Rounds down exactly as pull does, so frame_at(ms) is also the length of pull(ms).
constexpr std::size_t frame_at(std::size_t ms) { return ms * 441 / 10; }

// The frequency of the tone in [from, to), from its rising zero crossings.
float tone_frequency(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // A single crossing bounds no period, and last - first would be 0. Callers get 0 for silence,
  // which fails their lower limits.
  if (crossings < 2) return 0.0f;
  // n crossings enclose n - 1 periods. An 800 Hz tone crosses about every 55.1 frames: 32
  // crossings span some 1,709 frames, and 31 * 44,100 / 1,709 is about 800.
  return static_cast<float>(crossings - 1) * 44'100.0f / static_cast<float>(last - first);
}

// A template over the sound set, so the same events can run on GameSounds for audio and on
// Recorded for values.
template <class Sounds>
struct EventCase {
  const char* name;
  std::function<void(Sounds&)> play;
  std::size_t length_ms;  // until the end of its last sound
};

// Every event operation with the time its sounds take, delays included.
template <class Sounds>
std::vector<EventCase<Sounds>> event_cases() {
  // Each length is the latest delay plus duration in the event: the final lap's third note starts
  // at 320 ms and lasts 120, which makes 440. A new row also needs a digest at the same place in
  // EveryEventPlaysTheRecordedSamples.
  return {
      {"navigate", [](Sounds& s) { s.play_navigate(); }, 40},
      {"toggle", [](Sounds& s) { s.play_toggle(); }, 50},
      {"confirm", [](Sounds& s) { s.play_confirm(); }, 80},
      {"back", [](Sounds& s) { s.play_back(); }, 80},
      {"join", [](Sounds& s) { s.play_join(); }, 140},
      {"countdown tick", [](Sounds& s) { s.play_countdown_tick(); }, 80},
      {"countdown go", [](Sounds& s) { s.play_countdown_go(); }, 150},
      {"boost", [](Sounds& s) { s.play_boost(); }, 200},
      {"crash", [](Sounds& s) { s.play_crash(1.0f); }, 120},
      {"wall hit", [](Sounds& s) { s.play_wall_hit(0.5f); }, 60},
      {"splash", [](Sounds& s) { s.play_splash(); }, 100},
      {"dash", [](Sounds& s) { s.play_dash(); }, 100},
      {"drift level", [](Sounds& s) { s.play_drift_level(2); }, 60},
      {"drift boost", [](Sounds& s) { s.play_drift_boost(1.0f); }, 150},
      {"finish line", [](Sounds& s) { s.play_finish_line(); }, 250},
      {"final lap", [](Sounds& s) { s.play_final_lap(); }, 440},
      {"victory", [](Sounds& s) { s.play_victory(); }, 600},
      {"overtake", [](Sounds& s) { s.play_overtake(); }, 160},
      {"overtaken", [](Sounds& s) { s.play_overtaken(); }, 160},
      {"shot", [](Sounds& s) { s.play_shot(); }, 70},
      {"hit", [](Sounds& s) { s.play_hit(); }, 140},
      {"explosion", [](Sounds& s) { s.play_explosion(); }, 630},
  };
}

TEST(GameSoundsTest, EveryEventSoundsAtOnceAndEndsWithItsLastSound) {
  for (const auto& c : event_cases<GameSounds>()) {
    SCOPED_TRACE(c.name);
    // A new mixer for each event, so no tail of the one before is mixed in.
    Rendered out;
    c.play(out.sounds);
    // The extra 100 ms lets a sound that runs too long be heard and fail the end check.
    const std::vector<float> samples = out.pull(c.length_ms + 100);
    const auto heard = [](float s) { return s != 0.0f; };
    const auto first = std::find_if(samples.begin(), samples.end(), heard);
    ASSERT_NE(first, samples.end()) << "silent";
    // 45 frames are just over 1 ms at 44,100 Hz.
    EXPECT_LT(first - samples.begin(), 45) << "starts later than 1 ms";
    // base() of the reverse iterator points just past the last nonzero sample, so end is a frame
    // count.
    const std::size_t end =
        static_cast<std::size_t>(std::find_if(samples.rbegin(), samples.rend(), heard).base() - samples.begin());
    EXPECT_LE(end, frame_at(c.length_ms));
    // The fade may reach exact zero a little early. For navigate, 40 ms long, the end has to lie
    // above frame 1,543 and at or below 1,764.
    EXPECT_GT(end, frame_at(c.length_ms - 5)) << "ends early";
  }
}

// Each event plays the samples it played before voices were rendered in blocks.
TEST(GameSoundsTest, EveryEventPlaysTheRecordedSamples) {
  // Kept in the order of event_cases; the name check below stops the test when the two drift
  // apart. After an intended change to a sound, its new digest can be taken from the failure
  // message, which prints it in hexadecimal.
  const std::vector<std::pair<std::string, std::uint64_t>> recorded{
      {"navigate", 0xcfa1d1408a8fa149},     {"toggle", 0x8b32ec045e68fd63},      {"confirm", 0x7054c169d8c7b753},
      {"back", 0xcfe76bddbd0fc227},         {"join", 0xdac3adbad263e005},        {"countdown tick", 0xeadc7afd40354ae1},
      {"countdown go", 0xca9ced6759133c27}, {"boost", 0xf61bd5fe3f37241d},       {"crash", 0x1fc54a9c6a5d8ed5},
      {"wall hit", 0xa748ffdeb139394a},     {"splash", 0xdace3cb6f499b794},      {"dash", 0xb4af252923e313f5},
      {"drift level", 0x48bc003bad7644b6},  {"drift boost", 0xc4c442d5bacf707f}, {"finish line", 0xbcbd07cf82108e82},
      {"final lap", 0x071b510813e7ea23},    {"victory", 0x179a939bb59e7117},     {"overtake", 0x3a59f949fc590898},
      {"overtaken", 0x8d94bdbfd7938749},    {"shot", 0x537c1abe4cafb159},        {"hit", 0x2ff06297c5b379c9},
      {"explosion", 0x3254a89c0d6965de},
  };
  const auto cases = event_cases<GameSounds>();
  ASSERT_EQ(cases.size(), recorded.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(cases[i].name, recorded[i].first);
    Rendered out;
    cases[i].play(out.sounds);
    // The silent 100 ms at the end is digested too, so pulling a different length would change the
    // digests even with the same sounds.
    const std::uint64_t digest =
        testing::continue_digest(basis::fnv1a64_offset_basis, out.pull(cases[i].length_ms + 100));
    EXPECT_EQ(digest, recorded[i].second) << cases[i].name << std::hex << ": 0x" << digest;
  }
}

// The notes of a tune, each measured a little after its start: rising, falling or the same.
TEST(GameSoundsTest, TunesMoveTheirWay) {
  // Same is for a tune that repeats one note; its check allows 40 Hz, since a pitch measured from
  // crossings is only approximate.
  enum class Way { Up, Down, Same };
  struct Tune {
    const char* name;
    std::function<void(GameSounds&)> play;
    std::vector<std::size_t> note_starts_ms;
    Way way;
  };
  const Tune tunes[] = {
      {"join", [](GameSounds& s) { s.play_join(); }, {0, 60}, Way::Up},
      {"finish line", [](GameSounds& s) { s.play_finish_line(); }, {0, 100}, Way::Up},
      {"victory", [](GameSounds& s) { s.play_victory(); }, {0, 150, 300}, Way::Up},
      {"overtake", [](GameSounds& s) { s.play_overtake(); }, {0, 70}, Way::Up},
      {"overtaken", [](GameSounds& s) { s.play_overtaken(); }, {0, 70}, Way::Down},
      {"final lap", [](GameSounds& s) { s.play_final_lap(); }, {0, 160, 320}, Way::Same},
  };
  for (const Tune& tune : tunes) {
    SCOPED_TRACE(tune.name);
    Rendered out;
    tune.play(out.sounds);
    const std::vector<float> samples = out.pull(700);
    std::vector<float> pitches;
    for (const std::size_t start : tune.note_starts_ms) {
      // Measuring from 5 to 35 ms skips the start of the note and stops before the next one, which
      // comes 60 ms later at the closest. At 300 Hz the window still holds 9 periods.
      pitches.push_back(tone_frequency(samples, frame_at(start + 5), frame_at(start + 35)));
      EXPECT_GT(pitches.back(), 300.0f) << "a note at " << start << " ms";
    }
    for (std::size_t i = 1; i < pitches.size(); ++i) {
      switch (tune.way) {
        case Way::Up:
          // A factor of 1.1 is about 1.65 semitones, well beyond measuring error.
          EXPECT_GT(pitches[i], pitches[i - 1] * 1.1f) << i;
          break;
        case Way::Down:
          EXPECT_LT(pitches[i], pitches[i - 1] / 1.1f) << i;
          break;
        case Way::Same:
          EXPECT_NEAR(pitches[i], pitches[i - 1], 40.0f) << i;
          break;
      }
    }
  }
}

TEST(GameSoundsTest, TheStartSignalAndHigherDriftLevelsSoundHigher) {
  const auto pitch = [](const std::function<void(GameSounds&)>& play) {
    Rendered out;
    play(out.sounds);
    return tone_frequency(out.pull(50), frame_at(5), frame_at(45));
  };
  const float tick = pitch([](GameSounds& s) { s.play_countdown_tick(); });
  EXPECT_NEAR(tick, 800.0f, 40.0f);
  EXPECT_GT(pitch([](GameSounds& s) { s.play_countdown_go(); }), tick * 1.2f);
  // Level 1 is compared with 0 and so only has to have a measurable pitch; levels 2 and 3 each
  // have to rise by more than a fifth.
  float previous = 0.0f;
  for (std::uint8_t level = 1; level <= 3; ++level) {
    const float now = pitch([level](GameSounds& s) { s.play_drift_level(level); });
    EXPECT_GT(now, previous * 1.2f) << int{level};
    previous = now;
  }
}

TEST(GameSoundsTest, IntensitiesAreClamped) {
  struct Case {
    float intensity;
    float noise_volume;
    float tone_volume;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows fit a noise of 0.3 and a tone of 0.15 times the intensity, which is held between 0.05
  // and 1: an intensity of 0 gives 0.3 * 0.05 = 0.015, and 5 counts as 1. NaN lands on the lower
  // limit, so it cannot reach a volume.
  for (const Case& c : {Case{0.0f, 0.015f, 0.0075f}, Case{5.0f, 0.3f, 0.15f}, Case{0.5f, 0.15f, 0.075f},
                        Case{-1.0f, 0.015f, 0.0075f}, Case{nan, 0.015f, 0.0075f}}) {
    Recorded sounds;
    sounds.play_crash(c.intensity);
    const auto& played = sounds.output().played;
    ASSERT_EQ(played.size(), 2u);
    EXPECT_FLOAT_EQ(played[0].volume, c.noise_volume) << c.intensity;
    EXPECT_FLOAT_EQ(played[1].volume, c.tone_volume) << c.intensity;
  }
  // These rows fit a volume of 0.2 times the intensity, held between 0.01 and 0.1: 0.3 gives 0.06,
  // and 2.0 stops at 0.1.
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
  // Each boost plays two sounds and each level one, so p[0] and p[1] belong to the first boost,
  // p[2] and p[3] to the second, and p[4] and p[5] to the levels. The boosts fit 300 + 300c Hz at
  // a volume of 0.1 + 0.08c, with a second sound at 0.05c: for c = 0.5 that is 450 Hz, 0.14 and
  // 0.025.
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

TEST(GameSoundsTest, EffectsVolumeScalesEveryEventSound) {
  for (const auto& c : event_cases<Recorded>()) {
    SCOPED_TRACE(c.name);
    Recorded full;
    c.play(full);
    const std::vector<EventSound>& expected = full.output().played;
    ASSERT_FALSE(expected.empty());
    // At 0 the events are still played, with a volume of 0, so the number of sounds has to match
    // there too.
    for (const float effects : {0.0f, 0.25f}) {
      Recorded scaled;
      scaled.set_volumes({.music = 1.0f, .effects = effects, .ambient = 1.0f});
      c.play(scaled);
      const std::vector<EventSound>& played = scaled.output().played;
      ASSERT_EQ(played.size(), expected.size());
      for (std::size_t i = 0; i < played.size(); ++i) {
        // Putting the full volume back into a copy lets one comparison cover all the other fields.
        EventSound unscaled = played[i];
        unscaled.volume = expected[i].volume;
        EXPECT_EQ(unscaled, expected[i]) << i << ": only the volume changes";
        EXPECT_FLOAT_EQ(played[i].volume, expected[i].volume * effects) << i;
      }
    }
  }
}

TEST(GameSoundsTest, ApplyVolumesSetsTheAmbienceAndMusicVolumes) {
  Recorded sounds;
  sounds.set_volumes({.music = 0.2f, .effects = 0.3f, .ambient = 0.4f});
  sounds.apply_volumes();
  ASSERT_EQ(sounds.output().ambient_volumes.size(), 1u);
  EXPECT_EQ(sounds.output().ambient_volumes[0], 0.4f);
  EXPECT_EQ(sounds.music().master_volume(), 0.2f);
  // The effects volume is not sent anywhere here; it takes effect as each event is played.
  EXPECT_TRUE(sounds.output().played.empty());
}

// ---- Engines ----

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
  // With r = speed / top held between 0 and 2, the rows fit a pitch of 0.8 + 2r and a gain of (0.3
  // + 0.7r)(0.3 + 0.7|throttle|). For 900 of 300, r stops at 2, which gives 0.8 + 4 = 4.8 and 1.7
  // * 1.0 = 1.7. NaN counts as r = 0, so it does not spread into the voice.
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
  // 12 and 200 lie beyond the twelve themes; they play nothing but still have to advance the
  // generator.
  for (std::size_t theme : {0u, 6u, 11u, 12u, 200u}) {
    Recorded sounds;
    std::uint32_t expected = 54321;
    for (int call = 0; call < 3; ++call) {
      sounds.update_ambient(theme, 1.0f / 60.0f);
      // The number of draws is fixed, whether or not a sound plays. If it depended on the outcome,
      // each later sound would shift with the theme. The unsigned arithmetic wraps at 32 bits as
      // part of the generator.
      for (int i = 0; i < 6; ++i) expected = lcg(expected);
      EXPECT_EQ(sounds.ambient_state(), expected) << theme;
    }
  }
}

TEST(AmbientTest, ThemesBeyondTheCoursesPlayNothing) {
  Recorded sounds;
  // With so large a dt a theme that has a rate would play on every call, so silence means there is
  // no rate at all.
  for (int i = 0; i < 1000; ++i) sounds.update_ambient(12, 1000.0f);
  EXPECT_TRUE(sounds.output().played.empty());
}

TEST(AmbientTest, SoundsAreDrawnFromTheGeneratorStates) {
  // A huge dt makes every call play; the states of the first call decide the values.
  std::uint32_t x = 54321;
  float u[6];
  for (float& v : u) {
    x = lcg(x);
    // The upper 16 bits give a fraction from 0 up to 65535/65536, never 1. The low bits would
    // serve badly: with an odd factor and an odd increment, the lowest one merely alternates.
    v = static_cast<float>(x >> 16) / 65536.0f;
  }
  {
    Recorded sounds;
    sounds.update_ambient(0, 1e6f);
    const auto& p = sounds.output().played;
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, EventSound::Kind::Tone);
    // The cast drops the fraction, and u stays below 1, so durations run from 60 to 139 ms.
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
    // u[1] sets a duration here but the frequency in theme 0: the draws are taken by position, and
    // each theme gives them its own use. Changing their order changes every sound.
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
    // Long enough for the 20% tolerance: the rarest theme, at 0.15 per second, still gives about
    // 300 events, and a deviation of 60 is more than three times the usual scatter. That makes
    // 120,000 frames a row.
    const int seconds = 2000;
    for (int frame = 0; frame < seconds * 60; ++frame) sounds.update_ambient(row.theme, 1.0f / 60.0f);
    const auto& p = sounds.output().played;
    // Themes with two sounds per event have to play both or neither, so a remainder would mean a
    // split event.
    ASSERT_EQ(p.size() % row.sounds_per_event, 0u);
    const float events = static_cast<float>(p.size() / row.sounds_per_event);
    EXPECT_NEAR(events / seconds, row.per_second, row.per_second * 0.2f) << row.theme;
    // Starts at the last sound of the first event. With two per event it visits 1, 3, 5 and so on,
    // which are the tones; the noises before them are passed over.
    for (std::size_t i = row.sounds_per_event - 1; i < p.size(); i += row.sounds_per_event) {
      EXPECT_GE(p[i].frequency, row.frequency_low) << row.theme;
      EXPECT_LE(p[i].frequency, row.frequency_high) << row.theme;
    }
  }
}

TEST(AmbientTest, BedPerTheme) {
  using Bed = Ambience::Bed;
  const Ambience expected[] = {{Bed::Wind, 0.4f},      {Bed::Rain, 0.5f},      {Bed::Wind, 0.4f}, {Bed::Rain, 0.15f},
                               {Bed::Electric, 0.15f}, {Bed::Electric, 0.15f}, {Bed::Lava, 1.0f}, {Bed::Wind, 0.4f},
                               {Bed::Wind, 0.4f},      {Bed::Electric, 0.15f}, {Bed::Wind, 0.4f}, {Bed::Lava, 0.8f}};
  for (std::size_t theme = 0; theme < 12; ++theme) EXPECT_EQ(ambience_for(theme), expected[theme]) << theme;
  // Numbers past the last theme get the bed of theme 11, although update_ambient plays no single
  // sounds for them.
  EXPECT_EQ(ambience_for(12), (Ambience{Bed::Lava, 0.8f}));
  EXPECT_EQ(ambience_for(255), (Ambience{Bed::Lava, 0.8f}));
}

// ---- The real sound system ----

TEST(SystemOutputTest, WithoutADeviceEverythingReturns) {
  GameSounds sounds{SystemOutput{songloom::system::SoundSystem{std::nullopt}}};
  sounds.play_explosion();
  sounds.play_victory();
  sounds.play_crash(1.0f);
  // At 0.6 events per second, 100 steps of one second draw many sounds, so the ambient path is
  // really used without a device.
  for (int i = 0; i < 100; ++i) sounds.update_ambient(6, 1.0f);
  sounds.apply_volumes();
  EXPECT_FALSE(sounds.output().system().is_present());
}

TEST(SystemOutputTest, DelayedNotesStartAfterTheirDelay) {
  Rendered out;
  out.sounds.play_final_lap();  // 120 ms notes at 0, 160 and 320 ms
  const std::vector<float> samples = out.pull(500);
  EXPECT_GT(rms(samples, frame_at(0), frame_at(60)), 0.01);
  // The first note ends at 120 ms and the second starts at 160, so 125 to 158 lies inside the gap,
  // clear of both edges. The second ends at 280 and the third at 440, which places the other two
  // quiet windows.
  EXPECT_LT(rms(samples, frame_at(125), frame_at(158)), 1e-4);
  EXPECT_GT(rms(samples, frame_at(162), frame_at(220)), 0.01);
  EXPECT_LT(rms(samples, frame_at(285), frame_at(318)), 1e-4);
  EXPECT_GT(rms(samples, frame_at(322), frame_at(380)), 0.01);
  EXPECT_LT(rms(samples, frame_at(445), frame_at(500)), 1e-4);
}

TEST(SystemOutputTest, EffectsVolumeReachesTheMixer) {
  // Each volume gets its own mixer and plays from the start, so the same 100 ms are compared.
  const auto loudness = [](float effects) {
    Rendered out;
    out.sounds.set_volumes({.music = 1.0f, .effects = effects, .ambient = 1.0f});
    out.sounds.play_countdown_go();
    const std::vector<float> samples = out.pull(100);
    return rms(samples, 0, samples.size());
  };
  const double full = loudness(1.0f);
  // Makes sure there is a signal at full volume, since the next check divides by it.
  EXPECT_GT(full, 0.01);
  // RMS grows in proportion to the volume, so half the setting has to give half the value.
  EXPECT_NEAR(loudness(0.5f) / full, 0.5, 0.01);
  EXPECT_EQ(loudness(0.0f), 0.0);
}

}  // namespace
}  // namespace rallox::sound
