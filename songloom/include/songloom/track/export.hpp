#pragma once

// A whole song rendered offline, for writing out: one stem per layer, or the stereo mixdown as
// the mixer would play it at full volume. Buffers are interleaved stereo at 44,100 Hz.

#include "songloom/track/player/sound_bank.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace songloom::track::song_export {

// One stem per song layer, in song order, each scaled by its layer's own volume (bindings are
// not evaluated). A layer left out by mute or solo gives an empty stem; every other stem is
// padded with silence to the longest.
std::expected<std::vector<std::vector<float>>, player::PlayerError> render_song_stems_with(
    const player::MusicDocument& document, std::string_view song, const std::optional<std::filesystem::path>& base,
    bool honour_mute_and_solo);

// The layers summed at their own volumes, each sample then soft-clipped; as long as the
// longest layer.
std::expected<std::vector<float>, player::PlayerError> render_song_stereo_with(
    const player::MusicDocument& document, std::string_view song, const std::optional<std::filesystem::path>& base,
    bool honour_mute_and_solo);

// The two above with mute and solo honoured.
std::expected<std::vector<std::vector<float>>, player::PlayerError> render_song_stems(
    const player::MusicDocument& document, std::string_view song, const std::optional<std::filesystem::path>& base);
std::expected<std::vector<float>, player::PlayerError> render_song_stereo(
    const player::MusicDocument& document, std::string_view song, const std::optional<std::filesystem::path>& base);

}  // namespace songloom::track::song_export
