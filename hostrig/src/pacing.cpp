/*
 * Implements the steady clock and the step arithmetic behind the frame loop's pacing.
 */
#include "hostrig/pacing.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace hostrig {

Instant SteadyClock::now() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

void SteadyClock::sleep_for(Duration duration) { std::this_thread::sleep_for(duration); }

Duration timestep_for(std::uint32_t updates_per_second) {
  if (updates_per_second == 0) {
    std::fprintf(stderr, "hostrig: an update rate of 0 per second has no step\n");
    std::abort();
  }
  return Duration(1'000'000'000 / updates_per_second);
}

float seconds_of(Duration step) {
  // Splitting first keeps the whole seconds exact: 1 500 000 000 ns gives 1 and 500 000 000 ns,
  // hence 1.5f.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(step);
  const auto nanos = (step - whole).count();
  return static_cast<float>(whole.count()) + static_cast<float>(nanos) / 1e9f;
}

}  // namespace hostrig
