#include <songloom/synth.hpp>

#include <songloom/waveform.hpp>

#include <basis/saturate.hpp>
#include <numbrik/float_functions.hpp>
#include <numbrik/clamp.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace songloom::synth {

namespace {

constexpr float rate_f = 44'100.0f;
constexpr double rate_d = 44'100.0;
constexpr double two_pi_d = 6.283185307179586;
constexpr std::uint64_t endless = std::numeric_limits<std::uint64_t>::max();

std::uint64_t frames_of(float seconds) { return basis::saturating_cast<std::uint64_t>(seconds * rate_f); }

// Whole seconds and nanoseconds, joined in double precision; a negative duration gives 0.
std::uint64_t note_frames_of(Duration duration) {
  const std::int64_t whole = duration.count() / 1'000'000'000;
  const std::int64_t nanos = duration.count() % 1'000'000'000;
  const double seconds = static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
  return basis::saturating_cast<std::uint64_t>(seconds * rate_d);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > endless - a ? endless : a + b; }

// The position in radians of an oscillator of `rate` cycles per second at frame n. Reduced to
// one cycle in double precision, so that slow modulations stay smooth however long a voice runs.
float lfo_phase(float rate, std::uint64_t n) {
  const double cycles = static_cast<double>(rate) * static_cast<double>(n) / rate_d;
  return static_cast<float>((cycles - std::floor(cycles)) * two_pi_d);
}

float period_fraction(float phase) {
  const float periods = phase / waveform::two_pi;
  return periods - std::trunc(periods);
}

}  // namespace

detail::VoiceCells::VoiceCells()
    : pitch_bits(std::bit_cast<std::uint32_t>(1.0f)), gain_bits(std::bit_cast<std::uint32_t>(1.0f)) {}

void VoiceHandle::release() const { cells_->release.store(true, std::memory_order_relaxed); }

void VoiceHandle::set_gain(float gain) const {
  cells_->gain_bits.store(std::bit_cast<std::uint32_t>(gain), std::memory_order_relaxed);
}

void VoiceHandle::set_pitch(float pitch) const {
  cells_->pitch_bits.store(std::bit_cast<std::uint32_t>(pitch), std::memory_order_relaxed);
}

float table_sample(const std::vector<float>& values, float x) {
  const std::size_t n = values.size();
  if (n == 0) {
    return 0.0f;
  }
  // The voice's phases already lie within one period; fmod would return them unchanged.
  float r = x;
  if (!(r >= 0.0f && r < waveform::two_pi)) {
    r = std::fmod(x, waveform::two_pi);
    if (r < 0.0f) {
      r += waveform::two_pi;
    }
  }
  const float pos = static_cast<float>(n) * r / waveform::two_pi;
  const std::size_t i = std::min(basis::saturating_cast<std::size_t>(pos), n - 1);
  const std::size_t j = i + 1 == n ? 0 : i + 1;
  return std::fmaf(values[j] - values[i], pos - static_cast<float>(i), values[i]);
}

Voice::Voice(song::Sound sound, float frequency, std::uint64_t note_frames)
    : frequency_envelope_{song::WavePoint{0.0f, frequency, song::Curve::linear()}},
      volume_envelope_{song::WavePoint{0.0f, 1.0f, song::Curve::linear()}},
      sound_(std::move(sound)),
      note_frames_(note_frames),
      attack_frames_(frames_of(sound_.attack.time)),
      decay_frames_(frames_of(sound_.decay.time)),
      release_frames_(frames_of(sound_.release.time)),
      filter_envelope_frames_(frames_of(sound_.filter_envelope.time)),
      harmonic_phases_(sound_.harmonics.size(), 0.0),
      filter_cutoff_(sound_.filter_cutoff),
      filter_env_amount_(sound_.filter_env_amount),
      filter_curve_(sound_.filter_envelope.curve) {}

Voice::Voice(song::Sound sound, float frequency, Duration duration)
    : Voice(std::move(sound), frequency, note_frames_of(duration)) {}

std::pair<Voice, VoiceHandle> Voice::sustained(song::Sound sound, float frequency) {
  Voice voice(std::move(sound), frequency, endless);
  voice.sustained_ = true;
  voice.cells_ = std::make_shared<detail::VoiceCells>();
  voice.release_length_ = std::max({voice.release_frames_, voice.decay_frames_, min_release_frames});
  VoiceHandle handle(voice.cells_);
  return {std::move(voice), std::move(handle)};
}

Voice Voice::with_tables(std::vector<std::vector<float>> tables) && {
  harmonic_tables_ = std::move(tables);
  return std::move(*this);
}

Voice Voice::with_lfo_tables(std::vector<float> vibrato, std::vector<float> tremolo) && {
  vibrato_table_ = std::move(vibrato);
  tremolo_table_ = std::move(tremolo);
  return std::move(*this);
}

Voice Voice::with_frequency_envelope(std::vector<song::WavePoint> points) && {
  frequency_envelope_ = std::move(points);
  return std::move(*this);
}

Voice Voice::with_volume_envelope(std::vector<song::WavePoint> points) && {
  volume_envelope_ = std::move(points);
  return std::move(*this);
}

std::optional<Duration> Voice::total_duration() const {
  if (sustained_) {
    return std::nullopt;
  }
  const double seconds = static_cast<double>(saturating_add(note_frames_, release_frames_)) / rate_d;
  return Duration(basis::saturating_cast<std::int64_t>(seconds * 1e9));
}

float Voice::closing_level(std::uint64_t n) const {
  if (sustained_) {
    if (!released_) {
      return 1.0f;
    }
    const std::uint64_t since = n > release_start_ ? n - release_start_ : 0;
    const float ramp = std::max(1.0f - static_cast<float>(since) / static_cast<float>(release_length_), 0.0f);
    const song::Curve curve = sound_.release.time > 0.0f ? sound_.release.curve : sound_.decay.curve;
    return song::shape_curve(curve, ramp);
  }
  float decay = 1.0f;
  // The decay begins `decay_frames_` before the note end, which may lie before frame 0 when
  // the decay is longer than the note; the ramp then starts part-way down and still reaches 0
  // at the note end.
  if (decay_frames_ > 0 && saturating_add(n, decay_frames_) > note_frames_) {
    const std::uint64_t into_decay = saturating_add(n, decay_frames_) - note_frames_;
    const float ramp =
        std::max(1.0f - static_cast<float>(into_decay) / static_cast<float>(decay_frames_), 0.0f);
    decay = song::shape_curve(sound_.decay.curve, ramp);
  }
  float release = 1.0f;
  if (release_frames_ > 0 && n >= note_frames_) {
    const float ramp =
        std::max(1.0f - static_cast<float>(n - note_frames_) / static_cast<float>(release_frames_), 0.0f);
    release = song::shape_curve(sound_.release.curve, ramp);
  }
  return decay * release;
}

float Voice::harmonics_sum(std::uint64_t n) {
  float sum = 0.0f;
  const std::uint32_t steps = sound_.steps;
  const float sweep = sound_.duty_sweep;
  float progress = 0.0f;
  if (sweep != 0.0f && note_frames_ > 0 && !sustained_) {
    progress = std::min(static_cast<float>(n) / static_cast<float>(note_frames_), 1.0f);
  }
  for (std::size_t h = 0; h < sound_.harmonics.size(); ++h) {
    const song::Harmonic& harmonic = sound_.harmonics[h];
    float phase = static_cast<float>(harmonic_phases_[h]);
    if (steps != 0) {
      const float s = static_cast<float>(steps);
      phase = std::floor(phase / waveform::two_pi * s) / s * waveform::two_pi;
    }
    if (sweep != 0.0f && harmonic.duty > 0.0f) {
      const float duty = numbrik::clamp(sweep * progress + harmonic.duty, 0.0f, 1.0f);
      sum += period_fraction(phase) < duty ? harmonic.weight : -harmonic.weight;
    } else if (h < harmonic_tables_.size()) {
      sum += harmonic.weight * table_sample(harmonic_tables_[h], phase);
    }
  }
  return sum;
}

float Voice::pitch_offset(std::uint64_t n) const {
  float offset = 0.0f;
  if (sound_.slide_time > 0.0f) {
    const float seconds = static_cast<float>(n) / rate_f;
    offset += std::max(1.0f - seconds / sound_.slide_time, 0.0f) * sound_.slide_amount;
  }
  if (sound_.vibrato.depth > 0.0f) {
    offset += sound_.vibrato.depth * table_sample(vibrato_table_, lfo_phase(sound_.vibrato.rate, n));
  }
  const std::vector<float>& offsets = sound_.arpeggio.offsets;
  if (!offsets.empty() && sound_.arpeggio.rate > 0.0f) {
    const double position = static_cast<double>(sound_.arpeggio.rate) * static_cast<double>(n) / rate_d;
    const std::uint64_t index = basis::saturating_cast<std::uint64_t>(position) % offsets.size();
    offset += offsets[index];
  }
  return offset;
}

void Voice::advance_phases(float frequency) {
  const float step = frequency * waveform::two_pi / rate_f;
  for (std::size_t h = 0; h < harmonic_phases_.size(); ++h) {
    double phase = harmonic_phases_[h] + static_cast<double>(sound_.harmonics[h].multiplier) * static_cast<double>(step);
    if (phase >= two_pi_d || phase < 0.0) {
      phase -= two_pi_d * std::floor(phase / two_pi_d);
      // Rounding can land exactly on 2π.
      if (phase >= two_pi_d) {
        phase = 0.0;
      }
    }
    harmonic_phases_[h] = std::isfinite(phase) ? phase : 0.0;
  }
}

std::optional<float> Voice::next() {
  const std::uint64_t n = current_frame_;

  if (sustained_) {
    if (!released_ && cells_->release.load(std::memory_order_relaxed)) {
      released_ = true;
      release_start_ = n;
    }
    if (released_ && (n > release_start_ ? n - release_start_ : 0) >= release_length_) {
      return std::nullopt;
    }
  } else if (n >= saturating_add(note_frames_, release_frames_)) {
    return std::nullopt;
  }

  const float attack =
      n < attack_frames_ ? song::shape_curve(sound_.attack.curve, static_cast<float>(n) / static_cast<float>(attack_frames_))
                         : 1.0f;
  const float closing = closing_level(n);
  const float envelope = (std::isnan(closing) ? attack : std::min(attack, closing)) * sound_.sustain;

  float tremolo = 1.0f;
  if (sound_.tremolo.depth > 0.0f) {
    const float level =
        tremolo_table_.empty() ? 0.5f : 0.5f + 0.5f * table_sample(tremolo_table_, lfo_phase(sound_.tremolo.rate, n));
    tremolo = 1.0f - sound_.tremolo.depth * level;
  }

  float noise = 0.0f;
  if (sound_.noise > 0.0f) {
    noise_state_ = noise_state_ * 1'103'515'245u + 12'345u;
    noise = static_cast<float>(noise_state_ >> 16) * (1.0f / 32'768.0f) - 1.0f;
  }

  float oscillator = sound_.noise * noise + harmonics_sum(n);
  if (sound_.distortion > 0.0f) {
    oscillator = std::tanh(oscillator * (sound_.distortion + 1.0f));
  }

  float amplitude = tremolo * envelope * oscillator * sound_.volume;
  if (cells_ != nullptr) {
    amplitude *= std::bit_cast<float>(cells_->gain_bits.load(std::memory_order_relaxed));
  }

  const float x = note_frames_ == 0 || sustained_ ? 0.0f : static_cast<float>(n) / static_cast<float>(note_frames_);
  const float volume = song::sample_envelope(volume_envelope_, x);
  const float base_frequency = song::sample_envelope(frequency_envelope_, x);
  float out = amplitude * volume * 0.5f;

  if (filter_cutoff_ > 0.0f) {
    float opening = 0.0f;
    if (filter_envelope_frames_ > 0) {
      opening = 1.0f - std::min(static_cast<float>(n) / static_cast<float>(filter_envelope_frames_), 1.0f);
    }
    opening = song::shape_curve(filter_curve_, opening);
    const float cutoff = std::max(filter_cutoff_ + filter_env_amount_ * opening, 0.0f);
    // The cutoff stays put outside the filter envelope; the exponential is taken only when it moves.
    if (!(cutoff == filter_k_cutoff_)) {
      filter_k_cutoff_ = cutoff;
      filter_k_ = numbrik::exp(-waveform::two_pi * cutoff / rate_f);
    }
    const float k = filter_k_;
    filter_state_ += (out - filter_state_) * (1.0f - k);
    out = filter_state_;
  }

  float frequency = base_frequency;
  if (cells_ != nullptr) {
    frequency *= std::bit_cast<float>(cells_->pitch_bits.load(std::memory_order_relaxed));
  }
  const float offset = pitch_offset(n);
  if (offset != 0.0f) {
    frequency *= numbrik::exp2(offset / 12.0f);
  }
  advance_phases(frequency);
  current_frame_ = n + 1;
  return out;
}

}  // namespace songloom::synth
