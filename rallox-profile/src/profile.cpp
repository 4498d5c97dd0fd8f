/*
 * Loads, saves and updates the player's profile, a text file of `key=value` lines. Loading starts
 * from defaults and sends each line by its prefix to the settings, stats, records or achievements,
 * so an incomplete file still gives a whole profile. Saving writes the full state anew, which
 * drops lines that parsing did not understand. A path whose read failed is remembered and refused
 * by later saves, so defaults do not replace that file. Recording a result compares the unlocks
 * before and after the stats change to find the rewards.
 */
#include "rallox_profile/profile.hpp"

#include "rallox_profile/courses.hpp"

#include "basis/atomic_file.hpp"
#include "basis/float_text.hpp"
#include "basis/utf8.hpp"
#include "basis/whole_file.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace rallox_profile {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view profile_file_name = "profile.cfg";
constexpr std::string_view legacy_file_name = "records.txt";
// Starts with "#", so `parse` skips it like any comment; a file without it loads just the same.
constexpr std::string_view header_line = "# Rallox profile";

class ProfileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "rallox_profile"; }
  std::string message(int value) const override {
    switch (static_cast<ProfileError>(value)) {
      case ProfileError::NoDataDirectory:
        return "no data directory";
      case ProfileError::UnreadableFileKept:
        return "the profile file could not be read at start and is kept as it is";
    }
    // Reached for a number that is no enumerator, since an error code can carry any int.
    return "unknown profile error";
  }
};

std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  fs::path path{value};
  // A relative (or empty) value would put the data under whatever the working directory is.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

void report_unreadable(const fs::path& path, const std::error_code& error) {
  fmt::print(stderr,
             "[rallox] cannot read the profile {}: {}; playing with defaults and leaving the "
             "file untouched\n",
             path.string(), error.message());
}

// `rest` is written only on a match, so the chain of tests in `parse` can share one variable.
bool starts_with(std::string_view text, std::string_view prefix, std::string_view& rest) {
  if (!text.starts_with(prefix)) return false;
  rest = text.substr(prefix.size());
  return true;
}

// Nothing is escaped, so neither part may hold a line break, and the key no "=". A "=" in the
// value is fine, because `parse` splits at the first one.
void append_line(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.push_back('=');
  out.append(value);
  out.push_back('\n');
}

}  // namespace

const std::error_category& profile_error_category() {
  // Error categories compare by address, so all codes must refer to this single object.
  static const ProfileErrorCategory category;
  return category;
}

std::error_code make_error_code(ProfileError error) { return {static_cast<int>(error), profile_error_category()}; }

std::optional<fs::path> data_directory() {
  // An unset or relative XDG_DATA_HOME falls through to HOME rather than failing.
  if (auto xdg = absolute_variable("XDG_DATA_HOME")) return *xdg / "rallox";
  if (auto home = absolute_variable("HOME")) return *home / ".local" / "share" / "rallox";
  return std::nullopt;
}

std::optional<fs::path> default_path() {
  auto directory = data_directory();
  if (!directory) return std::nullopt;
  return *directory / profile_file_name;
}

void remove_stale_temporaries() {
  const auto directory = data_directory();
  if (!directory) return;
  // The filter limits the clean-up to targets that belong to the profile: its own file and the
  // ghosts.
  basis::remove_stale_temporaries_in(*directory, [](std::string_view target) {
    return target == profile_file_name || records::is_ghost_file_name(target);
  });
  if (const auto folder = courses::courses_directory()) {
    basis::remove_stale_temporaries_in(*folder, courses::is_course_file_name);
  }
}

Profile Profile::load() {
  const auto directory = data_directory();
  if (!directory) return Profile{};
  remove_stale_temporaries();
  const fs::path path = *directory / profile_file_name;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    // First start (or a data directory from before the profile file): take over the old best
    // times once; after the first save the profile file exists and this no longer runs.
    Profile profile;
    // A legacy file that is missing or cannot be read is passed over without a message, and the
    // profile starts from defaults.
    if (auto legacy = basis::read_regular_file(*directory / legacy_file_name, profile_file_limit)) {
      profile.records.merge_legacy(basis::to_utf8_lossy(*legacy));
    }
    return profile;
  }
  // Anything else, even a failure to read the metadata, goes through the read, which protects a
  // file that exists but does not read.
  return load_from(path);
}

Profile Profile::load_from(const fs::path& path) {
  auto bytes = basis::read_regular_file(path, profile_file_limit);
  if (!bytes) return unreadable(path, bytes.error());
  return parse(*bytes);
}

Profile Profile::unreadable(const fs::path& path, const std::error_code& error) {
  report_unreadable(path, error);
  Profile profile;
  // `save_to` compares against this path, so the defaults played with now cannot overwrite the
  // file.
  profile.unreadable_file_ = path;
  return profile;
}

Profile Profile::parse(std::string_view bytes) {
  Profile profile;
  // The views below all point into this string, so it has to outlive the loop.
  const std::string text = basis::to_utf8_lossy(bytes);
  std::string_view remaining = text;
  while (!remaining.empty()) {
    const auto end = remaining.find('\n');
    const std::string_view line = basis::trim_white_space(remaining.substr(0, end));
    // The last line may lack its line feed. The npos case needs its own branch: npos + 1 wraps to
    // 0, which would start the same text again and never end the loop.
    remaining = end == std::string_view::npos ? std::string_view{} : remaining.substr(end + 1);

    if (line.empty() || line.front() == '#') continue;
    // Split at the first "=", so "online.room=a=b" keeps "a=b" as its value.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = basis::trim_white_space(line.substr(0, equals));
    const std::string_view value = basis::trim_white_space(line.substr(equals + 1));

    std::string_view rest;
    if (starts_with(key, "settings.", rest)) {
      for (SettingId id : all_setting_ids) {
        // Qualified because the local `key` hides the functions of that name. An unknown setting
        // matches no id and is skipped.
        if (rallox_profile::key(id) == rest) profile.settings.restore(id, value);
      }
    } else if (starts_with(key, "race.", rest)) {
      profile.settings.race.restore(rest, value);
    } else if (starts_with(key, "online.", rest)) {
      profile.settings.online.restore(rest, value);
    } else if (starts_with(key, "stats.", rest)) {
      profile.stats.restore(rest, value);
    } else if (starts_with(key, "record.", rest)) {
      profile.records.restore(rest, value);
    } else if (starts_with(key, "achievement.", rest)) {
      if (value == "unlocked") profile.achievements.unlock(rest);
    }
  }
  // Runs after the last line, so the result is in range whatever order the lines came in.
  profile.settings.normalize();
  return profile;
}

std::string Profile::serialize() const {
  std::string out;
  out.append(header_line);
  out.push_back('\n');
  for (SettingId id : all_setting_ids) {
    append_line(out, fmt::format("settings.{}", rallox_profile::key(id)), settings.stored(id));
  }
  for (const auto& [key, text] : settings.race.entries()) {
    append_line(out, fmt::format("race.{}", key), text);
  }
  for (const auto& [key, text] : settings.online.entries()) {
    append_line(out, fmt::format("online.{}", key), text);
  }
  for (const auto& [key, value] : stats.entries()) {
    append_line(out, fmt::format("stats.{}", key), basis::shortest_text(value));
  }
  for (const auto& [key, seconds] : records) {
    append_line(out, fmt::format("record.{}.{}", key.slot, key.car), basis::shortest_text(seconds));
  }
  for (const std::string& id : achievements.ids()) {
    append_line(out, fmt::format("achievement.{}", id), "unlocked");
  }
  return out;
}

std::expected<void, std::error_code> Profile::save() const {
  const auto path = default_path();
  if (!path) return std::unexpected(make_error_code(ProfileError::NoDataDirectory));
  return save_to(*path);
}

std::expected<void, std::error_code> Profile::save_to(const fs::path& path) const {
  // Just this path is refused; saving elsewhere still works. Paths compare by their spelling, so
  // another spelling of the same file would not match.
  if (!unreadable_file_.empty() && path == unreadable_file_) {
    return std::unexpected(make_error_code(ProfileError::UnreadableFileKept));
  }
  // A bare file name has no parent folder to create.
  if (const fs::path parent = path.parent_path(); !parent.empty()) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return std::unexpected(error);
  }
  return basis::write_file_atomic(path, serialize());
}

Unlocks Profile::unlocks() const { return Unlocks::of(stats, settings.unlock_all); }

Rewards Profile::record_race(const RaceOutcome& outcome) {
  Rewards rewards;
  // Must be taken before the stats change, or the comparison below finds nothing new. With
  // `unlock_all` set, everything is available in both states and no unlock is reported.
  const Unlocks before = unlocks();
  for (const auto& [key, seconds] : outcome.times) {
    // One better time is enough for the flag, but the loop goes on so that the remaining times are
    // stored too.
    if (records.update(key.slot, key.car, seconds)) rewards.new_record = true;
  }
  stats.record(Stat::Races, 1.0);
  stats.record(Stat::Distance, static_cast<double>(outcome.distance));
  stats.record(Stat::Crashes, static_cast<double>(outcome.crashes));
  // A time trial does not count as a win, though its race, distance and crashes are counted above.
  // A derby win counts twice, as a win and as a derby win.
  if (outcome.won && outcome.mode != ModeKind::TimeTrial) {
    stats.record(Stat::Wins, 1.0);
    if (outcome.mode == ModeKind::Derby) stats.record(Stat::DerbyWins, 1.0);
  }
  if (outcome.cup_won) stats.record(Stat::CupWins, 1.0);
  rewards.unlocks = unlocks().gained_since(before);
  // Evaluated last, since achievements depend on both the records and the stats. A first race that
  // is won takes wins from 0 to 1: course 4 and car 2 open up, and "first_race" and "first_win"
  // are gained.
  rewards.achievements = achievements.evaluate(stats, records);
  return rewards;
}

// Adds a cup win without a race. An outcome with `cup_won` adds one as well, so using both for the
// same cup would count it twice.
Rewards Profile::record_cup_win() {
  Rewards rewards;
  const Unlocks before = unlocks();
  stats.record(Stat::CupWins, 1.0);
  rewards.unlocks = unlocks().gained_since(before);
  rewards.achievements = achievements.evaluate(stats, records);
  return rewards;
}

// The settings stay, including `unlock_all`, and the file keeps the old progress until the next
// save.
void Profile::reset_progress() {
  records.clear();
  stats.clear();
  achievements.clear();
}

// The remembered unreadable path is left out, so a profile from a failed load equals a fresh one.
bool Profile::operator==(const Profile& other) const {
  return settings == other.settings && records == other.records && stats == other.stats &&
         achievements == other.achievements;
}

}  // namespace rallox_profile
