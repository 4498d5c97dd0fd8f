#include "rallox_profile/records.hpp"

#include <basis/parse.hpp>
#include <basis/utf8.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace rallox_profile {

namespace {

constexpr std::uint64_t course_count = 12;

bool apply(Records& records, std::string_view slot_text, std::string_view car_text,
           std::string_view seconds_text) {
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
      field.clear();
    } else {
      basis::append_utf8(field, c);
    }
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

}  // namespace

bool Records::update(std::uint64_t slot, std::uint64_t car, float seconds) {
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
  for (auto it = times_.lower_bound(RecordKey{slot, 0}); it != times_.end() && it->first.slot == slot;
       ++it) {
    if (!fastest || it->second < *fastest) fastest = it->second;
  }
  return fastest;
}

std::vector<std::uint64_t> Records::tracks_with_record() const {
  std::vector<std::uint64_t> courses;
  for (const auto& [key, seconds] : times_) courses.push_back(key.slot % course_count);
  std::sort(courses.begin(), courses.end());
  courses.erase(std::unique(courses.begin(), courses.end()), courses.end());
  return courses;
}

void Records::restore(std::string_view key_text, std::string_view value_text) {
  const auto point = key_text.find('.');
  if (point == std::string_view::npos) return;
  apply(*this, key_text.substr(0, point), key_text.substr(point + 1), value_text);
}

void Records::merge_legacy(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto fields = fields_of(line);
    if (fields.size() < 3) continue;
    apply(*this, fields[0], fields[1], fields[2]);
  }
}

}  // namespace rallox_profile
