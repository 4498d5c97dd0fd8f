#pragma once
// The fixed-step pacing of the frame loop: one update of a constant step per pass, then a sleep
// for what is left of the step since the end of the previous pass. There is no accumulator and no
// catch-up: a pass slower than the step slows the application down instead of running two
// updates, so the application's time is always a whole number of steps.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <utility>

#include "hostrig/app.hpp"

namespace hostrig {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// Where the shell reads the time and how it waits; tests put a clock of their own here.
template <class C>
concept Clock = requires(C& clock, Duration duration) {
  { clock.now() } -> std::same_as<Instant>;
  clock.sleep_for(duration);
};

struct SteadyClock {
  Instant now();
  void sleep_for(Duration duration);
};

// 1 s divided by the rate in whole nanoseconds (16 666 666 ns at 60 per second). A rate of 0 has
// no step and stops the program.
Duration timestep_for(std::uint32_t updates_per_second);

// The step in seconds as the application receives it: whole seconds plus the nanoseconds over
// 10^9, in single precision.
float seconds_of(Duration step);

class FixedStep {
 public:
  FixedStep(std::uint32_t updates_per_second, Instant now)
      : timestep_(timestep_for(updates_per_second)), previous_end_(now) {}

  Duration timestep() const { return timestep_; }
  Instant previous_end() const { return previous_end_; }
  // Counts the next step's time from `now`, for a loop that did not step for a while.
  void restart(Instant now) { previous_end_ = now; }

  // One pass: update, sleep away the rest of the step, request the next redraws, and remember
  // when this step ended. Everything since the previous step's end counts against the step:
  // events, drawing, presenting and the update itself.
  //
  // A pass that was on time ends when its step is due, not when the sleep happened to return:
  // the sleep's overshoot and the redraw requests then count against the next step instead of
  // stretching every step, which would keep the loop a frame or two a second under its rate.
  // A pass that ran late, or a sleep that returned a whole step late (the process was stopped),
  // ends now: a slow pass is never caught up.
  template <Update App, Clock C, std::invocable RequestRedraws>
  void step(App& app, C& clock, RequestRedraws&& request_redraws) {
    app.update(seconds_of(timestep_));
    const Instant due = previous_end_ + timestep_;
    const Instant updated = clock.now();
    const bool on_time = updated < due;
    if (on_time) clock.sleep_for(due - updated);
    std::forward<RequestRedraws>(request_redraws)();
    const Instant now = clock.now();
    previous_end_ = on_time && now - due < timestep_ ? due : now;
  }

 private:
  Duration timestep_;
  Instant previous_end_;
};

}  // namespace hostrig
