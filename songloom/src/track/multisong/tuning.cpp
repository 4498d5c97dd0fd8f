/*
 * Converts tunings between text lines and a list of ratios with a period. The writer uses the
 * short form "equal n" when equal_steps recognises the ratios, and otherwise lists them, with a
 * period line first if the period is not the octave.
 */
#include "songloom/track/multisong/tuning.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/serialize.hpp"

#include "basis/utf8.hpp"
#include "numbrik/float_functions.hpp"

#include <cmath>

namespace songloom::track::multisong {

namespace {

// One unit in the last place of 1: how far a period may stray from 2 and still be the octave.
constexpr float octave_tolerance = 1.1920929e-7f;

// A period that is not a number is no octave, so the writer keeps it.
bool is_octave(float period) { return std::fabs(period - 2.0f) <= octave_tolerance; }

}  // namespace

// Returns n when ratio i is 2^(i/n) for all n ratios, within a relative error of 0.00001. For n =
// 12, ratio 7 must be about 1.4983. Fewer than two ratios never count as equal steps.
std::optional<std::size_t> equal_steps(const song::Tuning& tuning) {
  if (!is_octave(tuning.period) || tuning.ratios.size() < 2) {
    return std::nullopt;
  }
  const std::size_t n = tuning.ratios.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float expected = numbrik::exp2(static_cast<float>(i) / static_cast<float>(n));
    // Written as a negated <= so that a ratio that is not a number fails the test.
    if (!(std::fabs(tuning.ratios[i] - expected) <= expected * 0.00001f)) {
      return std::nullopt;
    }
  }
  return n;
}

std::expected<song::Tuning, ParseError> parse_tuning(std::span<const std::string> lines) {
  song::Tuning tuning({}, 2.0f);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = basis::trim_white_space(lines[i]);
    if (line.empty()) {
      continue;
    }
    if (auto applied = format::apply_tuning_line(tuning, line, i + 1); !applied) {
      return std::unexpected(applied.error());
    }
  }
  // Runs after the loop so that it sees the complete list of ratios.
  format::normalize_tuning(tuning.ratios);
  return tuning;
}

void serialize_tuning(const song::Tuning& tuning, std::string& out) {
  // The octave needs no period line because parse_tuning starts from 2. Other periods skip the
  // equal test, which could not succeed for them.
  if (is_octave(tuning.period)) {
    if (const std::optional<std::size_t> n = equal_steps(tuning)) {
      out += "equal " + std::to_string(*n) + "\n";
      return;
    }
  } else {
    out += "period " + serialize::trim_float(tuning.period) + "\n";
  }
  for (std::size_t i = 0; i < tuning.ratios.size(); ++i) {
    if (i > 0) {
      out += ' ';
    }
    out += serialize::trim_float(tuning.ratios[i]);
  }
  out += '\n';
}

}  // namespace songloom::track::multisong

namespace songloom::song {

std::expected<Tuning, quiredoc::ParseError> Tuning::parse(std::span<const std::string> lines) {
  auto tuning = track::multisong::parse_tuning(lines);
  if (!tuning) {
    return std::unexpected(positioned_item_error(tuning.error()));
  }
  return std::move(*tuning);
}

void Tuning::serialize(std::string& out) const { track::multisong::serialize_tuning(*this, out); }

}  // namespace songloom::song
