#pragma once

// Playable voices and sample buffers made from the named sounds of a music document, outside of
// song rendering: one-shots with per-play variation, sustained voices steered through their
// handle, sampled one-shots and a plain wave oscillator. Pitches are semitones above 440 Hz.

#include "songloom/synth.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::track::player {

// The seed of the next varied one-shot; every varied play takes one, from any thread.
inline std::atomic<std::uint32_t> ONESHOT_SEED{0};

// The frequency of a pitch in semitones above 440 Hz.
float default_frequency(float pitch);

// The vibrato and tremolo tables of a sound, each empty when its depth is 0.
std::expected<std::pair<std::vector<float>, std::vector<float>>, PlayerError> lfo_tables(const SoundBank& bank,
                                                                                         const song::Sound& sound);

std::expected<synth::Voice, PlayerError> voice(const SoundBank& bank, const song::Sound& sound, float frequency,
                                               synth::Duration duration);
std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> voice_sustained(const SoundBank& bank,
                                                                                        const song::Sound& sound,
                                                                                        float frequency);
// Fails with an unknown sound when the named sound has neither harmonics nor noise.
std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> sound_sustained(const SoundBank& bank,
                                                                                        std::string_view name,
                                                                                        float pitch);
std::expected<synth::Voice, PlayerError> sound_oneshot(const SoundBank& bank, std::string_view name, float pitch,
                                                       synth::Duration duration, std::uint32_t seed);
// Mono samples at 44,100 Hz of the sound's zone for the pitch; the file is decoded anew per call.
std::expected<std::vector<float>, PlayerError> sample_oneshot(const SoundBank& bank, std::string_view name, float pitch,
                                                              const std::optional<std::filesystem::path>& base,
                                                              std::uint32_t seed);
std::expected<synth::Voice, PlayerError> sound_oneshot_varied(const SoundBank& bank, std::string_view name, float pitch,
                                                              synth::Duration duration);
std::expected<std::vector<float>, PlayerError> sample_oneshot_varied(const SoundBank& bank, std::string_view name,
                                                                     float pitch,
                                                                     const std::optional<std::filesystem::path>& base);

// One wave read as a table at the frequency, with a fade of up to 220 frames at both ends. At
// most `max_sample_frames` long.
std::expected<std::vector<float>, PlayerError> wave_oscillator(const SoundBank& bank, std::string_view name,
                                                               float frequency, synth::Duration duration);

}  // namespace songloom::track::player
