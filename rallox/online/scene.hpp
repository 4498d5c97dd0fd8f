#pragma once

// The race view of an online race: the server's snapshots turned into the race types of a local
// race, so that the race renderer draws both alike. Nothing is simulated here; every snapshot
// rebuilds the cars from the server's numbers.

#include <cstddef>
#include <span>
#include <vector>

#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_protocol/records.hpp"

namespace rallox::online::scene {

// One skid-mark point.
struct OnlineMark {
  float x = 0.0f;
  float y = 0.0f;
  float alpha = 0.0f;  // 0 to 0.4

  bool operator==(const OnlineMark&) const = default;
};

// Respawn timer of a car that has just been wrecked, seconds.
inline constexpr float wreck_respawn_time = 1.5f;
// Boost timer shown while the server reports a boost, seconds.
inline constexpr float shown_boost_time = 0.4f;
// Marks lighter than this are dropped.
inline constexpr float mark_alpha_floor = 0.01f;

struct OnlineScene {
  rallox_logic::Track track;
  // One per car of the last snapshot, in snapshot order.
  std::vector<rallox_logic::RacePlayer> players;
  // Who drives each car, parallel to `players`.
  std::vector<rallox_protocol::Driver> drivers;
  // Oldest first.
  std::vector<OnlineMark> marks;

  // The built-in course with that index; an index above 11 gives course 0.
  explicit OnlineScene(std::size_t course);

  void apply(std::span<const rallox_protocol::CarState> cars);
};

}  // namespace rallox::online::scene
