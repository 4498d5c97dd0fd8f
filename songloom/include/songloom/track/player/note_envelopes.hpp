#pragma once

// What every note renderer shapes a note with: its volume and frequency envelopes, and the
// reproducible variation of its detune and level.

#include "songloom/song.hpp"
#include "songloom/song/note.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace songloom::track::player {

// n copies of the points squeezed one after the other into 0..1; unchanged when n < 2.
std::vector<song::WavePoint> repeat_envelope(const std::vector<song::WavePoint>& points, std::uint32_t n);
std::vector<song::WavePoint> volume_envelope(const song::Note& note, float gain);
std::vector<song::WavePoint> frequency_envelope(const song::Note& note, const song::Tuning& tuning, float root,
                                                float detune);

// Two numbers in -1..1 that vary a note's detune and level, reproducible from the key.
struct Variation {
  float r1 = 0.0f;
  float r2 = 0.0f;
};
Variation variation_of(std::uint32_t key);
// The key of a note: its sound name hashed, mixed with its pitch and start.
std::uint32_t variation_key(std::string_view sound, float pitch, float start);

}  // namespace songloom::track::player
