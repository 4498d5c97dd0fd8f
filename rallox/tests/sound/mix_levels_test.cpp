// The whole mix as the device plays it: music, ambience, engines and event sounds together.
// A derby's first collisions start a pile of loud one-shots within a few frames; the mix must
// stay within the soft-clip knee there, while the ordinary menu and race mixes never reach the
// limiter and come out sample for sample as they would without it.

#include "recording_output.hpp"

#include "sound/sound.hpp"

#include "songloom/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace rallox::sound {
namespace {

using rallox_logic::CarVariant;
using testing::peak;
using testing::PulledMixer;

constexpr float frame_step = 1.0f / 60.0f;
constexpr std::size_t frames_per_step = 735;  // 44,100 / 60

// Something the game asks of the sound set in one frame of a scene.
struct Call {
  std::size_t frame;
  std::function<void(GameSounds&)> play;
};

// A scene as the game plays it: its start (music, engines), then per frame the calls due, the
// frame's ambience and engine updates, and 1/60 s of output.
struct Scene {
  const char* name;
  std::function<void(GameSounds&)> start;
  std::function<void(GameSounds&)> every_frame;
  std::vector<Call> calls;
  std::size_t frames;
};

std::vector<float> render(const Scene& scene, std::optional<audioout::Limiter> limiter) {
  PulledMixer out(limiter);
  GameSounds sounds{SystemOutput{out.system()}};
  scene.start(sounds);
  std::vector<float> samples;
  samples.reserve(2 * frames_per_step * scene.frames);
  for (std::size_t frame = 0; frame < scene.frames; ++frame) {
    for (const Call& call : scene.calls) {
      if (call.frame == frame) call.play(sounds);
    }
    scene.every_frame(sounds);
    const std::vector<float> step = out.pull(frames_per_step);
    samples.insert(samples.end(), step.begin(), step.end());
  }
  return samples;
}

std::size_t count_at_or_above(const std::vector<float>& samples, float level) {
  return static_cast<std::size_t>(
      std::count_if(samples.begin(), samples.end(), [level](float sample) { return std::fabs(sample) >= level; }));
}

// The engines of a field of cars, all at `speed` of their top speed with the given throttle.
std::function<void(GameSounds&)> engines_at(std::size_t cars, float speed, float throttle) {
  return [=](GameSounds& sounds) {
    for (std::size_t car = 0; car < cars; ++car) sounds.update_engine(car, speed * 235.0f, 235.0f, throttle);
  };
}

// A two-seat derby with five computer cars in the arena of the first course theme, from the
// go: every car launched at full boost, and one second in, the first collisions as the game
// reported them: two crashes in one frame (both cars of a hit), the wreck's explosion in the
// next, a drift boost, then two full-impact crashes in one frame.
Scene derby_start() {
  constexpr std::array<CarVariant, 7> field{CarVariant::Racer,   CarVariant::Racer, CarVariant::Buggy,
                                            CarVariant::Drifter, CarVariant::Tank,  CarVariant::Glass,
                                            CarVariant::Truck};
  return {"derby start",
          [field](GameSounds& sounds) {
            sounds.start_racing_music(0);
            sounds.start_engines(field);
            sounds.play_countdown_go();
          },
          [](GameSounds& sounds) {
            sounds.update_ambient(0, frame_step);
            engines_at(7, 1.05f, 1.0f)(sounds);
          },
          {{62, [](GameSounds& s) { s.play_crash(1.0f); }},
           {62, [](GameSounds& s) { s.play_crash(0.35f); }},
           {63, [](GameSounds& s) { s.play_explosion(); }},
           {65, [](GameSounds& s) { s.play_drift_boost(0.3f); }},
           {66, [](GameSounds& s) { s.play_crash(1.0f); }},
           {66, [](GameSounds& s) { s.play_crash(1.0f); }}},
          90};
}

TEST(MixLevelsTest, ADerbyStartStaysWithinTheSoftClipKnee) {
  const Scene scene = derby_start();
  const std::vector<float> unlimited = render(scene, PulledMixer::unlimited);
  // Without the limiter the pile-up clips hard: the scene shows the fault.
  ASSERT_GT(count_at_or_above(unlimited, 0.99f), 100u);

  const std::vector<float> played = render(scene, songloom::system::output_limiter);
  EXPECT_LE(peak(played), songloom::soft_clip_knee);
  // Before the collisions the derby plays as it would without the limiter.
  const std::size_t first_hit = 2 * frames_per_step * 62;
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + first_hit, unlimited.begin()));
  // The limiter turns the mix down, not off: the collisions are the loudest moment heard.
  const float before = peak(std::span(played).first(first_hit));
  const float after = peak(std::span(played).subspan(first_hit));
  EXPECT_GT(after, before);
  std::printf("derby start: peak %.3f, %zu samples at 0.99 or above without the limiter; %.3f with it\n",
              static_cast<double>(peak(unlimited)), count_at_or_above(unlimited, 0.99f), static_cast<double>(after));
}

// The menu with its song and a few clicks; a single race on the first course theme with five
// cars at cruising speed, its ambience, a scrape, a light knock, a lap and an overtake.
std::vector<Scene> ordinary_scenes() {
  constexpr std::array<CarVariant, 5> cars{CarVariant::Racer, CarVariant::Buggy, CarVariant::Drifter, CarVariant::Tank,
                                           CarVariant::Truck};
  return {
      {"menu",
       [](GameSounds& sounds) { sounds.start_menu_music(); },
       [](GameSounds&) {},
       {{20, [](GameSounds& s) { s.play_navigate(); }},
        {40, [](GameSounds& s) { s.play_navigate(); }},
        {60, [](GameSounds& s) { s.play_confirm(); }},
        {80, [](GameSounds& s) { s.play_toggle(); }},
        {100, [](GameSounds& s) { s.play_back(); }}},
       120},
      {"race",
       [cars](GameSounds& sounds) {
         sounds.start_racing_music(0);
         sounds.start_engines(cars);
       },
       [](GameSounds& sounds) {
         sounds.update_ambient(0, frame_step);
         engines_at(5, 0.8f, 1.0f)(sounds);
       },
       {{10, [](GameSounds& s) { s.play_wall_hit(0.3f); }},
        {30, [](GameSounds& s) { s.play_crash(0.4f); }},
        {50, [](GameSounds& s) { s.play_finish_line(); }},
        {80, [](GameSounds& s) { s.play_overtake(); }},
        {100, [](GameSounds& s) { s.play_boost(); }}},
       120},
  };
}

TEST(MixLevelsTest, OrdinaryMixesPassTheLimiterUntouched) {
  for (const Scene& scene : ordinary_scenes()) {
    SCOPED_TRACE(scene.name);
    const std::vector<float> unlimited = render(scene, PulledMixer::unlimited);
    const std::vector<float> played = render(scene, songloom::system::output_limiter);
    ASSERT_EQ(played.size(), unlimited.size());
    const auto differs = std::mismatch(played.begin(), played.end(), unlimited.begin());
    EXPECT_EQ(differs.first, played.end()) << "first difference at sample " << (differs.first - played.begin());
    EXPECT_GT(testing::rms(played, 0, played.size()), 1e-3) << "the scene is heard";
    std::printf("%s: peak %.3f, rms %.4f\n", scene.name, static_cast<double>(peak(played)),
                testing::rms(played, 0, played.size()));
  }
}

}  // namespace
}  // namespace rallox::sound
