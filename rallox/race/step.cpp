// The countdown step, and one step of a running local race, in this order:
//   read_seat_inputs → RaceSession::tick → tracker → react_to_events → ease_zoom → shake_camera
//   → sample_ghost → (race over: finish, and nothing more) → tire marks → ambience
//   → update_engines → sound_overtakes
// Steps return what happened (the race's events); the sounds react to them through the
// `event_reactions` table.

#include "race/step.hpp"
#include "app/game.hpp"
#include "race/camera_zoom.hpp"
#include "race/flow.hpp"
#include "race/queries.hpp"
#include "race/simulation.hpp"

#include "basis/saturate.hpp"
#include "numbrik/float_functions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rallox::game {
namespace {

using rallox_logic::RaceEvent;
using rallox_logic::RaceEventKind;
using rallox_logic::RacePlayer;

// ---- Countdown ----

// The countdown in quarter seconds, rounded up: the tone sounds when it changes.
std::int32_t quarters_left(float countdown) {
  return basis::saturating_cast<std::int32_t>(std::ceil(4.0f * countdown));
}

// ---- Seat input ----

// The drift charge as the tone announces it: a level each half second from 0.5 s to 1.5 s.
std::uint8_t drift_level_of(float drift_timer) {
  if (drift_timer >= 1.5f) return 3;
  if (drift_timer >= 1.0f) return 2;
  if (drift_timer >= 0.5f) return 1;
  return 0;
}

// A wrecked car reads nothing: its seat's tap memory and drift level wait until it drives again.
void read_seat_inputs(Game& game, float step) {
  auto& players = game.race->players;
  for (SeatSlot& slot : game.seats.lobby.slots) {
    player::Player& seat = slot.player;
    if (!slot.source || seat.race_index >= players.size()) continue;
    RacePlayer& driven = players[seat.race_index];
    if (driven.car.wrecked) continue;

    driven.fire = player::read_device(*slot.source, driven.car, game.seats.held_keys,
                                      game.seats.gamepads ? &*game.seats.gamepads : nullptr);
    const float cooldown_before = driven.car.dash_cooldown;
    seat.check_dash(driven.car, step);
    // Only a dash restarts the cooldown.
    if (driven.car.dash_cooldown > cooldown_before) play(game.sounds, Cue::Dash);

    const std::uint8_t level = drift_level_of(driven.car.drift_timer);
    if (level > seat.drift_level) play(game.sounds, Cue::DriftLevel, static_cast<float>(level));
    seat.drift_level = level;
  }
}

// ---- Event reactions ----

struct EventReaction {
  Cue cue;
  float value_divisor = 0.0f;  // the cue's value is the event's value over this; 0: no value
  float shake_gain = 0.0f;     // the shake grows by the event's value times this
  bool seats_only = false;     // computer drivers' events make no sound
  bool final_lap = false;      // a seat starting its last lap hears the final-lap jingle instead
};

constexpr float max_shake = 15.0f;

// By event kind.
constexpr std::array<EventReaction, 11> event_reactions{{
    {Cue::Explosion},                            // wreck explosion
    {Cue::Crash, 1.0f, 4.0f},                    // hard impact
    {Cue::WallHit, 1.0f, 2.5f},                  // light impact
    {Cue::Boost},                                // boost pad
    {Cue::DriftBoost, 260.0f},                   // drift boost
    {Cue::FinishLine, 0.0f, 0.0f, false, true},  // lap completed
    {Cue::Victory},                              // finished
    {Cue::Splash},                               // splash
    {Cue::Back},                                 // finish line crossed backwards
    {Cue::Shot, 0.0f, 0.0f, true},               // shot fired
    {Cue::Hit},                                  // bullet hit
}};
static_assert(event_reactions.size() == static_cast<std::size_t>(RaceEventKind::Hit) + 1);

bool starts_last_lap(const Game& game, const RaceEvent& event) {
  const auto& players = game.race->players;
  return event.player < game.seats.lobby.slots.size() && event.player < players.size() &&
         players[event.player].laps + 1 == game.race->track.laps;
}

void react_to(Game& game, const RaceEvent& event) {
  const auto kind = static_cast<std::size_t>(event.kind);
  if (kind >= event_reactions.size()) return;
  const EventReaction& reaction = event_reactions[kind];
  const bool from_seat = event.player < game.seats.lobby.slots.size();

  if (reaction.shake_gain > 0.0f) game.shake = std::min(game.shake + reaction.shake_gain * event.value, max_shake);
  if (!game.sounds || (reaction.seats_only && !from_seat)) return;
  if (reaction.final_lap && starts_last_lap(game, event)) {
    game.sounds->play(Cue::FinalLap);
    game.sounds->set_final_lap();
    return;
  }
  game.sounds->play(reaction.cue, reaction.value_divisor > 0.0f ? event.value / reaction.value_divisor : 0.0f);
}

// ---- Camera ----

// A NaN speed never wins.
float fastest_speed(const std::vector<RacePlayer>& players) {
  float fastest = 0.0f;
  for (const RacePlayer& player : players) {
    const float speed = player.car.speed();
    if (speed > fastest) fastest = speed;
  }
  return fastest;
}

// The camera pulls back as the fastest car speeds up, to 65 % of the base from 280 px/s.
void ease_zoom(Game& game, float step) {
  const float base = zoom_base(split_view_height(game.window_size[1], game.seats.lobby.slots.size()));
  const float pull_back = std::clamp(fastest_speed(game.race->players) / 800.0f, 0.0f, 0.35f);
  const float target = (1.0f - pull_back) * base;
  if (game.zoom == 0.0f) game.zoom = base;
  game.zoom += (1.0f - numbrik::exp(-8.0f * step)) * (target - game.zoom);
}

void shake_camera(Game& game, float step) {
  game.shake = std::max(game.shake - 8.0f * step, 0.0f);
  const float a = game.shake * game.profile.settings.screen_shake;
  const float t = game.time;
  const auto sin = [](float x) { return numbrik::sin_cos(x).first; };
  const auto cos = [](float x) { return numbrik::sin_cos(x).second; };
  game.shake_offset = {0.7f * a * sin(37.0f * t) + 0.3f * a * cos(53.0f * t),
                       0.6f * a * cos(43.0f * t) + 0.4f * a * sin(61.0f * t)};
}

// ---- Ghost, finish, marks, sound ----

void sample_ghost(Game& game, float step) {
  const auto& players = game.race->players;
  if (game.seats.lobby.slots.size() != 1 || players.empty()) return;
  const rallox_logic::Car& car = players.front().car;
  if (players.front().finished || car.wrecked) return;
  game.ghost_timer += step;
  while (game.ghost_timer >= ghost_sample_interval) {
    game.ghost_timer -= ghost_sample_interval;
    game.ghost_recording.push_back({car.position.x, car.position.y, car.angle()});
  }
}

bool race_is_over(const Game& game) {
  return game.race->race_over || game.race_session->phase == rallox_logic::RacePhase::Over;
}

void finish(Game& game) {
  if (game.editor && game.editor->test_drive) {
    finish_test_drive(game);
  } else {
    finish_local_race(game);
  }
}

void update_engines(Game& game) {
  if (!game.sounds) return;
  const auto& players = game.race->players;
  const std::size_t voices = std::min(players.size(), game.sounds->engine_count());
  for (std::size_t i = 0; i < voices; ++i) {
    const rallox_logic::Car& car = players[i].car;
    game.sounds->update_engine(i, car.speed(), simulation::engine_top_speed[static_cast<std::size_t>(car.variant)],
                               car.throttle);
  }
}

constexpr float overtake_tone_pause = 1.2f;

}  // namespace

void react_to_events(Game& game, std::span<const RaceEvent> events) {
  for (const RaceEvent& event : events) react_to(game, event);
}

// A change of place sounds at most once per pause; a change within it is only recorded.
void sound_overtakes(Game& game, std::span<const std::size_t> standings, float step) {
  const std::size_t seats =
      std::min({game.seats.lobby.slots.size(), game.last_places.size(), game.overtake_cooldowns.size()});
  for (std::size_t i = 0; i < seats; ++i) {
    const std::size_t place = place_in(standings, game.seats.lobby.slots[i].player.race_index);
    const std::size_t last = game.last_places[i];
    float& cooldown = game.overtake_cooldowns[i];
    if (last != 0 && place != last && !(cooldown > 0.0f)) {
      cooldown = overtake_tone_pause;
      play(game.sounds, place < last ? Cue::Overtake : Cue::Overtaken);
    }
    game.last_places[i] = place;
  }
  for (float& cooldown : game.overtake_cooldowns) cooldown = std::max(cooldown - step, 0.0f);
}

void countdown_step(Game& game, float step) {
  if (!game.race || !game.race_session) return;
  const float before = game.race_session->countdown;
  (void)game.race_session->tick(*game.race, step);
  const float after = game.race_session->countdown;

  const std::int32_t quarters = quarters_left(after);
  if (before >= 1.0f || quarters != quarters_left(before)) {
    play(game.sounds, quarters <= 0 ? Cue::CountdownGo : Cue::CountdownTick);
  }
  if (game.race_session->phase == rallox_logic::RacePhase::Racing) game.scene = Scene::Racing;
}

void race_step(Game& game, float step) {
  if (!game.race || !game.race_session) return;
  read_seat_inputs(game, step);
  const std::vector<RaceEvent> events = game.race_session->tick(*game.race, step);
  game.tracker.observe(*game.race, events, step, game.seats.lobby.slots.size());
  react_to_events(game, events);
  ease_zoom(game, step);
  shake_camera(game, step);
  sample_ghost(game, step);
  if (race_is_over(game)) {
    finish(game);
    return;
  }
  simulation::update_tire_marks(game.tire_marks, game.race->players, step);
  if (game.sounds) game.sounds->update_ambient(music_index(game), step);
  update_engines(game);
  sound_overtakes(game, race_standings(game), step);
}

}  // namespace rallox::game
