#include <songloom/track/upgrade.hpp>

#include <basis/utf8.hpp>

#include <algorithm>
#include <array>

namespace songloom::track::upgrade {

namespace {

// The settings of the one-line sound syntax. "filter" and "duty_sweep" were never among them, so
// entries starting with those stay harmonic lines.
constexpr std::array<std::string_view, 16> old_settings = {
    "voice",   "steps",   "noise",   "decay",   "slide",    "detune",   "volume",     "attack",
    "sample",  "sustain", "release", "vibrato", "tremolo",  "arpeggio", "distortion", "vol-jitter",
};

std::string_view first_word(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    const basis::Utf8Step step = basis::decode_utf8_step(text.substr(position));
    if (step.valid && basis::is_white_space(step.scalar)) break;
    position += step.length;
  }
  return text.substr(0, position);
}

}  // namespace

std::string sound_entry_line(std::string_view entry) {
  const std::string_view word = first_word(entry);
  if (std::find(old_settings.begin(), old_settings.end(), word) != old_settings.end()) {
    std::string line = "@";
    line += entry;
    return line;
  }
  return std::string(entry);
}

}  // namespace songloom::track::upgrade
