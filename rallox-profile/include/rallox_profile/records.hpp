#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace rallox_profile {

// A course slot (built-in course index, + 12 when driven in reverse) and a car index.
struct RecordKey {
  std::uint64_t slot = 0;
  std::uint64_t car = 0;

  auto operator<=>(const RecordKey&) const = default;
};

// Best race time in seconds per slot and car. Every stored time is finite and above zero.
class Records {
 public:
  using Map = std::map<RecordKey, float>;

  // Stores `seconds` when the key has no time yet or it beats the stored one strictly.
  bool update(std::uint64_t slot, std::uint64_t car, float seconds);
  std::optional<float> best(std::uint64_t slot, std::uint64_t car) const;
  // The fastest time on exactly this slot over all cars; the reverse slot is a slot of its own.
  std::optional<float> best_for_track(std::uint64_t slot) const;
  // The built-in courses (slot modulo 12) with at least one time, ascending, each once.
  std::vector<std::uint64_t> tracks_with_record() const;

  // Applies one "record.<slot>.<car>=<seconds>" line of the profile file; `key_text` is the part
  // after "record.".
  void restore(std::string_view key_text, std::string_view value_text);
  // Applies the old best-times file: "<slot> <car> <seconds>" per line; lines that do not read
  // are skipped.
  void merge_legacy(std::string_view text);

  bool empty() const { return times_.empty(); }
  std::size_t size() const { return times_.size(); }
  Map::const_iterator begin() const { return times_.begin(); }
  Map::const_iterator end() const { return times_.end(); }
  void clear() { times_.clear(); }

  bool operator==(const Records&) const = default;

 private:
  Map times_;
};

}  // namespace rallox_profile
