/*
 * Words the condition of a locked course or car by joining translated labels with the progress
 * counted from the statistics.
 */
#include "menu/requirement_text.hpp"

#include <fmt/format.h>

#include <cstddef>

namespace rallox::game {

std::string_view stat_name(const Texts& texts, rallox_profile::Stat stat) {
  const auto index = static_cast<std::size_t>(stat);
  // A statistic without a name in the table gives an empty view instead of reading the text that
  // follows the block.
  if (index >= text::stat_name_count) {
    return {};
  }
  return texts[text::stat_names + index];
}

std::string requirement_text(const Texts& texts, const rallox_profile::Requirement& requirement,
                             const rallox_profile::Stats& stats) {
  if (!requirement.stat) {
    return std::string(texts[text::unlocked]);
  }
  const auto [current, target] = requirement.progress(stats);
  return fmt::format("{}: {} {}/{}", texts[text::locked], stat_name(texts, *requirement.stat), current, target);
}

}  // namespace rallox::game
