/*
 * Adds up what the human players do while a race runs, then turns it into the outcome that a
 * profile can take in. Each observation adds to the crash and distance totals; building the
 * outcome changes nothing, copying those totals and reading times and the winner from the race
 * state passed to it. The counting here relies on humans holding the lowest player indices.
 */
#include "rallox_profile/race_tracker.hpp"

#include <algorithm>
#include <compare>
#include <optional>

namespace rallox_profile {

using rallox_logic::RaceEvent;
using rallox_logic::RaceEventKind;
using rallox_logic::RacePlayer;
using rallox_logic::RaceState;

void RaceTracker::observe(const RaceState& race, std::span<const RaceEvent> events, float dt, std::size_t humans) {
  for (const RaceEvent& event : events) {
    if (event.kind == RaceEventKind::WreckExplosion && event.player < humans) ++crashes;
  }
  // The caller's human count may exceed the player list, so the smaller of the two bounds the
  // indexing.
  const std::size_t local = std::min(humans, race.players.size());
  for (std::size_t i = 0; i < local; ++i) {
    const RacePlayer& player = race.players[i];
    // Distances of all humans go into one sum: two cars at speed 20 over a dt of 0.5 add 20
    // together.
    if (!player.finished && !player.car.wrecked) distance += player.car.speed() * dt;
  }
}

namespace {

std::optional<std::size_t> race_winner(const RaceState& race) {
  // Total order, so a NaN time still gives one answer and -0 sorts below +0.
  std::optional<std::size_t> winner;
  for (std::size_t i = 0; i < race.players.size(); ++i) {
    const RacePlayer& player = race.players[i];
    if (race.derby) {
      if (player.car.wrecked) continue;
      // In a derby the largest time among unwrecked cars wins, and on a tie the later index
      // replaces the earlier one. The race branch below uses a strict comparison, so there a tie
      // keeps the lower index.
      if (!winner || std::strong_order(player.race_time, race.players[*winner].race_time) >= 0) {
        winner = i;
      }
    } else {
      if (!player.finished) continue;
      if (!winner || std::strong_order(player.race_time, race.players[*winner].race_time) < 0) {
        winner = i;
      }
    }
  }
  return winner;
}

}  // namespace

RaceOutcome RaceTracker::outcome(const RaceState& race, ModeKind mode, std::span<const Human> humans, bool record_times,
                                 std::uint64_t slot) const {
  RaceOutcome result;
  if (record_times) {
    for (const Human& human : humans) {
      if (human.player >= race.players.size()) continue;
      const RacePlayer& player = race.players[human.player];
      if (!player.finished) continue;
      result.times.push_back({RecordKey{slot, index(human.car)}, player.race_time});
    }
  }
  const auto winner = race_winner(race);
  // With no winner, such as a derby where all cars are wrecked, this is false.
  result.won = winner && *winner < humans.size();
  result.cup_won = false;
  result.distance = distance;
  result.crashes = crashes;
  result.mode = mode;
  return result;
}

}  // namespace rallox_profile
