#pragma once

// Sampled sounds: which zone of a sound plays a pitch, where its file is, decoding it once per
// rendering to mono 44,100 Hz, and resampling it to a note's pitch under a volume envelope.

#include "songloom/song/sound.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace songloom::track::player {

// Mono samples at 44,100 Hz, shared by every note and cache entry of the same file.
using SampleData = std::shared_ptr<const std::vector<float>>;
// Path text → decoded data; one cache per rendering.
using SampleCache = std::unordered_map<std::string, SampleData>;

// Nothing decodes or plays longer than this (10 minutes at 44,100 Hz): a file of hours, or a
// short file played many octaves down, would otherwise take all memory.
inline constexpr std::uint64_t max_sample_frames = 26'460'000;

// The first zone holding the pitch; else the only zone; else the zone whose nearer bound is
// closest, the earlier one on a tie. Nothing without zones.
const song::SampleZone* choose_zone(std::span<const song::SampleZone> zones, float pitch);

// The file unchanged when it is absolute or no base is given, else joined to the base.
std::filesystem::path resolve_path(const std::optional<std::filesystem::path>& base, const std::string& file);

// The decoded file from the cache, or decoded and cached. Failures are not cached.
std::expected<SampleData, PlayerError> load_sample(const std::filesystem::path& path, SampleCache& cache);

// Frames of the data played at `rate` times its speed, at least 1; 0 when nothing plays (a rate
// at or below 0, or no data).
std::uint64_t resampled_length(std::size_t data_length, float rate);

// The data read at i·rate for each output frame i, linearly interpolated, times the envelope at
// i / output length and the volume. Only the first `wanted` frames are made when fewer are
// wanted; the envelope still spans the whole output length.
std::vector<float> resample_with_volume(const std::vector<float>& data, float rate,
                                        const std::vector<song::WavePoint>& envelope, std::uint64_t output_length,
                                        float volume, std::uint64_t wanted = UINT64_MAX);

}  // namespace songloom::track::player
