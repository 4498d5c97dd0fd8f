/*
 * Keeps the fastest time for each pair of slot and car, and stores one ghost run per slot as a
 * small binary file. Times from a race, from saved key and value texts and from the older line
 * format all pass through the same update, so the rule for accepting a time lives in one place.
 * Ghost saving and loading share a path function and a byte layout, which the encoder and decoder
 * must change together.
 */
#include "rallox_profile/records.hpp"

#include "rallox_profile/profile.hpp"

#include "basis/atomic_file.hpp"
#include "basis/parse.hpp"
#include "basis/utf8.hpp"
#include "basis/whole_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rallox_profile {

namespace {

// Slots that differ by a multiple of this count belong to the same course: slots 3 and 15 both
// give course 3.
constexpr std::uint64_t course_count = 12;

// All three texts must parse before the records are touched. Both callers ignore the result, so a
// malformed entry is dropped without stopping the rest.
bool apply(Records& records, std::string_view slot_text, std::string_view car_text, std::string_view seconds_text) {
  const auto slot = basis::parse_int<std::uint64_t>(slot_text);
  const auto car = basis::parse_int<std::uint64_t>(car_text);
  const auto seconds = basis::parse_float(seconds_text);
  if (!slot || !car || !seconds) return false;
  return records.update(*slot, *car, *seconds);
}

// Splits at runs of Unicode white space.
std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  for (char32_t c : basis::decode_utf8_lossy(line)) {
    if (basis::is_white_space(c)) {
      if (!field.empty()) fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // collected.
      field.clear();
    } else {
      basis::append_utf8(field, c);
    }
  }
  // The last field has no white space after it when the line ends in text, so the loop alone would
  // lose it.
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

}  // namespace

// Returns true only if the time was stored, as the first for its key or as strictly faster than
// the old one. An equal time returns false.
bool Records::update(std::uint64_t slot, std::uint64_t car, float seconds) {
  // Keeping NaN, infinities, zero and negatives out means the comparisons here and in the track
  // search work on ordinary positive numbers.
  if (!std::isfinite(seconds) || !(seconds > 0.0f)) return false;
  const RecordKey key{slot, car};
  auto found = times_.find(key);
  if (found == times_.end()) {
    times_.emplace(key, seconds);
    return true;
  }
  if (seconds < found->second) {
    found->second = seconds;
    return true;
  }
  return false;
}

std::optional<float> Records::best(std::uint64_t slot, std::uint64_t car) const {
  auto found = times_.find(RecordKey{slot, car});
  if (found == times_.end()) return std::nullopt;
  return found->second;
}

std::optional<float> Records::best_for_track(std::uint64_t slot) const {
  std::optional<float> fastest;
  // The scan needs keys ordered by slot and then car, so that a slot's entries are adjacent and
  // car 0 is the earliest possible start.
  for (auto it = times_.lower_bound(RecordKey{slot, 0}); it != times_.end() && it->first.slot == slot; ++it) {
    if (!fastest || it->second < *fastest) fastest = it->second;
  }
  return fastest;
}

std::vector<std::uint64_t> Records::tracks_with_record() const {
  std::vector<std::uint64_t> courses;
  for (const auto& [key, seconds] : times_) courses.push_back(key.slot % course_count);
  // Several slots and cars can give the same course, and unique removes only adjacent duplicates,
  // so sorting has to come first.
  std::sort(courses.begin(), courses.end());
  courses.erase(std::unique(courses.begin(), courses.end()), courses.end());
  return courses;
}

// The key is split at its first point: "3.1" means slot 3 and car 1. A key without a point is
// ignored.
void Records::restore(std::string_view key_text, std::string_view value_text) {
  const auto point = key_text.find('.');
  if (point == std::string_view::npos) return;
  apply(*this, key_text.substr(0, point), key_text.substr(point + 1), value_text);
}

// Reads one record per line as slot, car and seconds. Lines with fewer than three fields are
// skipped and extra fields are ignored. A slower time in the text cannot replace a faster one
// already held.
void Records::merge_legacy(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a newline the current line is the whole rest, and emptying the text ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto fields = fields_of(line);
    if (fields.size() < 3) continue;
    apply(*this, fields[0], fields[1], fields[2]);
  }
}

namespace records {
namespace {

// Three floats of four bytes each: x, y and angle.
constexpr std::size_t ghost_frame_size = 12;

void append_float(std::string& out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Writes the least significant byte first whatever the host's byte order, so 1.0f (bits
  // 0x3F800000) becomes 00 00 80 3F.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(bits >> shift)));
  }
}

float float_at(std::string_view bytes, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Going through uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
    // be negative. The caller must ensure that four bytes exist from the offset on.
    bits |= std::uint32_t{static_cast<std::uint8_t>(bytes[offset + i])} << (8 * i);
  }
  return std::bit_cast<float>(bits);
}

void report_failed_save(const std::error_code& error) {
  fmt::print(stderr, "Failed to save ghost: {}\n", error.message());
}

}  // namespace

std::optional<std::filesystem::path> ghost_path(std::uint64_t slot) {
  auto directory = data_directory();
  if (!directory) return std::nullopt;
  return *directory / fmt::format("ghost_{}.bin", slot);
}

bool is_ghost_file_name(std::string_view name) {
  constexpr std::string_view prefix = "ghost_";
  constexpr std::string_view suffix = ".bin";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  // The length cannot wrap around: the prefix contains no '.', so it cannot overlap the suffix,
  // and a name that passed both checks has at least ten characters.
  const std::string_view slot = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return !slot.empty() && std::ranges::all_of(slot, [](char c) { return c >= '0' && c <= '9'; });
}

// The layout is one car byte followed by the frames, with no count: two frames make 1 + 2 * 12 =
// 25 bytes.
std::string encode_ghost(std::span<const GhostFrame> samples, rallox_logic::CarVariant car) {
  std::string bytes;
  bytes.reserve(1 + samples.size() * ghost_frame_size);
  bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(car)));
  for (const GhostFrame& frame : samples) {
    append_float(bytes, frame.x);
    append_float(bytes, frame.y);
    append_float(bytes, frame.angle);
  }
  return bytes;
}

std::optional<Ghost> decode_ghost(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto car = static_cast<std::uint8_t>(bytes[0]);
  if (car >= rallox_logic::car_variant_count) return std::nullopt;
  Ghost ghost;
  ghost.car = static_cast<rallox_logic::CarVariant>(car);
  // The frame count comes from the size alone, and an incomplete last frame is dropped: 30 bytes
  // give 29 / 12 = 2 frames. A lone car byte gives a ghost without samples.
  const std::size_t count = (bytes.size() - 1) / ghost_frame_size;
  ghost.samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = 1 + i * ghost_frame_size;
    ghost.samples.push_back({float_at(bytes, offset), float_at(bytes, offset + 4), float_at(bytes, offset + 8)});
  }
  return ghost;
}

// An unknown data directory, a failed read and undecodable bytes all give nullopt, so callers
// cannot tell them apart.
std::optional<Ghost> load_ghost(std::uint64_t slot) {
  const auto path = ghost_path(slot);
  if (!path) return std::nullopt;
  const auto bytes = basis::read_regular_file(*path, ghost_file_limit);
  if (!bytes) return std::nullopt;
  return decode_ghost(*bytes);
}

// Does not compare the run with the ghost already stored; deciding whether it deserves the slot is
// up to the caller. Write errors are only reported on stderr.
void save_ghost(std::uint64_t slot, std::span<const GhostFrame> samples, rallox_logic::CarVariant car) {
  if (static_cast<std::uint8_t>(car) >= rallox_logic::car_variant_count) {
    // A file with this car byte would read as no ghost and the slot's ghost would be lost.
    fmt::print(stderr, "ghost car index {} is not below {}\n", static_cast<unsigned>(car),
               rallox_logic::car_variant_count);
    std::abort();
  }
  const auto path = ghost_path(slot);
  if (!path) return;
  std::error_code error;
  // The error_code overload reports failure without throwing, and a directory that already exists
  // is not an error.
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) {
    report_failed_save(error);
    return;
  }
  // Written through a temporary file and a rename: writing in place would leave a truncated
  // file that still reads as a (shorter) ghost, in place of the best one.
  if (auto written = basis::write_file_atomic(*path, encode_ghost(samples, car)); !written) {
    report_failed_save(written.error());
  }
}

}  // namespace records
}  // namespace rallox_profile
