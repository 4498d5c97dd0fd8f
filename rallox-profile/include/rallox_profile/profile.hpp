#pragma once

#include "rallox_profile/achievements.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/records.hpp"
#include "rallox_profile/settings.hpp"
#include "rallox_profile/stats.hpp"
#include "rallox_profile/unlocks.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace rallox_profile {

class Toasts;

// Failures of saving that are not errors of the file system itself.
enum class ProfileError {
  NoDataDirectory = 1,
  UnreadableFileKept = 2,
};

const std::error_category& profile_error_category();
std::error_code make_error_code(ProfileError error);

// "rallox" inside $XDG_DATA_HOME, else inside $HOME/.local/share; each variable counts only
// when it holds an absolute path. None when neither does.
std::optional<std::filesystem::path> data_directory();
// The data directory joined with "profile.cfg".
std::optional<std::filesystem::path> default_path();

// The largest profile file (and legacy "records.txt") that is read; a real one holds a few
// kilobytes. A larger file is treated like one that does not read.
inline constexpr std::size_t profile_file_limit = std::size_t{1} << 20;

// Removes what saves killed between writing their temporary file and renaming it left in the
// data directory and its course folder: temporaries of the profile, ghost and course files that
// are old enough that no running save can still own them (`basis::stale_temporary_age`).
void remove_stale_temporaries();

// What one finished race adds to the profile.
struct RaceOutcome {
  std::vector<std::pair<RecordKey, float>> times;  // candidate best times in seconds
  float distance = 0.0f;
  std::uint32_t crashes = 0;
  bool won = false;
  bool cup_won = false;
  ModeKind mode = ModeKind::SingleRace;
};

// What a recorded race or cup opened.
struct Rewards {
  NewUnlocks unlocks;
  std::vector<Achievement> achievements;  // newly unlocked, in table order
  bool new_record = false;

  // Announces the new courses, then the new cars, then the new achievements.
  void push_toasts(Toasts& toasts) const;

  bool operator==(const Rewards&) const = default;
};

class Profile {
 public:
  Settings settings;
  Records records;
  Stats stats;
  Achievements achievements;

  // The profile of the data directory; defaults when there is none or the file does not read.
  // A profile file that exists but cannot be read (also one that is not a regular file or is
  // larger than `profile_file_limit`) is reported once on standard error and is never
  // overwritten by this profile's saves. Loading at start also removes stale temporaries
  // (`remove_stale_temporaries`).
  static Profile load();
  static Profile load_from(const std::filesystem::path& path);
  // Reads profile file text leniently; never fails.
  static Profile parse(std::string_view text);
  std::string serialize() const;

  std::expected<void, std::error_code> save() const;
  // Writes through a temporary file of its own beside the target and a rename, so a failed save
  // leaves the old file as it was and two saves at once leave one of them whole.
  std::expected<void, std::error_code> save_to(const std::filesystem::path& path) const;

  Unlocks unlocks() const;
  Rewards record_race(const RaceOutcome& outcome);
  Rewards record_cup_win();
  void reset_progress();

  bool operator==(const Profile& other) const;

 private:
  static Profile unreadable(const std::filesystem::path& path, const std::error_code& error);

  // The profile file that failed to read when this profile was loaded; saving onto it would
  // destroy whatever it still holds.
  std::filesystem::path unreadable_file_;
};

}  // namespace rallox_profile

template <>
struct std::is_error_code_enum<rallox_profile::ProfileError> : std::true_type {};
