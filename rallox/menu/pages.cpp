/*
 * Turns constant tables, the profile and the state of the leaderboard connection into lists of
 * menu rows. The builders fill a local vector through `line`, `text`, `header` or a direct
 * `static_row` call and return it, so nothing carries over from one call to the next. The tables
 * hold indices into `Texts` instead of words, which lets one table serve whichever language is
 * passed in. Two pages are composed of others' rows: the records page appends the per-car lists to
 * its course table, and the statistics page continues the plain counters with what is still
 * locked.
 */
#include "menu/pages.hpp"

#include "menu/leaderboard.hpp"
#include "menu/requirement_text.hpp"
#include "menu/settings.hpp"
#include "race/queries.hpp"

#include "rallox_logic/car.hpp"
#include "rallox_profile/achievements.hpp"
#include "rallox_profile/unlocks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rallox::game::ui::pages {

namespace {

using rallox_profile::Stat;

// A row of the controls page: a group's heading (no value), or a label with the keys, which read
// the same in every language.
struct ControlRow {
  // An index into `Texts`, so one wording can serve several groups: `text::steer` stands under all
  // three devices.
  std::size_t label;
  // Being empty is the only mark of a heading: `controls_rows` tests for it, so a control listed
  // without keys would be drawn as a group title.
  std::string_view keys;
};

// The size must match the rows. One row too many fails to compile, but a missing one is filled
// with label 0 and no keys and would show up as a stray heading at the end.
constexpr std::array<ControlRow, 27> control_rows{{
    {text::wasd, ""},
    {text::gas_brake, "W / S"},
    {text::steer, "A / D"},
    {text::strafe, "Q / E"},
    {text::fire, "F"},
    {text::join_ready, "Space"},
    {text::choose_car, "Q / E"},
    {text::leave_seat, "Tab"},
    {text::arrow_keys, ""},
    {text::gas_brake, "\u2191 / \u2193"},
    {text::steer, "\u2190 / \u2192"},
    {text::strafe, "PgUp / PgDn"},
    {text::fire, "Right Ctrl"},
    {text::join_ready, "Enter"},
    {text::choose_car, "PgUp / PgDn"},
    {text::leave_seat, "Backspace"},
    {text::gamepad, ""},
    {text::gas_brake, "RT / LT \u00b7 A / B"},
    {text::steer, "L-Stick"},
    {text::strafe, "LB / RB"},
    {text::fire, "X"},
    {text::join_ready, "A"},
    {text::choose_car, "LB / RB"},
    {text::leave_seat, "B"},
    {text::everywhere, ""},
    {text::menus, "\u2191\u2193\u2190\u2192 \u00b7 D-Pad \u00b7 Enter / A \u00b7 Esc / B"},
    {text::pause, "Esc / P / Tab / Start"},
}};

// A row of the credits: a heading or a text, taken from the text table or, when `fixed` is not
// empty, the same in every language.
struct CreditRow {
  bool heading;
  // Read only when `fixed` is empty; rows with fixed wording carry a 0 that is not looked up.
  std::size_t label;
  std::string_view fixed;
};

constexpr std::array<CreditRow, 10> credit_rows{{
    {true, text::title, ""},
    {false, text::tagline, ""},
    {true, text::made_with, ""},
    {false, 0, "C++23 \u00b7 SDL2 \u00b7 OpenGL 3.3 \u00b7 FreeType \u00b7 HarfBuzz \u00b7 ICU"},
    {false, 0, "libsndfile \u00b7 Boost.Beast \u00b7 {fmt} \u00b7 stb \u00b7 CMake \u00b7 GoogleTest"},
    {true, text::fonts, ""},
    {false, 0, "DejaVu Sans \u2014 Bitstream Vera / DejaVu Fonts License"},
    {false, 0, "Noto Sans CJK SC (subset) \u2014 SIL Open Font License 1.1"},
    {true, text::thanks, ""},
    {false, 0, "The Rallox team"},
}};

// The modulo keeps the lookup inside the block of names for any number. `record_entries` relies on
// it when it passes a record slot: a reversed slot comes back to the name of its forward course,
// provided there are as many names as built-in courses.
std::string_view course_name(const Texts& texts, std::size_t course) {
  return texts[text::course_names + course % text::course_name_count];
}

std::size_t count_true(const std::vector<bool>& flags) {
  return static_cast<std::size_t>(std::count(flags.begin(), flags.end(), true));
}

// The column head and the times below it both go through here, which keeps forward on the left in
// both.
std::string both_directions(std::string_view forward, std::string_view reverse) {
  return fmt::format("{}  /  {}", forward, reverse);
}

std::string failure_text(const Texts& texts, std::string_view why) {
  return fmt::format("{}: {}", texts[text::connection_failed], why);
}

// The one status row that stands in for the ranking, or none when the ranking can be shown.
std::optional<Row> leaderboard_status(const Texts& texts, const std::optional<online::OnlineState>& connection,
                                      const rallox_protocol::LeaderboardKey& filter) {
  // The order of the checks matters: each later one reads what the earlier ones have found to
  // exist. A phase other than Closed passes on and reads as loading until an answer is there.
  if (!connection) return text(failure_text(texts, texts[text::disconnected]));
  if (connection->phase == online::OnlinePhase::Closed) {
    return text(
        failure_text(texts, connection->error ? std::string_view(*connection->error) : texts[text::disconnected]));
  }
  const std::optional<online::Leaderboard>& answer = connection->leaderboard;
  // An answer to another filter counts as no answer yet; otherwise the previous ranking would
  // stand under the newly chosen filter until its own reply came.
  if (!answer || !(answer->key == filter)) return text(texts[text::loading]);
  if (answer->entries.empty()) return text(texts[text::no_times]);
  return std::nullopt;
}

}  // namespace

// Tests whether a time is present, not its value, so a stored 0 is formatted and not dashed.
std::string best_or_dash(std::optional<float> seconds) { return seconds ? format_time(*seconds) : "\u2014"; }

Row line(std::string_view label, std::string_view value) {
  return leaderboard::static_row(label, value, RowStyle::Line{});
}

// Text and header rows are captions (`RowStyle::is_caption`), so the selection passes over them; a
// row made by `line` is not one.
Row text(std::string_view label) { return leaderboard::static_row(label, "", RowStyle::Text{}); }

Row header(std::string_view label) { return leaderboard::static_row(label, "", RowStyle::Header{}); }

std::vector<Row> leaderboard_rows(const Texts& texts, const std::optional<online::OnlineState>& board,
                                  const rallox_protocol::LeaderboardKey& filter) {
  std::vector<Row> rows;
  rows.push_back(leaderboard::static_row(texts[text::name], texts[text::time], RowStyle::Header{}));
  if (std::optional<Row> status = leaderboard_status(texts, board, filter)) {
    rows.push_back(std::move(*status));
  } else {
    // Places follow the order of the answer. Nothing is sorted here, and equal times still get
    // different numbers.
    std::size_t place = 1;
    // `leaderboard_status` returns none only for a connection with a matching, non-empty answer.
    // Both dereferences depend on that, so its checks can't be loosened without guarding this
    // loop.
    for (const rallox_protocol::LeaderboardEntry& entry : board->leaderboard->entries) {
      rows.push_back(line(fmt::format("{}. {}", place++, entry.name), format_time(entry.time)));
    }
  }
  // Added after either branch, so the note also stands under a loading or failure message.
  rows.push_back(text(texts[text::times_unverified]));
  return rows;
}

std::vector<Row> controls_rows(const Texts& texts) {
  std::vector<Row> rows;
  rows.reserve(control_rows.size());
  for (const ControlRow& control : control_rows) {
    rows.push_back(control.keys.empty() ? header(texts[control.label]) : line(texts[control.label], control.keys));
  }
  return rows;
}

std::vector<Row> records_rows(const Texts& texts, const rallox_profile::Records& records) {
  std::vector<Row> rows;
  rows.push_back(leaderboard::static_row(
      texts[text::track], both_directions(texts[text::normal_direction], texts[text::reversed]), RowStyle::Header{}));
  // A course with only a forward time of 83.456 seconds reads "1:23.456  /  —".
  for (std::size_t course = 0; course < builtin_course_count; ++course) {
    rows.push_back(line(course_name(texts, course),
                        both_directions(best_or_dash(records.best_for_track(record_slot(course, false))),
                                        best_or_dash(records.best_for_track(record_slot(course, true))))));
  }
  std::vector<Row> per_car = record_entries(texts, records);
  rows.insert(rows.end(), std::make_move_iterator(per_car.begin()), std::make_move_iterator(per_car.end()));
  return rows;
}

std::vector<Row> record_entries(const Texts& texts, const rallox_profile::Records& records) {
  std::vector<Row> rows;
  for (std::size_t car = 0; car < rallox_logic::car_variant_count; ++car) {
    // Gathered before the heading is written, so that a car without any time leaves no empty group
    // behind.
    std::vector<Row> times;
    // The first `builtin_course_count` slots are the forward runs and the next as many the
    // reversed ones: slot `builtin_course_count + 2` is course 2 reversed and gets the mark.
    for (std::uint64_t slot = 0; slot < 2 * builtin_course_count; ++slot) {
      const std::optional<float> best = records.best(slot, car);
      if (!best) continue;
      const std::string_view reversed_mark = slot >= builtin_course_count ? " \u23f4" : "";
      times.push_back(text(fmt::format("{}{} {}", course_name(texts, slot), reversed_mark, format_time(*best))));
    }
    if (times.empty()) continue;
    rows.push_back(header(texts[text::car_names + car]));
    rows.insert(rows.end(), std::make_move_iterator(times.begin()), std::make_move_iterator(times.end()));
  }
  return rows;
}

std::vector<Row> stat_entries(const Texts& texts, const rallox_profile::Stats& stats) {
  std::vector<Row> rows;
  for (const Stat stat : rallox_profile::all_stats) {
    rows.push_back(line(stat_name(texts, stat), rallox_profile::display(stat, stats.get(stat))));
  }
  return rows;
}

std::vector<Row> statistics_rows(const Texts& texts, const rallox_profile::Profile& profile) {
  const rallox_profile::Stats& stats = profile.stats;
  const rallox_profile::Unlocks unlocks = profile.unlocks();
  std::vector<Row> rows = stat_entries(texts, stats);
  rows.push_back(header(texts[text::unlocked]));

  rows.push_back(line(texts[text::track], fmt::format("{}/{}", count_true(unlocks.tracks), unlocks.tracks.size())));
  // One index serves the requirement, the unlock flag and the name, so all three lists must keep
  // the same course order. Open courses are skipped here and appear only in the count above.
  for (std::size_t course = 0; course < rallox_profile::course_requirements.size(); ++course) {
    if (settings::is_open(unlocks.tracks, course)) continue;
    rows.push_back(
        line(course_name(texts, course), requirement_text(texts, rallox_profile::course_requirements[course], stats)));
  }

  rows.push_back(line(texts[text::choose_car], fmt::format("{}/{}", count_true(unlocks.cars), unlocks.cars.size())));
  for (std::size_t car = 0; car < rallox_profile::car_requirements.size(); ++car) {
    if (settings::is_open(unlocks.cars, car)) continue;
    rows.push_back(
        line(texts[text::car_names + car], requirement_text(texts, rallox_profile::car_requirements[car], stats)));
  }
  return rows;
}

std::vector<Row> achievement_entries(const Texts& texts, rallox_logic::Language language,
                                     const rallox_profile::Profile& profile) {
  std::vector<Row> rows;
  for (const rallox_profile::AchievementStatus& status : profile.achievements.list(profile.stats, profile.records)) {
    const rallox_profile::Achievement& achievement = status.achievement;
    // An achievement without a translation falls back to the name and description it carries
    // itself.
    const auto translated = rallox_logic::achievement_text(language, achievement.id);
    const std::string_view name = translated ? translated->title : achievement.name;
    const std::string_view description = translated ? translated->description : achievement.description;
    // At least 1, because the fraction below divides by it. With a threshold of 10, a progress of
    // 3 gives "3 / 10" and 0.3, while 12 on one still locked gives "10 / 10" and a full bar.
    const std::uint32_t target = std::max<std::uint32_t>(achievement.threshold, 1);
    const std::string value = status.unlocked ? fmt::format("\u2713 {}", texts[text::unlocked])
                                              : fmt::format("{} / {}", std::min(status.progress, target), target);
    const float fraction = settings::clamp_unit(static_cast<float>(status.progress) / static_cast<float>(target));
    // The row owns its label and value, but the style keeps the description as a view, so the text
    // behind it must outlive the row.
    rows.push_back(leaderboard::static_row(name, value, RowStyle::Achievement{status.unlocked, fraction, description}));
  }
  return rows;
}

std::vector<Row> credits_rows(const Texts& texts) {
  std::vector<Row> rows;
  rows.reserve(credit_rows.size());
  for (const CreditRow& credit : credit_rows) {
    // Only the source of the wording is chosen here; whether it is a heading depends on `heading`
    // alone.
    const std::string_view label = credit.fixed.empty() ? texts[credit.label] : credit.fixed;
    rows.push_back(credit.heading ? header(label) : text(label));
  }
  return rows;
}

}  // namespace rallox::game::ui::pages
