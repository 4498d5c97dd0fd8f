#pragma once

#include "rallox_logic/car.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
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

// One sample of a ghost: the car's position in race pixels and its heading in radians.
struct GhostFrame {
  float x = 0.0f;
  float y = 0.0f;
  float angle = 0.0f;
};

// The recorded drive of the best race on a course slot: samples in time order and the car that
// drove it.
struct Ghost {
  std::vector<GhostFrame> samples;
  rallox_logic::CarVariant car = rallox_logic::CarVariant::Racer;
};

namespace records {

// "ghost_<slot>.bin" in the data directory; none without a data directory.
std::optional<std::filesystem::path> ghost_path(std::uint64_t slot);
// Whether a file name is "ghost_<slot>.bin" with a slot in plain decimal.
bool is_ghost_file_name(std::string_view name);

// The largest ghost file that is read: 20 samples a second make about 0.9 MB an hour of driving.
inline constexpr std::size_t ghost_file_limit = std::size_t{16} << 20;

// The slot's ghost; none without a data directory or when the file does not read as a ghost
// (also when it is not a regular file or is larger than `ghost_file_limit`).
std::optional<Ghost> load_ghost(std::uint64_t slot);

// Replaces the slot's ghost file as a whole, so a failed save keeps the previous ghost. Does
// nothing without a data directory; a failure is printed on standard error and otherwise
// ignored, as a lost ghost must not affect the race result.
void save_ghost(std::uint64_t slot, std::span<const GhostFrame> samples, rallox_logic::CarVariant car);

// The file format: the car's index byte, then x, y and angle of every sample as little-endian
// IEEE-754 single-precision floats, without header or padding.
std::string encode_ghost(std::span<const GhostFrame> samples, rallox_logic::CarVariant car);
// Bytes after the last whole sample are ignored; an empty file or a byte that is no car index
// is no ghost.
std::optional<Ghost> decode_ghost(std::string_view bytes);

}  // namespace records
}  // namespace rallox_profile
