#pragma once

// The synthesiser voice: a mono 44,100 Hz sample source that plays one `Sound` at one frequency,
// either for a fixed note length followed by its release (one-shot) or until its handle releases
// it (sustained). Sound effects, engines and synthesised song notes are all voices.

#include "songloom/song.hpp"
#include "songloom/song/sound.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace songloom::synth {

using Duration = std::chrono::nanoseconds;

inline constexpr std::uint32_t sample_rate = 44'100;
// The shortest fade of a released sustained voice (15 ms), so that a release never clicks.
inline constexpr std::uint64_t min_release_frames = 662;

namespace detail {
// The cells a sustained voice shares with its handle. Floats travel as their bit patterns.
struct VoiceCells {
  std::atomic<bool> release{false};
  std::atomic<std::uint32_t> pitch_bits;
  std::atomic<std::uint32_t> gain_bits;
  VoiceCells();
};
struct BlockRenderer;

// What a sustained voice's handle says, read once per block.
struct CellValues {
  bool release = false;
  std::uint32_t gain_bits = 0;
  std::uint32_t pitch_bits = 0;
  bool operator==(const CellValues&) const = default;
};

// Voices render with the processor's AVX2 and FMA instructions where it has them and without
// them elsewhere, sample for sample alike. Tests switch the instructions off to compare.
bool vector_instructions_available();
void allow_vector_instructions(bool allow);

// The distortion through the C library's tanhf instead of the renderer's own tanh, which is
// within 2 ulps of it but vectorises. The library's is what renders used before voices were
// rendered in blocks; tests switch to it to compare with those renders sample for sample.
void use_library_tanh(bool use);
}  // namespace detail

// The game's grip on a sustained voice. Copies share the same cells. Dropping every handle
// leaves the voice playing; only `release` ends it.
class VoiceHandle {
 public:
  void release() const;
  void set_gain(float gain) const;
  // A factor on the voice's frequency.
  void set_pitch(float pitch) const;

 private:
  friend class Voice;
  explicit VoiceHandle(std::shared_ptr<detail::VoiceCells> cells) : cells_(std::move(cells)) {}
  std::shared_ptr<detail::VoiceCells> cells_;
};

class Voice {
 public:
  // A one-shot voice: `duration` of note, then the sound's release.
  Voice(song::Sound sound, float frequency, Duration duration);

  // A voice that plays until its handle releases it.
  static std::pair<Voice, VoiceHandle> sustained(song::Sound sound, float frequency);

  // One wave table per harmonic of the sound, in harmonic order; a harmonic without a table
  // (or with an empty one) is silent.
  Voice with_tables(std::vector<std::vector<float>> tables) &&;
  Voice with_lfo_tables(std::vector<float> vibrato, std::vector<float> tremolo) &&;
  // Replace the single-point envelopes set by the constructors; x is the fraction of the note.
  Voice with_frequency_envelope(std::vector<song::WavePoint> points) &&;
  Voice with_volume_envelope(std::vector<song::WavePoint> points) &&;

  // Renders the next samples into `out` and returns how many it wrote: fewer than out.size()
  // only when the voice has ended. A sustained voice reads its handle's cells at the start of
  // each call and every 256 frames within one. Never allocates.
  std::size_t render(std::span<float> out);

  // The next sample, or nothing once the voice has ended. Renders 64 samples ahead at a time; a
  // sustained voice still answers its handle from the next sample on. Never allocates.
  std::optional<float> next();

  std::uint16_t channels() const { return 1; }
  std::uint32_t sample_rate() const { return synth::sample_rate; }
  // Nothing for a sustained voice.
  std::optional<Duration> total_duration() const;

 private:
  friend struct detail::BlockRenderer;

  Voice(song::Sound sound, float frequency, std::uint64_t note_frames);

  detail::CellValues read_cells() const;
  // `fixed` stands for the handle's cells; without it a sustained voice reads them every block.
  std::size_t render_blocks(std::span<float> out, const detail::CellValues* fixed);
  void render_ahead();
  // When the handle has changed since the samples ahead were rendered, goes back to where they
  // began and renders again only those already handed out.
  void settle_ahead();

  bool released_ = false;
  std::uint64_t release_start_ = 0;
  std::vector<song::WavePoint> frequency_envelope_;
  std::vector<song::WavePoint> volume_envelope_;
  song::Sound sound_;
  std::vector<std::vector<float>> harmonic_tables_;
  std::vector<float> vibrato_table_;
  std::vector<float> tremolo_table_;
  std::uint64_t note_frames_ = 0;
  std::uint64_t current_frame_ = 0;
  std::uint64_t attack_frames_ = 0;
  std::uint64_t decay_frames_ = 0;
  std::uint64_t release_frames_ = 0;
  std::uint64_t release_length_ = 0;
  std::uint64_t filter_envelope_frames_ = 0;
  std::shared_ptr<detail::VoiceCells> cells_;  // sustained voices only
  // One phase per harmonic, each kept within [0, 2π) in double precision: a single float phase
  // that only grows loses its fraction within minutes, and wrapping one shared phase would
  // break harmonics with non-integer multipliers.
  std::vector<double> harmonic_phases_;
  std::uint32_t noise_state_ = 0x12345678u;
  float filter_state_ = 0.0f;
  float filter_cutoff_ = 0.0f;
  float filter_env_amount_ = 0.0f;
  song::Curve filter_curve_;
  float filter_k_cutoff_ = -1.0f;
  float filter_k_ = 0.0f;
  bool sustained_ = false;
  // What next() has rendered and not yet handed out: a block a sample at a time would cost
  // the whole block's set-up for every sample.
  std::array<float, 64> ahead_{};
  std::uint8_t ahead_at_ = 0;
  std::uint8_t ahead_end_ = 0;
  // A sustained voice's state where the samples ahead began, and the cells they were rendered for.
  struct Rewind {
    detail::CellValues cells;
    std::uint64_t current_frame = 0;
    std::uint64_t release_start = 0;
    bool released = false;
    std::uint32_t noise_state = 0;
    float filter_state = 0.0f;
    float filter_k_cutoff = 0.0f;
    float filter_k = 0.0f;
    std::vector<double> phases;
  };
  Rewind rewind_;
};

// A wave table of n values read at a phase in radians, by linear interpolation that wraps from
// the last value to the first; 0 for an empty table.
float table_sample(const std::vector<float>& values, float x);

}  // namespace songloom::synth
