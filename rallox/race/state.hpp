#pragma once

// A local race, from its start to the results: the course the views draw, the simulated race and
// the session that drives it, the cup it belongs to, and what the race keeps beside the simulation
// (skid marks, places, the ghost, the camera, the live split). The race part owns it; the menus
// and the pictures read it.

#include "race/courses.hpp"
#include "race/cup.hpp"
#include "race/split.hpp"
#include "race/tire_mark.hpp"

#include "rallox_logic/race_session.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_profile/race_tracker.hpp"
#include "rallox_profile/records.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace rallox::game {

struct LocalRace {
  rallox_logic::Track track;                         // the course the race views draw
  std::optional<rallox_logic::RaceState> state;      // the simulated race, from its start until it is left
  std::optional<rallox_logic::RaceSession> session;  // what drives it: countdown, computer drivers, phase
  std::optional<Championship> cup;                   // the cup in progress
  bool test_drive = false;                           // the race drives the editor's course

  std::vector<TireMark> tire_marks;
  std::vector<std::size_t> last_places;   // per seat, 0 before the first racing step
  std::vector<float> overtake_cooldowns;  // per seat, seconds
  std::vector<rallox_profile::GhostFrame> ghost_recording;
  std::optional<rallox_profile::Ghost> ghost;  // the stored run of the course slot
  float ghost_timer = 0.0f;                    // towards the next ghost sample
  float zoom = 0.0f;                           // race camera scale, set on the first racing step
  float shake = 0.0f;                          // screen-shake strength, at most 15
  std::array<float, 2> shake_offset{};
  rallox_profile::RaceTracker tracker;
  RaceRecords records;  // what the race may store, fixed when it started
  bool new_record = false;

  // The time trial's live split, with the course slot its reference belongs to.
  std::optional<std::pair<CourseSlot, ui::split::LiveSplit>> live_split;
  // The best reference lap seen per course slot in this run of the program; never saved.
  std::map<CourseSlot, ui::split::LapReference> lap_references;
};

}  // namespace rallox::game
