#pragma once
// A clock that only moves when told to or when the shell sleeps, and remembers every sleep.

#include <vector>

#include "hostrig/pacing.hpp"

namespace hostrig::testing {

struct FakeClock {
  Instant current{};
  std::vector<Duration> sleeps;

  Instant now() { return current; }
  void sleep_for(Duration duration) {
    sleeps.push_back(duration);
    current += duration;
  }
  void advance(Duration duration) { current += duration; }
};

static_assert(Clock<FakeClock>);

}  // namespace hostrig::testing
