/*
 * Builds the volume and frequency curves of a note and derives small repeatable variations from
 * its sound, pitch and start. Both curves go through repeat_envelope first and always hold at
 * least one point.
 */
#include "songloom/track/player/note_envelopes.hpp"

#include "basis/hash.hpp"

#include <bit>
#include <cmath>

namespace songloom::track::player {

// Squeezes n copies of the curve into the span of one. Points at 0 and 0.5 repeated twice land at
// 0, 0.25, 0.5 and 0.75; n of 0 or 1 changes nothing.
std::vector<song::WavePoint> repeat_envelope(const std::vector<song::WavePoint>& points, std::uint32_t n) {
  if (n < 2 || points.empty()) {
    return points;
  }
  const float count = static_cast<float>(n);
  const float scale = 1.0f / count;
  std::vector<song::WavePoint> repeated;
  repeated.reserve(points.size() * n);
  for (std::uint32_t j = 0; j < n; ++j) {
    const float offset = static_cast<float>(j) / count;
    for (const song::WavePoint& point : points) {
      repeated.push_back({std::fmaf(point.x, scale, offset), point.y, point.curve});
    }
  }
  return repeated;
}

std::vector<song::WavePoint> volume_envelope(const song::Note& note, float gain) {
  std::vector<song::WavePoint> points = repeat_envelope(note.volume_curve, note.volume_repeat);
  for (song::WavePoint& point : points) {
    point.y = point.y * note.volume * gain;
  }
  // A note without a curve gets one point, a constant volume.
  if (points.empty()) {
    points.push_back({0.0f, note.volume * gain, song::Curve::linear()});
  }
  return points;
}

std::vector<song::WavePoint> frequency_envelope(const song::Note& note, const song::Tuning& tuning, float root,
                                                float detune) {
  std::vector<song::WavePoint> points = repeat_envelope(note.pitch_curve(), note.pitch_repeat);
  for (song::WavePoint& point : points) {
    // The curve is added to the pitch before the tuning is applied, so bends follow the tuning
    // too.
    point.y = root * tuning.ratio(note.pitch + detune + point.y);
  }
  if (points.empty()) {
    points.push_back({0.0f, root * tuning.ratio(note.pitch + detune), song::Curve::linear()});
  }
  return points;
}

namespace {

constexpr std::uint32_t golden = 0x9E3779B9u;

// Each step can be undone, so different inputs never collide. Zero maps to zero, hence the
// constant added before each call.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  return x;
}

// Maps 0 to -1 and 0x80000000 to 0. The largest hashes round up to 2^32 as floats, so 1 itself can
// occur.
float unit_signed(std::uint32_t h) {
  const float u = static_cast<float>(h) * 0x1p-32f;
  return std::fmaf(2.0f, u, -1.0f);
}

}  // namespace

Variation variation_of(std::uint32_t key) {
  const std::uint32_t h1 = mix(key + golden);
  const std::uint32_t h2 = mix(h1 + golden);
  return {unit_signed(h1), unit_signed(h2)};
}

// Rotating the pitch bits keeps an equal pitch and start from cancelling out in the XOR.
std::uint32_t variation_key(std::string_view sound, float pitch, float start) {
  return basis::fnv1a32(sound) ^ std::rotl(std::bit_cast<std::uint32_t>(pitch), 16) ^
         std::bit_cast<std::uint32_t>(start);
}

}  // namespace songloom::track::player
