// The computer drivers over every course and arena, watched as a player would watch them, and
// held to what the race watch calls a fault: the program ends with a summary and fails when any
// race has one. Each entry runs one race on a built-in course (either direction, weapons on or
// off, each difficulty, eight computer drivers alone or seven behind a human driven by a hard
// computer driver, so that the rubber band works as in the game) or one derby on an arena (two
// difficulties, several fields). The counters say how many cars finished or completed a lap, how
// many fell short of half a lap or of their laps, the longest time a car was stuck, drove without
// gaining ground or kept within 80 px of one point (in a derby: alone, and with another car), the
// most wrecks of one car, when the race ended and how many cars started inside a pillar or on
// lava. The label carries a digest of the whole race, so that a change to the drivers can be
// checked race by race. The summary lists every derby hold over 5 s with what held the car.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "race_watch.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/lang.hpp"

namespace rallox_logic {
namespace {

using testing::RaceWatch;

// Ten minutes for a race, thirty for a derby: what does not end by then does not end.
constexpr float race_cap = 600.0f;
constexpr float derby_cap = 1800.0f;

constexpr std::array<std::string_view, 3> difficulty_names{"easy", "medium", "hard"};
// The human's car in a course race is driven by a computer driver of this difficulty.
constexpr std::uint8_t human_driver = 2;

struct Field {
  std::size_t cars;
  bool weapons;
};

// The race has no random source: derbies differ by the size of the field and the weapons.
constexpr std::array<Field, 6> derby_fields{{{8, true}, {8, false}, {6, true}, {6, false}, {4, true}, {3, false}}};

// Every race's faults, in the order the races ran, with the race's name.
std::vector<std::string> faults_seen;
std::size_t races_seen = 0;

// Every derby hold longer than the hold limit, with its derby's name.
struct NamedHold {
  std::string race;
  testing::Hold hold;
};
std::vector<NamedHold> derby_holds;
NamedHold longest_alone;
NamedHold longest_with_car;

void report(benchmark::State& bench, const RaceWatch& watch, const std::string& name, bool derby) {
  ++races_seen;
  if (derby) {
    for (const testing::Hold& hold : watch.long_holds) {
      derby_holds.push_back({name, hold});
    }
    if (watch.longest_alone.seconds > longest_alone.hold.seconds) {
      longest_alone = {name, watch.longest_alone};
    }
    if (watch.longest_with_car.seconds > longest_with_car.hold.seconds) {
      longest_with_car = {name, watch.longest_with_car};
    }
  }
  for (const std::string& fault : testing::faults(watch, derby)) {
    faults_seen.push_back(fmt::format("{}: {}", name, fault));
  }
  bench.counters["cars"] = static_cast<double>(watch.cars);
  bench.counters["finished"] = static_cast<double>(watch.finishers);
  bench.counters["lapped"] = static_cast<double>(watch.lapped);
  bench.counters["short"] = static_cast<double>(watch.fell_short);
  bench.counters["out"] = static_cast<double>(watch.out);
  bench.counters["wrecks"] = static_cast<double>(watch.most_wrecks);
  bench.counters["gainless_s"] = watch.longest_without_gain;
  bench.counters["stuck_s"] = watch.longest_stuck;
  bench.counters["hold_s"] = watch.longest_hold;
  if (derby) {
    bench.counters["alone_hold_s"] = watch.longest_alone.seconds;
    bench.counters["fight_hold_s"] = watch.longest_with_car.seconds;
  }
  bench.counters["short_laps"] = static_cast<double>(watch.short_of_laps);
  bench.counters["end_s"] = watch.over ? watch.race_time : -1.0;
  bench.counters["blocked"] = static_cast<double>(watch.blocked_starts);
  bench.SetLabel(
      fmt::format("{} stuck car {} at [{:.0f}, {:.0f}] held car {} at [{:.0f}, {:.0f}] until {:.1f} s digest {:016x}",
                  name, watch.stuck_player, watch.stuck_at.x, watch.stuck_at.y, watch.hold_player, watch.hold_at.x,
                  watch.hold_at.y, watch.hold_ended, watch.digest));
}

void BM_CourseSweep(benchmark::State& bench) {
  const auto variant = static_cast<TrackVariant>(bench.range(0));
  const bool reversed = bench.range(1) != 0;
  RaceSetup setup;
  setup.track = Track::generate(variant);
  if (reversed) {
    setup.track.reverse();
  }
  const bool with_human = bench.range(4) != 0;
  if (with_human) {
    setup.cars = {CarVariant::Racer};
  }
  setup.bot_count = with_human ? 7 : 8;
  setup.weapons = bench.range(2) != 0;
  setup.difficulty = static_cast<std::uint8_t>(bench.range(3));
  setup.damage_mode = damage_respawn;
  RaceWatch watch;
  for (auto _ : bench) {
    watch = testing::watch_race(setup, race_cap, human_driver);
  }
  report(bench, watch,
         fmt::format("{} {} {} {} {}", name(variant, Language::English), reversed ? "reversed" : "forward",
                     setup.weapons ? "weapons" : "unarmed", difficulty_names[setup.difficulty],
                     with_human ? "human" : "bots"),
         false);
}

void BM_DerbySweep(benchmark::State& bench) {
  const auto variant = static_cast<TrackVariant>(bench.range(0));
  const Field& field = derby_fields[static_cast<std::size_t>(bench.range(2))];
  RaceSetup setup;
  setup.track = arena::generate(variant);
  setup.derby = true;
  setup.bot_count = field.cars;
  setup.weapons = field.weapons;
  setup.difficulty = static_cast<std::uint8_t>(bench.range(1));
  setup.damage_mode = damage_permanent;
  RaceWatch watch;
  for (auto _ : bench) {
    watch = testing::watch_race(setup, derby_cap);
  }
  report(bench, watch,
         fmt::format("{} arena {} cars {} {}", name(variant, Language::English), field.cars,
                     field.weapons ? "weapons" : "unarmed", difficulty_names[setup.difficulty]),
         true);
}

// Every derby hold longer than the hold limit, what held the car, a count by cause, and the
// longest hold of a car alone and of one with another car.
void print_derby_holds() {
  using testing::HoldCause;
  using testing::Nearby;
  std::array<std::size_t, testing::hold_cause_count> count{};
  std::array<float, testing::hold_cause_count> longest{};
  for (const auto& [race, hold] : derby_holds) {
    const auto c = static_cast<std::size_t>(hold.cause);
    ++count[c];
    longest[c] = std::max(longest[c], hold.seconds);
    const auto percent = [&](Nearby n) { return 100.0f * hold.shares[static_cast<std::size_t>(n)]; };
    fmt::print(stderr,
               "derby hold: {}: car {} {:.1f} s {} at [{:.0f}, {:.0f}] until {:.1f} s (% of it: touching a car "
               "{:.0f}, a car within {:.0f} px {:.0f}, touching a wreck {:.0f}, a pillar {:.0f}, the rim {:.0f}; in "
               "mud {:.0f}, on slippery ground {:.0f})\n",
               race, hold.player, hold.seconds, testing::hold_cause_name(hold.cause), hold.centre.x, hold.centre.y,
               hold.ended, percent(Nearby::TouchingCar), testing::ramming_range, percent(Nearby::CarInRange),
               percent(Nearby::Wreck), percent(Nearby::Pillar), percent(Nearby::Rim), percent(Nearby::Mud),
               percent(Nearby::Slippery));
  }
  fmt::print(stderr, "{} derby holds over {:.0f} s:", derby_holds.size(), testing::hold_limit);
  for (std::size_t c = 0; c < testing::hold_cause_count; ++c) {
    fmt::print(stderr, " {} {} (longest {:.1f} s){}", count[c], testing::hold_cause_name(static_cast<HoldCause>(c)),
               longest[c], c + 1 < testing::hold_cause_count ? "," : "\n");
  }
  for (const auto& [what, hold] :
       {std::pair{"alone", longest_alone}, std::pair{"with another car", longest_with_car}}) {
    fmt::print(stderr, "longest derby hold {}: {:.1f} s, {}: car {} {} at [{:.0f}, {:.0f}] until {:.1f} s\n", what,
               hold.hold.seconds, hold.race, hold.hold.player, testing::hold_cause_name(hold.hold.cause),
               hold.hold.centre.x, hold.hold.centre.y, hold.hold.ended);
  }
}

BENCHMARK(BM_CourseSweep)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}, {0, 1}, {0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DerbySweep)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1),
                   {1, 2},
                   benchmark::CreateDenseRange(0, derby_fields.size() - 1, 1)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rallox_logic

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using rallox_logic::faults_seen;
  rallox_logic::print_derby_holds();
  for (const std::string& fault : faults_seen) {
    fmt::print(stderr, "fault: {}\n", fault);
  }
  fmt::print(stderr, "{} races, {} faults\n", rallox_logic::races_seen, faults_seen.size());
  return faults_seen.empty() ? 0 : 1;
}
