/*
 * Drives the keyboard gate with made-up instants, so no test waits for real time. One table covers
 * single focus changes around the 50 ms limit, and a second test covers sequences of them.
 */
#include "hostrig/keyboard_gate.hpp"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace hostrig {
namespace {

using namespace std::chrono_literals;

TEST(KeyboardGate, KeysShortlyAfterFocusGainAreDropped) {
  struct Case {
    std::string name;
    std::optional<bool> focus;  // what happened at 0 ms: gained, lost, or nothing
    Duration key_at;
    bool dropped;
  };
  const Case cases[] = {
      {"30 ms after focus gain", true, 30ms, true}, {"just before the deadline", true, 49'999'999ns, true},
      {"at the deadline", true, 50ms, false},       {"60 ms after focus gain", true, 60ms, false},
      {"after focus loss", false, 10ms, false},     {"without any focus change", std::nullopt, 0ms, false},
  };
  const Instant start = Instant{} + 1s;
  for (const auto& c : cases) {
    KeyboardGate gate;
    // Without a focus change the gate stays as constructed, with no deadline.
    if (c.focus) gate.focus_changed(*c.focus, start);
    EXPECT_EQ(gate.drops_keys_at(start + c.key_at), c.dropped) << c.name;
  }
}

TEST(KeyboardGate, EachFocusGainRestartsTheDeadlineAndLossLiftsIt) {
  const Instant start{};
  KeyboardGate gate;
  gate.focus_changed(true, start);
  gate.focus_changed(true, start + 40ms);
  // The second gain moved the deadline from 50 to 90 ms, so 60 ms is still covered and 90 ms is
  // not.
  EXPECT_TRUE(gate.drops_keys_at(start + 60ms));
  EXPECT_FALSE(gate.drops_keys_at(start + 90ms));
  gate.focus_changed(true, start + 100ms);
  gate.focus_changed(false, start + 110ms);
  // Within the 150 ms deadline of the last gain, so only the loss can have lifted it.
  EXPECT_FALSE(gate.drops_keys_at(start + 120ms));
  EXPECT_FALSE(gate.deadline());
}

}  // namespace
}  // namespace hostrig
