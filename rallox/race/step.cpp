// The countdown step, and one step of a running local race, in this order:
//   read_seat_inputs → RaceSession::tick → tracker → react_to_events → ease_zoom → shake_camera
//   → sample_ghost → (race over: the caller files it, and nothing more) → tire marks → ambience
//   → update_engines → sound_overtakes
// Steps return what happened (the race's events); the sounds react to them through the
// `event_reactions` table.

#include "race/step.hpp"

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
void read_seat_inputs(LocalRace& race, const RacingStep& around, float step) {
  auto& players = race.state->players;
  for (SeatSlot& slot : around.seats.lobby.slots) {
    player::Player& seat = slot.player;
    if (!slot.source || seat.race_index >= players.size()) continue;
    RacePlayer& driven = players[seat.race_index];
    if (driven.car.wrecked) continue;

    driven.fire = player::read_device(*slot.source, driven.car, around.seats.held_keys, around.seats.pads());
    const float cooldown_before = driven.car.dash_cooldown;
    seat.check_dash(driven.car, step);
    // Only a dash restarts the cooldown.
    if (driven.car.dash_cooldown > cooldown_before) play(around.sounds, Cue::Dash);

    const std::uint8_t level = drift_level_of(driven.car.drift_timer);
    if (level > seat.drift_level) play(around.sounds, Cue::DriftLevel, static_cast<float>(level));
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

bool starts_last_lap(const LocalRace& race, std::size_t seats, const RaceEvent& event) {
  const auto& players = race.state->players;
  return event.player < seats && event.player < players.size() &&
         players[event.player].laps + 1 == race.state->track.laps;
}

void react_to(LocalRace& race, std::size_t seats, std::optional<SoundPort>& sounds, const RaceEvent& event) {
  const auto kind = static_cast<std::size_t>(event.kind);
  if (kind >= event_reactions.size()) return;
  const EventReaction& reaction = event_reactions[kind];
  const bool from_seat = event.player < seats;

  if (reaction.shake_gain > 0.0f) race.shake = std::min(race.shake + reaction.shake_gain * event.value, max_shake);
  if (!sounds || (reaction.seats_only && !from_seat)) return;
  if (reaction.final_lap && starts_last_lap(race, seats, event)) {
    sounds->play(Cue::FinalLap);
    sounds->set_final_lap();
    return;
  }
  sounds->play(reaction.cue, reaction.value_divisor > 0.0f ? event.value / reaction.value_divisor : 0.0f);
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
void ease_zoom(LocalRace& race, const RacingStep& around, float step) {
  const float base = zoom_base(split_view_height(around.window_height, around.seats.lobby.slots.size()));
  const float pull_back = std::clamp(fastest_speed(race.state->players) / 800.0f, 0.0f, 0.35f);
  const float target = (1.0f - pull_back) * base;
  if (race.zoom == 0.0f) race.zoom = base;
  race.zoom += (1.0f - numbrik::exp(-8.0f * step)) * (target - race.zoom);
}

void shake_camera(LocalRace& race, const RacingStep& around, float step) {
  race.shake = std::max(race.shake - 8.0f * step, 0.0f);
  const float a = race.shake * around.screen_shake;
  const float t = around.time;
  const auto sin = [](float x) { return numbrik::sin_cos(x).first; };
  const auto cos = [](float x) { return numbrik::sin_cos(x).second; };
  race.shake_offset = {0.7f * a * sin(37.0f * t) + 0.3f * a * cos(53.0f * t),
                       0.6f * a * cos(43.0f * t) + 0.4f * a * sin(61.0f * t)};
}

// ---- Ghost, finish, marks, sound ----

void sample_ghost(LocalRace& race, std::size_t seats, float step) {
  const auto& players = race.state->players;
  if (seats != 1 || players.empty()) return;
  const rallox_logic::Car& car = players.front().car;
  if (players.front().finished || car.wrecked) return;
  race.ghost_timer += step;
  while (race.ghost_timer >= ghost_sample_interval) {
    race.ghost_timer -= ghost_sample_interval;
    race.ghost_recording.push_back({car.position.x, car.position.y, car.angle()});
  }
}

bool race_is_over(const LocalRace& race) {
  return race.state->race_over || race.session->phase == rallox_logic::RacePhase::Over;
}

void update_engines(const LocalRace& race, std::optional<SoundPort>& sounds) {
  if (!sounds) return;
  const auto& players = race.state->players;
  const std::size_t voices = std::min(players.size(), sounds->engine_count());
  for (std::size_t i = 0; i < voices; ++i) {
    const rallox_logic::Car& car = players[i].car;
    sounds->update_engine(i, car.speed(), simulation::engine_top_speed[static_cast<std::size_t>(car.variant)],
                          car.throttle);
  }
}

constexpr float overtake_tone_pause = 1.2f;

}  // namespace

void react_to_events(LocalRace& race, std::size_t seats, std::optional<SoundPort>& sounds,
                     std::span<const RaceEvent> events) {
  for (const RaceEvent& event : events) react_to(race, seats, sounds, event);
}

// A change of place sounds at most once per pause; a change within it is only recorded.
void sound_overtakes(LocalRace& race, const SeatLobby& lobby, std::optional<SoundPort>& sounds,
                     std::span<const std::size_t> standings, float step) {
  const std::size_t seats = std::min({lobby.slots.size(), race.last_places.size(), race.overtake_cooldowns.size()});
  for (std::size_t i = 0; i < seats; ++i) {
    const std::size_t place = place_in(standings, lobby.slots[i].player.race_index);
    const std::size_t last = race.last_places[i];
    float& cooldown = race.overtake_cooldowns[i];
    if (last != 0 && place != last && !(cooldown > 0.0f)) {
      cooldown = overtake_tone_pause;
      play(sounds, place < last ? Cue::Overtake : Cue::Overtaken);
    }
    race.last_places[i] = place;
  }
  for (float& cooldown : race.overtake_cooldowns) cooldown = std::max(cooldown - step, 0.0f);
}

bool countdown_step(LocalRace& race, std::optional<SoundPort>& sounds, float step) {
  if (!race.state || !race.session) return false;
  const float before = race.session->countdown;
  (void)race.session->tick(*race.state, step);
  const float after = race.session->countdown;

  const std::int32_t quarters = quarters_left(after);
  if (before >= 1.0f || quarters != quarters_left(before)) {
    play(sounds, quarters <= 0 ? Cue::CountdownGo : Cue::CountdownTick);
  }
  return race.session->phase == rallox_logic::RacePhase::Racing;
}

bool race_step(LocalRace& race, const RacingStep& around, float step) {
  if (!race.state || !race.session) return false;
  const std::size_t seats = around.seats.lobby.slots.size();
  read_seat_inputs(race, around, step);
  const std::vector<RaceEvent> events = race.session->tick(*race.state, step);
  race.tracker.observe(*race.state, events, step, seats);
  react_to_events(race, seats, around.sounds, events);
  ease_zoom(race, around, step);
  shake_camera(race, around, step);
  sample_ghost(race, seats, step);
  if (race_is_over(race)) return true;
  simulation::update_tire_marks(race.tire_marks, race.state->players, step);
  if (around.sounds) around.sounds->update_ambient(music_index(race, around.options), step);
  update_engines(race, around.sounds);
  sound_overtakes(race, around.seats.lobby, around.sounds, race_standings(race), step);
  return false;
}

}  // namespace rallox::game
