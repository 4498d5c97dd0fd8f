#include "race/step.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "race/camera_zoom.hpp"
#include "race/flow.hpp"
#include "race/simulation.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using rallox_logic::RaceEvent;
using rallox_logic::RaceEventKind;
using ::testing::ElementsAre;

using Update = GameFixture;

// A game with one keyboard seat (or more) in a race on course 0 with `bots` computer drivers.
Game& racing(std::optional<Game>& slot, std::size_t seats = 1, std::size_t bots = 0) {
  slot.emplace();
  Game& game = *slot;
  const InputSource devices[] = {InputSource::wasd(), InputSource::arrows(), InputSource::gamepad(1),
                                 InputSource::gamepad(2)};
  for (std::size_t i = 0; i < seats; ++i) try_join(game.seats.lobby, devices[i], game.sounds);
  game.options.bots = bots;
  start_race(game);
  return game;
}

TEST_F(Update, TheCountdownTicksEachQuarterSecondAndGoesRacingWithTheGoTone) {
  std::optional<Game> slot;
  Game& game = racing(slot);
  forget_sounds(game);
  std::vector<std::size_t> ticks, go;
  std::size_t racing_at = 0;
  for (std::size_t update = 1; update <= 70 && racing_at == 0; ++update) {
    const std::size_t before = game.sounds->recorded().size();
    game.update(step);
    for (std::size_t i = before; i < game.sounds->recorded().size(); ++i) {
      const SoundCall& call = game.sounds->recorded()[i];
      if (call.cue == Cue::CountdownTick) ticks.push_back(update);
      if (call.cue == Cue::CountdownGo) go.push_back(update);
    }
    if (game.scene == Scene::Racing) racing_at = update;
  }
  EXPECT_THAT(ticks, ElementsAre(1u, 16u, 31u, 46u));
  EXPECT_THAT(go, ElementsAre(racing_at));
  EXPECT_EQ(racing_at, 61u);  // the step of 1/60 s is a hair short of it
}

TEST_F(Update, TheClockRunsOnTheScaledStepAndStopsWhileFrozen) {
  Game game;
  game.portal.controls->time_scale = 2.0f;
  game.update(0.25f);
  EXPECT_EQ(game.time, 0.5f);

  game.portal.controls->paused = true;
  game.update(0.25f);
  EXPECT_EQ(game.time, 0.5f);

  // Online play runs on the raw step whatever the controls say.
  game.scene = Scene::Online;
  game.update(0.25f);
  EXPECT_EQ(game.time, 0.75f);
}

TEST_F(Update, PausedAndFinishedRacesStandStill) {
  std::optional<Game> slot;
  Game& game = racing(slot, 1, 2);
  ASSERT_TRUE(run_countdown(game));
  for (const Scene still : {Scene::Paused, Scene::Finished, Scene::Editor}) {
    game.scene = still;
    const auto position = game.race.state->players[1].car.position;
    forget_sounds(game);
    run_updates(game, 5);
    EXPECT_EQ(game.race.state->players[1].car.position, position);
    EXPECT_TRUE(game.sounds->recorded().empty());
  }
}

// ---- Events ----

struct ReactionCase {
  const char* name;
  RaceEvent event;
  std::vector<SoundCall> sounds;
  float shake;
};

SoundCall cue(Cue c, float value = 0.0f) { return {.op = SoundCall::Op::Cue, .cue = c, .a = value}; }
RaceEvent event(RaceEventKind kind, std::size_t player = 0, float value = 0.0f) {
  return {.kind = kind, .value = value, .player = player};
}

class EventReactions : public GameFixture, public ::testing::WithParamInterface<ReactionCase> {};

// One seat and one computer driver (player 1) in a three-lap race; the seat has done one lap.
TEST_P(EventReactions, PlayTheirSoundAndShakeTheCamera) {
  const ReactionCase& c = GetParam();
  std::optional<Game> slot;
  Game& game = racing(slot, 1, 1);
  game.race.state->players[0].laps = 1;
  game.race.state->players[1].laps = 2;
  forget_sounds(game);

  const RaceEvent events[] = {c.event};
  react_to_events(game.race, game.seats.lobby.slots.size(), game.sounds, events);
  EXPECT_EQ(std::vector<SoundCall>(game.sounds->recorded().begin(), game.sounds->recorded().end()), c.sounds);
  EXPECT_EQ(game.race.shake, c.shake);
}

using K = RaceEventKind;
INSTANTIATE_TEST_SUITE_P(
    Table, EventReactions,
    ::testing::Values(ReactionCase{"explosion", event(K::WreckExplosion, 1), {cue(Cue::Explosion)}, 0.0f},
                      ReactionCase{"hard_impact", event(K::HardImpact, 1, 0.5f), {cue(Cue::Crash, 0.5f)}, 2.0f},
                      ReactionCase{"light_impact", event(K::LightImpact, 0, 0.4f), {cue(Cue::WallHit, 0.4f)}, 1.0f},
                      ReactionCase{"boost_pad", event(K::BoostPad), {cue(Cue::Boost)}, 0.0f},
                      ReactionCase{"drift_boost", event(K::DriftBoost, 0, 130.0f), {cue(Cue::DriftBoost, 0.5f)}, 0.0f},
                      ReactionCase{"lap_of_a_seat", event(K::Lap, 0), {cue(Cue::FinishLine)}, 0.0f},
                      ReactionCase{"last_lap_of_a_computer_driver", event(K::Lap, 1), {cue(Cue::FinishLine)}, 0.0f},
                      ReactionCase{"finished", event(K::Finished, 1), {cue(Cue::Victory)}, 0.0f},
                      ReactionCase{"splash", event(K::Splash, 1), {cue(Cue::Splash)}, 0.0f},
                      ReactionCase{"backwards", event(K::Backwards, 0), {cue(Cue::Back)}, 0.0f},
                      ReactionCase{"shot_of_a_seat", event(K::Shot, 0), {cue(Cue::Shot)}, 0.0f},
                      ReactionCase{"shot_of_a_computer_driver", event(K::Shot, 1), {}, 0.0f},
                      ReactionCase{"hit", event(K::Hit, 1), {cue(Cue::Hit)}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Update, ASeatStartingItsLastLapHearsTheJingleAndTheMusicTurns) {
  std::optional<Game> slot;
  Game& game = racing(slot, 2);
  game.race.state->players[1].laps = 2;  // of 3
  forget_sounds(game);
  const RaceEvent events[] = {event(K::Lap, 1), event(K::Lap, 1)};
  react_to_events(game.race, game.seats.lobby.slots.size(), game.sounds, events);
  const SoundCall final_lap_music{.op = SoundCall::Op::FinalLapMusic};
  EXPECT_THAT(game.sounds->recorded(),
              ElementsAre(cue(Cue::FinalLap), final_lap_music, cue(Cue::FinalLap), final_lap_music));
}

TEST_F(Update, ShakeIsCappedAndFadesWithTheSetting) {
  std::optional<Game> slot;
  Game& game = racing(slot);
  const RaceEvent events[] = {event(K::HardImpact, 0, 3.0f), event(K::HardImpact, 0, 3.0f)};
  react_to_events(game.race, game.seats.lobby.slots.size(), game.sounds, events);
  EXPECT_EQ(game.race.shake, 15.0f);

  ASSERT_TRUE(run_countdown(game));
  game.profile.settings.screen_shake = 0.0f;
  game.race.shake = 15.0f;
  run_updates(game, 1);
  EXPECT_FLOAT_EQ(game.race.shake, 15.0f - 8.0f * step);
  EXPECT_EQ(game.race.shake_offset, (std::array<float, 2>{0.0f, 0.0f}));
  game.profile.settings.screen_shake = 1.0f;
  run_updates(game, 1);
  EXPECT_GT(std::abs(game.race.shake_offset[0]) + std::abs(game.race.shake_offset[1]), 0.0f);
}

// ---- Camera zoom ----

TEST(ZoomBase, IsTheViewHeightOverSixty) {
  EXPECT_EQ(zoom_base(split_view_height(720.0f, 1)), 12.0f);
  EXPECT_EQ(zoom_base(split_view_height(720.0f, 2)), 12.0f);  // two views side by side, full height
  EXPECT_EQ(zoom_base(split_view_height(720.0f, 3)), 6.0f);
  EXPECT_EQ(zoom_base(split_view_height(720.0f, 4)), 6.0f);
  EXPECT_EQ(zoom_base(split_view_height(1080.0f, 1)), 18.0f);
}

TEST_F(Update, TheFirstRacingStepZoomsFromTheBaseOfItsViewsHeight) {
  for (const std::size_t seats : {1u, 2u, 3u, 4u}) {
    std::optional<Game> slot;
    Game& game = racing(slot, seats);
    ASSERT_TRUE(run_countdown(game));  // the step that starts the race does not zoom
    EXPECT_EQ(game.race.zoom, 0.0f);
    run_updates(game, 1);
    const float base = seats >= 3 ? 6.0f : 12.0f;
    // The cars leave the grid at 250 px/s: the target is 1 - 250/800 of the base.
    const float target = (1.0f - 250.0f / 800.0f) * base;
    EXPECT_LT(game.race.zoom, base) << seats << " seats";
    EXPECT_GT(game.race.zoom, target) << seats << " seats";
    // A long stretch at speed settles on the target, at most 65 % of the base.
    game.seats.held_keys.press("KeyW");
    run_updates(game, 120);
    EXPECT_GE(game.race.zoom, 0.65f * base - 0.01f) << seats << " seats";
    EXPECT_LT(game.race.zoom, base) << seats << " seats";
  }
}

// ---- Seats ----

TEST_F(Update, KeyboardAndGamepadSeatsDriveTheirCars) {
  std::optional<Game> slot;
  Game& game = racing(slot, 3);
  ASSERT_TRUE(run_countdown(game));
  game.seats.held_keys.press("KeyA");
  game.seats.held_keys.press("ArrowUp");
  game.seats.held_keys.press("ControlRight");
  GamepadScript::connect(*game.seats.gamepads, 1);
  GamepadScript::set_button(*game.seats.gamepads, 1, GamepadButton::East, true);
  GamepadScript::set_button(*game.seats.gamepads, 1, GamepadButton::West, true);
  run_updates(game, 1);

  const auto& players = game.race.state->players;
  EXPECT_EQ(players[0].car.steer, -1.0f);
  EXPECT_FALSE(players[0].fire);
  EXPECT_EQ(players[1].car.throttle, 1.0f);
  EXPECT_TRUE(players[1].fire);
  EXPECT_EQ(players[2].car.throttle, -0.6f);
  EXPECT_TRUE(players[2].fire);

  // Unplugged mid-race: the car stops being driven and stops firing.
  GamepadScript::disconnect(*game.seats.gamepads, 1);
  run_updates(game, 1);
  EXPECT_EQ(players[2].car.throttle, 0.0f);
  EXPECT_FALSE(players[2].fire);
}

TEST_F(Update, ADoubleTapDashesWithItsSound) {
  std::optional<Game> slot;
  Game& game = racing(slot);
  ASSERT_TRUE(run_countdown(game));
  forget_sounds(game);
  for (int tap = 0; tap < 2; ++tap) {
    game.seats.held_keys.press("KeyE");
    run_updates(game, 2);
    game.seats.held_keys.release("KeyE");
    run_updates(game, 3);
  }
  EXPECT_EQ(count_of(game, Cue::Dash), 1u);
  EXPECT_GT(game.race.state->players[0].car.dash_cooldown, 0.0f);
}

TEST_F(Update, DriftTonesAnnounceEachRisingLevel) {
  std::optional<Game> slot;
  Game& game = racing(slot);
  ASSERT_TRUE(run_countdown(game));
  forget_sounds(game);
  std::vector<float> announced;
  for (const float timer : {0.6f, 1.2f, 1.2f, 0.2f, 1.6f}) {
    game.race.state->players[0].car.drift_timer = timer;
    const std::size_t before = game.sounds->recorded().size();
    run_updates(game, 1);
    for (std::size_t i = before; i < game.sounds->recorded().size(); ++i) {
      if (game.sounds->recorded()[i].cue == Cue::DriftLevel) announced.push_back(game.sounds->recorded()[i].a);
    }
  }
  // Level 1, level 2, nothing while it holds, nothing as it falls, then straight to 3.
  EXPECT_THAT(announced, ElementsAre(1.0f, 2.0f, 3.0f));
}

TEST_F(Update, AWreckedCarReadsNoInput) {
  std::optional<Game> slot;
  Game& game = racing(slot);
  ASSERT_TRUE(run_countdown(game));
  player::Player& seat = game.seats.lobby.slots[0].player;
  seat.tap_dir = 1.0f;
  seat.tap_time = 0.1f;
  seat.drift_level = 2;
  game.race.state->players[0].car.wrecked = true;
  game.seats.held_keys.press("KeyE");
  game.seats.held_keys.press("KeyF");
  run_updates(game, 1);
  EXPECT_EQ(seat.tap_time, 0.1f);
  EXPECT_EQ(seat.prev_strafe, 0.0f);
  EXPECT_EQ(seat.drift_level, 2);
  EXPECT_FALSE(game.race.state->players[0].fire);
}

// ---- Recording, engines, ambience, overtakes ----

TEST_F(Update, OneSeatRecordsItsGhostEveryTwentiethOfASecond) {
  std::optional<Game> slot;
  Game& game = racing(slot, 1, 2);
  ASSERT_TRUE(run_countdown(game));
  game.seats.held_keys.press("KeyW");
  for (int i = 0; i < 600; ++i) {
    const std::size_t before = game.race.ghost_recording.size();
    game.update(step);
    ASSERT_LE(game.race.ghost_recording.size(), before + 1);
    if (game.race.ghost_recording.size() > before) {
      const rallox_logic::Car& car = game.race.state->players[0].car;
      EXPECT_EQ(game.race.ghost_recording.back().x, car.position.x);
      EXPECT_EQ(game.race.ghost_recording.back().angle, car.angle());
    }
  }
  // 600 steps of a hair under 1/60 s each: 10 s less a few microseconds.
  EXPECT_EQ(game.race.ghost_recording.size(), 199u);

  std::optional<Game> two;
  Game& pair = racing(two, 2);
  ASSERT_TRUE(run_countdown(pair));
  run_updates(pair, 60);
  EXPECT_TRUE(pair.race.ghost_recording.empty());
}

TEST_F(Update, EveryCarsEngineFollowsItsSpeedAndTheMusicAdvancesOncePerStep) {
  std::optional<Game> slot;
  Game& game = racing(slot, 1, 3);
  game.seats.lobby.slots[0].player.car = 4;
  game.options.selected_track = 5;
  start_race(game);
  ASSERT_TRUE(run_countdown(game));
  forget_sounds(game);
  run_updates(game, 1);

  std::vector<SoundCall> engines;
  for (const SoundCall& call : game.sounds->recorded()) {
    if (call.op == SoundCall::Op::Engine) engines.push_back(call);
  }
  ASSERT_EQ(engines.size(), 4u);
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const rallox_logic::Car& car = game.race.state->players[i].car;
    EXPECT_EQ(engines[i].index, i);
    EXPECT_EQ(engines[i].a, car.speed());
    EXPECT_EQ(engines[i].b, simulation::engine_top_speed[static_cast<std::size_t>(car.variant)]);
    EXPECT_EQ(engines[i].c, car.throttle);
  }
  EXPECT_EQ(engines[0].b, 240.0f);  // the Glass
  EXPECT_EQ(calls_of(game, SoundCall::Op::Ambient), 1u);
  EXPECT_EQ(game.sounds->recorded().front(), (SoundCall{.op = SoundCall::Op::Ambient, .index = 5, .a = step}));
}

TEST_F(Update, AChangeOfPlaceSoundsOncePerPause) {
  std::optional<Game> slot;
  Game& game = racing(slot, 1, 3);
  forget_sounds(game);
  const auto places = [&](std::size_t seat_place, float step_length) {
    std::vector<std::size_t> standings{1, 2, 3};
    standings.insert(standings.begin() + static_cast<std::ptrdiff_t>(seat_place - 1), 0);
    sound_overtakes(game.race, game.seats.lobby, game.sounds, standings, step_length);
  };
  places(3, 0.1f);  // the first place seen sounds nothing
  places(2, 0.1f);  // up: overtake
  places(3, 0.1f);  // back down within 1.2 s: recorded, not sounded
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Overtake});
  EXPECT_EQ(game.race.last_places[0], 3u);
  places(3, 1.0f);  // the pause runs out
  places(4, 0.1f);  // down: overtaken
  EXPECT_EQ(cues(game), (std::vector<Cue>{Cue::Overtake, Cue::Overtaken}));
  EXPECT_FLOAT_EQ(game.race.overtake_cooldowns[0], 1.1f);
}

// ---- Test drives ----

TEST_F(Update, ATestDriveEndsBackInTheEditor) {
  std::optional<Game> slot;
  slot.emplace();
  Game& game = *slot;
  join(game, {InputSource::wasd()});
  game.editor.emplace("Trial", "trial");
  game.editor->test_drive = true;
  start_race(game);
  ASSERT_TRUE(run_countdown(game));
  forget_sounds(game);
  game.race.state->race_over = true;
  run_updates(game, 1);
  EXPECT_EQ(game.scene, Scene::Editor);
  EXPECT_FALSE(game.race.state.has_value());
  EXPECT_TRUE(game.race.session.has_value());
  EXPECT_FALSE(game.editor->test_drive);
  EXPECT_EQ(game.profile.stats.get(rallox_profile::Stat::Races), 0.0);
  EXPECT_EQ(calls_of(game, SoundCall::Op::StopEngines), 1u);
  EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
}

TEST_F(Update, TheMenuWithoutATestDriveOnlyMovesTheClock) {
  Game game;
  game.toasts.push_kind(rallox_profile::ToastKind{rallox_profile::ToastKind::Car{1}});
  forget_sounds(game);
  run_updates(game, 30);
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_TRUE(game.sounds->recorded().empty());
  EXPECT_GT(game.time, 0.49f);
  ASSERT_EQ(game.toasts.size(), 1u);
  EXPECT_LT(game.toasts.items()[0].remaining, 4.0f);
}

}  // namespace
}  // namespace rallox::game
