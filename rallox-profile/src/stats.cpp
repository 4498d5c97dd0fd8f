/*
 * Holds running totals by statistic and converts them to and from key and value texts. Recording
 * adds to a total while restoring replaces it, and both let in only finite, non-negative numbers,
 * so readers need no checks of their own. A statistic without an entry reads as zero.
 */
#include "rallox_profile/stats.hpp"

#include "basis/parse.hpp"
#include "basis/saturate.hpp"

#include <fmt/format.h>

#include <cmath>

namespace rallox_profile {

namespace {

// Indexed by the numeric value of Stat; the order must match the enum.
constexpr std::array<std::string_view, 6> stat_keys{"races", "wins", "cup_wins", "derby_wins", "distance", "crashes"};

}  // namespace

std::string_view key(Stat stat) { return stat_keys[static_cast<std::size_t>(stat)]; }

std::optional<Stat> stat_from_key(std::string_view text) {
  for (Stat stat : all_stats) {
    if (key(stat) == text) return stat;
  }
  return std::nullopt;
}

std::string display(Stat stat, double value) {
  if (stat == Stat::Distance) return fmt::format("{:.1f} km", value / 1000.0);
  return fmt::format("{:.0f}", value);
}

double Stats::get(Stat stat) const {
  auto found = values_.find(stat);
  return found == values_.end() ? 0.0 : found->second;
}

// Fractions are cut off and large totals stop at the type's maximum: 2.9 counts as 2 and 5e12 as
// 4294967295.
std::uint32_t Stats::count(Stat stat) const { return basis::saturating_cast<std::uint32_t>(std::floor(get(stat))); }

void Stats::record(Stat stat, double amount) {
  // The finite test is needed for NaN, since NaN < 0.0 is false.
  if (!std::isfinite(amount) || amount < 0.0) return;
  // Adding to +0 also turns an amount of -0 into +0.
  const double sum = get(stat) + amount;
  // An infinite sum would be written as a text that no reader takes back: keep the old count.
  if (!std::isfinite(sum)) return;
  values_[stat] = sum;
}

void Stats::restore(std::string_view key_text, std::string_view value_text) {
  const auto stat = stat_from_key(key_text);
  if (!stat) return;
  const auto value = basis::parse_double(value_text);
  if (!value || !std::isfinite(*value) || *value < 0.0) return;
  values_[*stat] = *value + 0.0;  // -0 is stored as 0
}

std::vector<std::pair<std::string_view, double>> Stats::entries() const {
  std::vector<std::pair<std::string_view, double>> list;
  for (const auto& [stat, value] : values_) list.emplace_back(key(stat), value);
  return list;
}

}  // namespace rallox_profile
