// Reads any bytes as a course file. A bad file must give an error naming a line (or the header),
// never a crash; a good one must write back to a text that reads as the same plan and writes the
// same bytes again, and must build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rallox_logic/track_plan.hpp"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Building grows with the course; a few hundred segments are already more than a player lays.
constexpr std::size_t build_limit = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using rallox_logic::PlanError;
  using rallox_logic::TrackPlan;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto plan = TrackPlan::parse(text);
  if (!plan) {
    const PlanError& error = plan.error();
    check(error.kind != PlanError::Kind::NoSegments);
    check(error.kind == PlanError::Kind::FirstLine || (error.line >= 2 && !error.reason.empty()));
    check(!error.message().empty());
    return 0;
  }

  const std::string written = plan->to_text();
  const auto again = TrackPlan::parse(written);
  check(again.has_value());
  check(*again == *plan);
  check(again->to_text() == written);

  if (plan->segments.size() <= build_limit) {
    const auto track = plan->build();
    check(track.has_value() == !plan->segments.empty());
    if (track) {
      check(track->laps == 3 && !track->centerline.empty());
    }
  }
  return 0;
}
