#include "songloom/track/serialize.hpp"

#include "basis/float_text.hpp"
#include "basis/saturate.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace songloom::track::serialize {

std::string float_text(float value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value < 0.0f ? "-inf" : "inf";
  }
  return basis::shortest_text(value);
}

std::string trim_float(float value) {
  // 2^63: from here on a whole value no longer fits the 64-bit integer form.
  constexpr float integer_limit = 9223372036854775808.0f;
  if (value - std::trunc(value) == 0.0f && std::fabs(value) < integer_limit) {
    return fmt::format("{}", basis::saturating_cast<std::int64_t>(value));
  }
  return float_text(value);
}

}  // namespace songloom::track::serialize
