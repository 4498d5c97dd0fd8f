/*
 * Loads audio files as mono data at 44,100 Hz and resamples them for a note. choose_zone() picks a
 * file by pitch, resolve_path() places it, load_sample() decodes it once and shares the result
 * through the cache, and resample_with_volume() reads it at another speed under an envelope.
 */
#include "songloom/track/player/samples.hpp"

#include "audioout/decode.hpp"

#include "basis/saturate.hpp"
#include "basis/utf8.hpp"

#include <algorithm>
#include <cmath>

namespace songloom::track::player {

namespace {

constexpr std::uint32_t rate_hz = 44'100;

}  // namespace

// The first zone containing the pitch wins, so order decides between overlapping zones. Otherwise
// the zone with the nearest edge is taken, the earlier one on a tie; an empty list gives null.
const song::SampleZone* choose_zone(std::span<const song::SampleZone> zones, float pitch) {
  for (const song::SampleZone& zone : zones) {
    if (zone.low <= pitch && pitch <= zone.high) {
      return &zone;
    }
  }
  if (zones.size() == 1) {
    return &zones.front();
  }
  const song::SampleZone* best = nullptr;
  float best_distance = 0.0f;
  for (const song::SampleZone& zone : zones) {
    const float distance = std::min(std::fabs(zone.low - pitch), std::fabs(zone.high - pitch));
    if (best == nullptr || distance < best_distance) {
      best = &zone;
      best_distance = distance;
    }
  }
  return best;
}

std::filesystem::path resolve_path(const std::optional<std::filesystem::path>& base, const std::string& file) {
  std::filesystem::path path(file);
  if (!base || path.is_absolute()) {
    return path;
  }
  return *base / path;
}

std::expected<SampleData, PlayerError> load_sample(const std::filesystem::path& path, SampleCache& cache) {
  std::string key = basis::to_utf8_lossy(path.native());
  if (auto found = cache.find(key); found != cache.end()) {
    return found->second;
  }
  auto decoded = audioout::decode_file(path);
  if (!decoded) {
    if (decoded.error().kind == audioout::DecodeError::Kind::Open) {
      return std::unexpected(PlayerError::file_open(key, decoded.error().message));
    }
    return std::unexpected(PlayerError::file_decode(key, decoded.error().message));
  }
  if (decoded->channels == 0 || decoded->sample_rate == 0) {
    return std::unexpected(PlayerError::file_decode(key, "the stream has no channels or no sample rate"));
  }
  // Whole seconds are compared first and leftover frames only on equality: a file of exactly 10
  // minutes passes, one frame more fails.
  const std::uint64_t frames = decoded->samples.size() / decoded->channels;
  // Compared as a length at the file's own rate, before any conversion is spent on it.
  if (frames / decoded->sample_rate > max_sample_frames / rate_hz ||
      (frames / decoded->sample_rate == max_sample_frames / rate_hz && frames % decoded->sample_rate != 0)) {
    return std::unexpected(PlayerError::file_decode(key, "the audio is longer than 10 minutes"));
  }
  auto data = std::make_shared<const std::vector<float>>(audioout::convert_samples(*decoded, 1, rate_hz));
  // Failures return before this point, so a file that failed is tried again at the next call.
  cache.emplace(std::move(key), data);
  return SampleData(std::move(data));
}

std::uint64_t resampled_length(std::size_t data_length, float rate) {
  if (!(rate > 0.0f) || data_length == 0) {
    return 0;
  }
  // At least one frame for data that is not empty: 3 samples at rate 4 give 0.75, which becomes 1.
  return std::max<std::uint64_t>(basis::saturating_cast<std::uint64_t>(static_cast<float>(data_length) / rate), 1);
}

std::vector<float> resample_with_volume(const std::vector<float>& data, float rate,
                                        const std::vector<song::WavePoint>& envelope, std::uint64_t output_length,
                                        float volume, std::uint64_t wanted) {
  std::vector<float> out;
  if (data.empty()) {
    return out;
  }
  out.resize(std::min(output_length, wanted));
  const std::size_t last = data.size() - 1;
  // The envelope runs over the full output length, not over the part wanted, so a cut note keeps
  // its shape.
  const float length = static_cast<float>(output_length);
  for (std::uint64_t i = 0; i < out.size(); ++i) {
    const float position = static_cast<float>(i) * rate;
    const std::size_t a = std::min(basis::saturating_cast<std::size_t>(position), last);
    const float here = data[a];
    const float next = a < last ? data[a + 1] : here;
    // Linear interpolation: position 2.25 lies a quarter of the way from sample 2 to sample 3.
    // Past the end, the last sample is held.
    const float value = std::fmaf(next - here, position - static_cast<float>(a), here);
    const float gain = song::sample_envelope(envelope, static_cast<float>(i) / length);
    out[i] = value * gain * volume;
  }
  return out;
}

}  // namespace songloom::track::player
