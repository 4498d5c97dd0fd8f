#include "songloom/synth.hpp"

#include "songloom/waveform.hpp"

#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"
#include "numbrik/float_functions.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
[[gnu::always_inline]] inline float lfo_phase(float rate, std::uint64_t n) {
  const double cycles = static_cast<double>(rate) * static_cast<double>(n) / rate_d;
  return static_cast<float>((cycles - std::floor(cycles)) * two_pi_d);
}

[[gnu::always_inline]] inline float period_fraction(float phase) {
  const float periods = phase / waveform::two_pi;
  return periods - std::trunc(periods);
}

[[gnu::always_inline]] inline float read_table(const float* values, std::size_t n, float x) {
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

// tanh of a float, evaluated in double precision: tanh a = expm1(2a) / (expm1(2a) + 2), with
// expm1 by its Taylor series after taking out whole powers of 2. Its float result is the
// correctly rounded one but for inputs within a hair of a rounding boundary, where the C
// library's tanhf is off by up to 2 ulps (1.2e-7) for about 3 % of all inputs. Written out so
// that the distortion vectorises and gives the same samples on every processor.
constexpr double ln2_high = 6.93147180369123816490e-01;  // the low 21 bits are 0: k ln2_high is exact
constexpr double ln2_low = 1.90821492927058770002e-10;
constexpr double inverse_ln2 = 1.44269504088896338700e+00;
// 1/12! down to 1/1!.
constexpr std::array<double, 12> inverse_factorials{1.0 / 479'001'600.0,
                                                    1.0 / 39'916'800.0,
                                                    1.0 / 3'628'800.0,
                                                    1.0 / 362'880.0,
                                                    1.0 / 40'320.0,
                                                    1.0 / 5'040.0,
                                                    1.0 / 720.0,
                                                    1.0 / 120.0,
                                                    1.0 / 24.0,
                                                    1.0 / 6.0,
                                                    0.5,
                                                    1.0};

[[gnu::always_inline]] inline float tanh_of(float x) {
  // Beyond 10 the float result is 1.
  const double a = std::min(std::fabs(static_cast<double>(x)), 10.0);
  const double y = 2.0 * a;
  const double k = std::floor(y * inverse_ln2 + 0.5);
  const double r = (y - k * ln2_high) - k * ln2_low;  // |r| <= ln2 / 2
  double series = inverse_factorials[0];
  for (std::size_t f = 1; f < inverse_factorials.size(); ++f) {
    series = series * r + inverse_factorials[f];
  }
  const double expm1_r = r * series;
  // 2^k, built from k's bits: adding 1.5 * 2^52 leaves k in the lowest bits of the mantissa.
  const std::uint64_t k_bits = std::bit_cast<std::uint64_t>(k + 0x1.8p52);
  const double scale = std::bit_cast<double>((k_bits << 52) + (std::uint64_t{1'023} << 52));
  const double expm1_y = scale * expm1_r + (scale - 1.0);
  const float t = static_cast<float>(expm1_y / (expm1_y + 2.0));
  return x != x ? x : std::copysign(t, x);
}

// Larger tables are read one phase at a time; their indices would not fit eight-wide reads.
constexpr std::size_t max_fast_table = std::size_t{1} << 24;

constexpr std::size_t block_frames = 256;
// Harmonics whose phases advance together.
constexpr std::size_t phase_lanes = 4;
using PhaseRows = std::array<std::array<float, block_frames>, phase_lanes>;
using PhaseLanes = std::array<double, phase_lanes>;

// A harmonic's phase one frame on, kept within [0, 2π) in double precision.
[[gnu::always_inline]] inline double advance(double phase, double factor, float step) {
  double next = phase + factor * static_cast<double>(step);
  if (next >= two_pi_d || next < 0.0) {
    next -= two_pi_d * std::floor(next / two_pi_d);
    // Rounding can land exactly on 2π.
    if (next >= two_pi_d) {
      next = 0.0;
    }
  }
  return std::isfinite(next) ? next : 0.0;
}

// The phase as a float, where a phase that rounds up to 2π reads as 0, exactly as a wave table
// reads it; every later use of the phase then lies within one period.
[[gnu::always_inline]] inline float float_phase(double phase) {
  const float now = static_cast<float>(phase);
  return now < waveform::two_pi ? now : 0.0f;
}

// The harmonics' phases and table reads one frame and one harmonic at a time.
struct PlainWaves {
  [[gnu::always_inline]] static void phases(PhaseLanes& phase, const PhaseLanes& factor, std::size_t lanes,
                                            const float* step, std::size_t m, PhaseRows& rows) {
    for (std::size_t l = 0; l < lanes; ++l) {
      double p = phase[l];
      float* row = rows[l].data();
      for (std::size_t i = 0; i < m; ++i) {
        row[i] = float_phase(p);
        p = advance(p, factor[l], step[i]);
      }
      phase[l] = p;
    }
  }

  [[gnu::always_inline]] static void distort(float* wave, std::size_t m, float drive) {
    for (std::size_t i = 0; i < m; ++i) {
      wave[i] = tanh_of(wave[i] * drive);
    }
  }

  // Adds weight times the table read at each phase.
  [[gnu::always_inline]] static void add_table(const float* values, std::size_t n, float weight, const float* phase,
                                               std::size_t m, float* wave) {
    for (std::size_t i = 0; i < m; ++i) {
      wave[i] += weight * read_table(values, n, phase[i]);
    }
  }
};

#if defined(__x86_64__)
// The same with four harmonics' phases advancing side by side and eight table reads at once. The
// operations and their order are those of PlainWaves, lane by lane.
struct FusedWaves {
  [[gnu::target("avx2,fma")]] static void phases(PhaseLanes& phase, const PhaseLanes& factor, std::size_t,
                                                 const float* step, std::size_t m, PhaseRows& rows) {
    alignas(16) std::array<std::array<float, phase_lanes>, block_frames> quads;
    const __m256d period = _mm256_set1_pd(two_pi_d);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d factors = _mm256_loadu_pd(factor.data());
    const __m128 top = _mm_set1_ps(waveform::two_pi);
    __m256d p = _mm256_loadu_pd(phase.data());
    for (std::size_t i = 0; i < m; ++i) {
      const __m128 now = _mm256_cvtpd_ps(p);
      _mm_store_ps(quads[i].data(), _mm_and_ps(now, _mm_cmplt_ps(now, top)));
      __m256d next = _mm256_add_pd(p, _mm256_mul_pd(factors, _mm256_set1_pd(static_cast<double>(step[i]))));
      const __m256d outside =
          _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(next, period, _CMP_GE_OQ), _mm256_cmp_pd(next, zero, _CMP_LT_OQ)),
                       _mm256_cmp_pd(next, next, _CMP_UNORD_Q));
      if (_mm256_movemask_pd(outside) != 0) {
        PhaseLanes lane;
        _mm256_storeu_pd(lane.data(), p);
        for (std::size_t l = 0; l < phase_lanes; ++l) {
          lane[l] = advance(lane[l], factor[l], step[i]);
        }
        next = _mm256_loadu_pd(lane.data());
      }
      p = next;
    }
    _mm256_storeu_pd(phase.data(), p);
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
      __m128 r0 = _mm_load_ps(quads[i].data());
      __m128 r1 = _mm_load_ps(quads[i + 1].data());
      __m128 r2 = _mm_load_ps(quads[i + 2].data());
      __m128 r3 = _mm_load_ps(quads[i + 3].data());
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(rows[0].data() + i, r0);
      _mm_storeu_ps(rows[1].data() + i, r1);
      _mm_storeu_ps(rows[2].data() + i, r2);
      _mm_storeu_ps(rows[3].data() + i, r3);
    }
    for (; i < m; ++i) {
      for (std::size_t l = 0; l < phase_lanes; ++l) {
        rows[l][i] = quads[i][l];
      }
    }
  }

  [[gnu::target("avx2,fma")]] static void add_table(const float* values, std::size_t n, float weight,
                                                    const float* phase, std::size_t m, float* wave) {
    std::size_t i = 0;
    if (n > 0 && n <= max_fast_table) {
      const __m256 count = _mm256_set1_ps(static_cast<float>(n));
      const __m256 period = _mm256_set1_ps(waveform::two_pi);
      const __m256 weights = _mm256_set1_ps(weight);
      const __m256i last = _mm256_set1_epi32(static_cast<std::int32_t>(n - 1));
      const __m256i one = _mm256_set1_epi32(1);
      for (; i + 8 <= m; i += 8) {
        const __m256 pos = _mm256_div_ps(_mm256_mul_ps(count, _mm256_loadu_ps(phase + i)), period);
        const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(pos), last);
        const __m256i j = _mm256_andnot_si256(_mm256_cmpeq_epi32(k, last), _mm256_add_epi32(k, one));
        const __m256 a = _mm256_i32gather_ps(values, k, 4);
        const __m256 b = _mm256_i32gather_ps(values, j, 4);
        const __m256 value = _mm256_fmadd_ps(_mm256_sub_ps(b, a), _mm256_sub_ps(pos, _mm256_cvtepi32_ps(k)), a);
        _mm256_storeu_ps(wave + i, _mm256_add_ps(_mm256_loadu_ps(wave + i), _mm256_mul_ps(weights, value)));
      }
    }
    for (; i < m; ++i) {
      wave[i] += weight * read_table(values, n, phase[i]);
    }
  }

  // tanh_of, four lanes at a time.
  [[gnu::target("avx2,fma")]] static __m256d tanh_of_magnitude(__m256d a) {
    const __m256d y = _mm256_mul_pd(_mm256_set1_pd(2.0), _mm256_min_pd(a, _mm256_set1_pd(10.0)));
    const __m256d k =
        _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(y, _mm256_set1_pd(inverse_ln2)), _mm256_set1_pd(0.5)));
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(k, _mm256_set1_pd(ln2_high))),
                                    _mm256_mul_pd(k, _mm256_set1_pd(ln2_low)));
    __m256d series = _mm256_set1_pd(inverse_factorials[0]);
    for (std::size_t f = 1; f < inverse_factorials.size(); ++f) {
      series = _mm256_add_pd(_mm256_mul_pd(series, r), _mm256_set1_pd(inverse_factorials[f]));
    }
    const __m256d expm1_r = _mm256_mul_pd(r, series);
    const __m256i k_bits = _mm256_castpd_si256(_mm256_add_pd(k, _mm256_set1_pd(0x1.8p52)));
    const __m256d scale = _mm256_castsi256_pd(
        _mm256_add_epi64(_mm256_slli_epi64(k_bits, 52), _mm256_set1_epi64x(std::int64_t{1'023} << 52)));
    const __m256d expm1_y = _mm256_add_pd(_mm256_mul_pd(scale, expm1_r), _mm256_sub_pd(scale, _mm256_set1_pd(1.0)));
    return _mm256_div_pd(expm1_y, _mm256_add_pd(expm1_y, _mm256_set1_pd(2.0)));
  }

  [[gnu::target("avx2,fma")]] static void distort(float* wave, std::size_t m, float drive) {
    const __m256 drives = _mm256_set1_ps(drive);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFF'FFFF'FFFF'FFFF));
    std::size_t i = 0;
    for (; i + 8 <= m; i += 8) {
      const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(wave + i), drives);
      const __m256d low = _mm256_and_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), magnitude);
      const __m256d high = _mm256_and_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), magnitude);
      const __m256 t =
          _mm256_set_m128(_mm256_cvtpd_ps(tanh_of_magnitude(high)), _mm256_cvtpd_ps(tanh_of_magnitude(low)));
      const __m256 signed_t = _mm256_or_ps(t, _mm256_and_ps(x, sign));
      _mm256_storeu_ps(wave + i, _mm256_blendv_ps(signed_t, x, _mm256_cmp_ps(x, x, _CMP_UNORD_Q)));
    }
    for (; i < m; ++i) {
      wave[i] = tanh_of(wave[i] * drive);
    }
  }
};
#endif

// Reads an envelope as `song::sample_envelope` does, at positions that never decrease, resuming
// the search for the segment where the previous read found it.
class EnvelopeCursor {
 public:
  explicit EnvelopeCursor(const std::vector<song::WavePoint>& points) : points_(points) {}

  float at(float x) {
    const std::vector<song::WavePoint>& p = points_;
    if (p.empty()) {
      return 0.0f;
    }
    if (p.size() == 1 || x <= p.front().x) {
      return p.front().y;
    }
    // Were an earlier segment's end beyond x, it would have been beyond the previous x too.
    while (segment_ + 1 < p.size() && !(p[segment_ + 1].x > x)) {
      ++segment_;
    }
    if (segment_ + 1 == p.size()) {
      return p.back().y;
    }
    const song::WavePoint& a = p[segment_];
    const song::WavePoint& b = p[segment_ + 1];
    const float span = b.x - a.x;
    const float t = span > 0.0f ? (x - a.x) / span : 1.0f;
    return song::interpolate(a.curve, a.y, b.y, t);
  }

 private:
  const std::vector<song::WavePoint>& points_;
  std::size_t segment_ = 0;
};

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

float table_sample(const std::vector<float>& values, float x) { return read_table(values.data(), values.size(), x); }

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
  voice.rewind_.phases.resize(voice.harmonic_phases_.size());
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

namespace detail {

// Renders a voice a block of frames at a time. Each stage runs over the whole block with the
// voice's state held in locals and its features checked once per block, so that the stages
// without a carried state vectorise. Every frame goes through the same float operations in the
// same order as it would alone, so the samples do not depend on how the output is cut into blocks.
struct BlockRenderer {
  struct Scratch {
    std::array<float, block_frames> level;   // tremolo times envelope
    std::array<float, block_frames> volume;  // the volume envelope
    std::array<float, block_frames> step;    // phase advance of the fundamental, radians per frame
    PhaseRows phases;                        // up to four harmonics' phases at each frame
    std::array<float, block_frames> wave;    // the oscillator
  };

  // The frames of `wanted` that the voice still plays; a sustained voice notices its release here.
  static std::size_t playable(Voice& v, std::size_t wanted, const CellValues* cells) {
    const std::uint64_t n = v.current_frame_;
    std::uint64_t left = 0;
    if (v.sustained_) {
      if (!v.released_ && cells != nullptr && cells->release) {
        v.released_ = true;
        v.release_start_ = n;
      }
      if (!v.released_) {
        return wanted;
      }
      const std::uint64_t since = n > v.release_start_ ? n - v.release_start_ : 0;
      left = since >= v.release_length_ ? 0 : v.release_length_ - since;
    } else {
      const std::uint64_t end = saturating_add(v.note_frames_, v.release_frames_);
      left = n >= end ? 0 : end - n;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left));
  }

  [[gnu::always_inline]] static float closing_level(const Voice& v, std::uint64_t n) {
    if (v.sustained_) {
      if (!v.released_) {
        return 1.0f;
      }
      const std::uint64_t since = n > v.release_start_ ? n - v.release_start_ : 0;
      const float ramp = std::max(1.0f - static_cast<float>(since) / static_cast<float>(v.release_length_), 0.0f);
      const song::Curve curve = v.sound_.release.time > 0.0f ? v.sound_.release.curve : v.sound_.decay.curve;
      return song::shape_curve(curve, ramp);
    }
    float decay = 1.0f;
    // The decay begins `decay_frames_` before the note end, which may lie before frame 0 when
    // the decay is longer than the note; the ramp then starts part-way down and still reaches 0
    // at the note end.
    if (v.decay_frames_ > 0 && saturating_add(n, v.decay_frames_) > v.note_frames_) {
      const std::uint64_t into_decay = saturating_add(n, v.decay_frames_) - v.note_frames_;
      const float ramp = std::max(1.0f - static_cast<float>(into_decay) / static_cast<float>(v.decay_frames_), 0.0f);
      // Every curve maps 0 to 0, and the release ramp cannot turn 0 into anything else.
      if (ramp == 0.0f) {
        return 0.0f;
      }
      decay = song::shape_curve(v.sound_.decay.curve, ramp);
    }
    float release = 1.0f;
    if (v.release_frames_ > 0 && n >= v.note_frames_) {
      const float ramp =
          std::max(1.0f - static_cast<float>(n - v.note_frames_) / static_cast<float>(v.release_frames_), 0.0f);
      release = song::shape_curve(v.sound_.release.curve, ramp);
    }
    return decay * release;
  }

  // Whether the attack is over and no closing ramp moves within the frames.
  static bool envelope_is_flat(const Voice& v, std::uint64_t n0, std::size_t m) {
    const std::uint64_t last = n0 + m - 1;
    if (n0 < v.attack_frames_) {
      return false;
    }
    if (v.sustained_) {
      return !v.released_;
    }
    const bool decaying = v.decay_frames_ > 0 && saturating_add(last, v.decay_frames_) > v.note_frames_;
    const bool releasing = v.release_frames_ > 0 && last >= v.note_frames_;
    return !decaying && !releasing;
  }

  // The envelope times the tremolo.
  [[gnu::always_inline]] static void levels(const Voice& v, std::uint64_t n0, std::size_t m, float* level) {
    const float sustain = v.sound_.sustain;
    if (envelope_is_flat(v, n0, m)) {
      std::fill_n(level, m, 1.0f * sustain);
    } else {
      for (std::size_t i = 0; i < m; ++i) {
        const std::uint64_t n = n0 + i;
        const float attack =
            n < v.attack_frames_
                ? song::shape_curve(v.sound_.attack.curve, static_cast<float>(n) / static_cast<float>(v.attack_frames_))
                : 1.0f;
        const float closing = closing_level(v, n);
        level[i] = (std::isnan(closing) ? attack : std::min(attack, closing)) * sustain;
      }
    }
    const song::Modulation& tremolo = v.sound_.tremolo;
    if (tremolo.depth > 0.0f) {
      const std::vector<float>& table = v.tremolo_table_;
      for (std::size_t i = 0; i < m; ++i) {
        const float lfo = table.empty()
                              ? 0.5f
                              : 0.5f + 0.5f * read_table(table.data(), table.size(), lfo_phase(tremolo.rate, n0 + i));
        level[i] = (1.0f - tremolo.depth * lfo) * level[i];
      }
    }
  }

  // Pitch offsets in semitones: the slide, the vibrato and the arpeggio.
  static bool has_pitch_offsets(const song::Sound& sound) {
    return sound.slide_time > 0.0f || sound.vibrato.depth > 0.0f ||
           (!sound.arpeggio.offsets.empty() && sound.arpeggio.rate > 0.0f);
  }

  [[gnu::always_inline]] static float pitch_offset(const Voice& v, std::uint64_t n) {
    const song::Sound& sound = v.sound_;
    float offset = 0.0f;
    if (sound.slide_time > 0.0f) {
      const float seconds = static_cast<float>(n) / rate_f;
      offset += std::max(1.0f - seconds / sound.slide_time, 0.0f) * sound.slide_amount;
    }
    if (sound.vibrato.depth > 0.0f) {
      const std::vector<float>& table = v.vibrato_table_;
      offset += sound.vibrato.depth * read_table(table.data(), table.size(), lfo_phase(sound.vibrato.rate, n));
    }
    const std::vector<float>& offsets = sound.arpeggio.offsets;
    if (!offsets.empty() && sound.arpeggio.rate > 0.0f) {
      const double position = static_cast<double>(sound.arpeggio.rate) * static_cast<double>(n) / rate_d;
      const std::uint64_t index = basis::saturating_cast<std::uint64_t>(position) % offsets.size();
      offset += offsets[index];
    }
    return offset;
  }

  // The volume envelope and the phase step of the fundamental at every frame.
  [[gnu::always_inline]] static void steps_and_volumes(const Voice& v, std::uint64_t n0, std::size_t m,
                                                       std::optional<float> pitch, float* step, float* volume) {
    const bool moves = v.note_frames_ != 0 && !v.sustained_;
    const auto position = [&](std::uint64_t n) {
      return moves ? static_cast<float>(n) / static_cast<float>(v.note_frames_) : 0.0f;
    };
    if (v.volume_envelope_.size() <= 1) {
      std::fill_n(volume, m, song::sample_envelope(v.volume_envelope_, 0.0f));
    } else {
      EnvelopeCursor envelope(v.volume_envelope_);
      for (std::size_t i = 0; i < m; ++i) {
        volume[i] = envelope.at(position(n0 + i));
      }
    }
    const auto step_of = [&](float frequency, std::uint64_t n, bool offsets) {
      if (pitch) {
        frequency *= *pitch;
      }
      if (offsets) {
        const float offset = pitch_offset(v, n);
        if (offset != 0.0f) {
          frequency *= numbrik::exp2(offset / 12.0f);
        }
      }
      return frequency * waveform::two_pi / rate_f;
    };
    const bool offsets = has_pitch_offsets(v.sound_);
    if (v.frequency_envelope_.size() <= 1) {
      const float frequency = song::sample_envelope(v.frequency_envelope_, 0.0f);
      if (!offsets) {
        std::fill_n(step, m, step_of(frequency, n0, false));
        return;
      }
      for (std::size_t i = 0; i < m; ++i) {
        step[i] = step_of(frequency, n0 + i, true);
      }
      return;
    }
    EnvelopeCursor envelope(v.frequency_envelope_);
    for (std::size_t i = 0; i < m; ++i) {
      step[i] = step_of(envelope.at(position(n0 + i)), n0 + i, offsets);
    }
  }

  [[gnu::always_inline]] static void quantise(float* phase, std::size_t m, std::uint32_t steps) {
    const float s = static_cast<float>(steps);
    for (std::size_t i = 0; i < m; ++i) {
      const float stepped = std::floor(phase[i] / waveform::two_pi * s) / s * waveform::two_pi;
      phase[i] = stepped < waveform::two_pi ? stepped : 0.0f;
    }
  }

  [[gnu::always_inline]] static void add_pulse(const Voice& v, std::uint64_t n0, float duty, float weight,
                                               const float* phase, std::size_t m, float* wave) {
    const float sweep = v.sound_.duty_sweep;
    const bool progresses = v.note_frames_ > 0 && !v.sustained_;
    for (std::size_t i = 0; i < m; ++i) {
      const float progress =
          progresses ? std::min(static_cast<float>(n0 + i) / static_cast<float>(v.note_frames_), 1.0f) : 0.0f;
      const float width = numbrik::clamp(sweep * progress + duty, 0.0f, 1.0f);
      wave[i] += period_fraction(phase[i]) < width ? weight : -weight;
    }
  }

  // Noise plus the sum of the harmonics, driven through the distortion.
  template <class Waves>
  [[gnu::always_inline]] static void oscillator(Voice& v, std::uint64_t n0, std::size_t m, Scratch& s) {
    float* wave = s.wave.data();
    std::fill_n(wave, m, 0.0f);
    const song::Sound& sound = v.sound_;
    const std::size_t count = sound.harmonics.size();
    for (std::size_t first = 0; first < count; first += phase_lanes) {
      const std::size_t lanes = std::min(phase_lanes, count - first);
      std::array<double, phase_lanes> phase{};
      std::array<double, phase_lanes> factor{};
      for (std::size_t l = 0; l < lanes; ++l) {
        phase[l] = v.harmonic_phases_[first + l];
        factor[l] = static_cast<double>(sound.harmonics[first + l].multiplier);
      }
      Waves::phases(phase, factor, lanes, s.step.data(), m, s.phases);
      for (std::size_t l = 0; l < lanes; ++l) {
        const std::size_t h = first + l;
        v.harmonic_phases_[h] = phase[l];
        const song::Harmonic& harmonic = sound.harmonics[h];
        float* row = s.phases[l].data();
        if (sound.steps != 0) {
          quantise(row, m, sound.steps);
        }
        if (sound.duty_sweep != 0.0f && harmonic.duty > 0.0f) {
          add_pulse(v, n0, harmonic.duty, harmonic.weight, row, m, wave);
        } else if (h < v.harmonic_tables_.size()) {
          const std::vector<float>& table = v.harmonic_tables_[h];
          Waves::add_table(table.data(), table.size(), harmonic.weight, row, m, wave);
        }
      }
    }
    if (sound.noise > 0.0f) {
      std::uint32_t state = v.noise_state_;
      for (std::size_t i = 0; i < m; ++i) {
        state = state * 1'103'515'245u + 12'345u;
        const float noise = static_cast<float>(state >> 16) * (1.0f / 32'768.0f) - 1.0f;
        wave[i] = sound.noise * noise + wave[i];
      }
      v.noise_state_ = state;
    } else {
      for (std::size_t i = 0; i < m; ++i) {
        wave[i] = sound.noise * 0.0f + wave[i];
      }
    }
    if (sound.distortion > 0.0f) {
      if (library_tanh.load(std::memory_order_relaxed)) {
        distort_with_library_tanh(wave, m, sound.distortion + 1.0f);
      } else {
        Waves::distort(wave, m, sound.distortion + 1.0f);
      }
    }
  }

  static void distort_with_library_tanh(float* wave, std::size_t m, float drive) {
    for (std::size_t i = 0; i < m; ++i) {
      wave[i] = std::tanh(wave[i] * drive);
    }
  }

  [[gnu::always_inline]] static void filter(Voice& v, std::uint64_t n0, float* out, std::size_t m) {
    float state = v.filter_state_;
    for (std::size_t i = 0; i < m; ++i) {
      float opening = 0.0f;
      if (v.filter_envelope_frames_ > 0) {
        opening = 1.0f - std::min(static_cast<float>(n0 + i) / static_cast<float>(v.filter_envelope_frames_), 1.0f);
      }
      // Every curve maps 0 to 0.
      if (opening != 0.0f) {
        opening = song::shape_curve(v.filter_curve_, opening);
      }
      const float cutoff = std::max(v.filter_cutoff_ + v.filter_env_amount_ * opening, 0.0f);
      // The cutoff stays put outside the filter envelope; the exponential is taken only when it moves.
      if (!(cutoff == v.filter_k_cutoff_)) {
        v.filter_k_cutoff_ = cutoff;
        v.filter_k_ = numbrik::exp(-waveform::two_pi * cutoff / rate_f);
      }
      state += (out[i] - state) * (1.0f - v.filter_k_);
      out[i] = state;
    }
    v.filter_state_ = state;
  }

  template <class Waves>
  [[gnu::always_inline]] static std::size_t block(Voice& v, std::span<float> out, const CellValues* cells) {
    const std::size_t m = playable(v, out.size(), cells);
    if (m == 0) {
      return 0;
    }
    const std::uint64_t n0 = v.current_frame_;
    std::optional<float> gain;
    std::optional<float> pitch;
    if (cells != nullptr) {
      gain = std::bit_cast<float>(cells->gain_bits);
      pitch = std::bit_cast<float>(cells->pitch_bits);
    }
    Scratch s;
    levels(v, n0, m, s.level.data());
    steps_and_volumes(v, n0, m, pitch, s.step.data(), s.volume.data());
    oscillator<Waves>(v, n0, m, s);
    const float volume = v.sound_.volume;
    for (std::size_t i = 0; i < m; ++i) {
      float amplitude = s.level[i] * s.wave[i] * volume;
      if (gain) {
        amplitude *= *gain;
      }
      out[i] = amplitude * s.volume[i] * 0.5f;
    }
    if (v.filter_cutoff_ > 0.0f) {
      filter(v, n0, out.data(), m);
    }
    v.current_frame_ = n0 + m;
    return m;
  }

#if defined(__x86_64__)
  [[gnu::target("avx2,fma")]] static std::size_t block_fused(Voice& v, std::span<float> out, const CellValues* cells) {
    return block<FusedWaves>(v, out, cells);
  }
#endif
  static std::size_t block_plain(Voice& v, std::span<float> out, const CellValues* cells) {
    return block<PlainWaves>(v, out, cells);
  }

  using BlockFunction = std::size_t (*)(Voice&, std::span<float>, const CellValues*);

  static BlockFunction chosen_block() {
#if defined(__x86_64__)
    if (vector_instructions_allowed.load(std::memory_order_relaxed) && vector_instructions_available()) {
      return &block_fused;
    }
#endif
    return &block_plain;
  }

  static inline std::atomic<bool> vector_instructions_allowed{true};
  static inline std::atomic<bool> library_tanh{false};
};

// The fused multiply-adds of the wave tables are single instructions where the processor has
// them and library calls where it does not; both round alike.
bool vector_instructions_available() {
#if defined(__x86_64__)
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
#else
  return false;
#endif
}

void allow_vector_instructions(bool allow) {
  BlockRenderer::vector_instructions_allowed.store(allow, std::memory_order_relaxed);
}

void use_library_tanh(bool use) { BlockRenderer::library_tanh.store(use, std::memory_order_relaxed); }

}  // namespace detail

detail::CellValues Voice::read_cells() const {
  return {cells_->release.load(std::memory_order_relaxed), cells_->gain_bits.load(std::memory_order_relaxed),
          cells_->pitch_bits.load(std::memory_order_relaxed)};
}

std::size_t Voice::render_blocks(std::span<float> out, const detail::CellValues* fixed) {
  const detail::BlockRenderer::BlockFunction block = detail::BlockRenderer::chosen_block();
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t wanted = std::min(out.size() - done, block_frames);
    std::optional<detail::CellValues> cells;
    if (fixed != nullptr) {
      cells = *fixed;
    } else if (cells_ != nullptr) {
      cells = read_cells();
    }
    const std::size_t made = block(*this, out.subspan(done, wanted), cells ? &*cells : nullptr);
    done += made;
    if (made < wanted) {
      break;
    }
  }
  return done;
}

void Voice::render_ahead() {
  ahead_at_ = 0;
  if (cells_ == nullptr) {
    ahead_end_ = static_cast<std::uint8_t>(render_blocks(ahead_, nullptr));
    return;
  }
  rewind_.cells = read_cells();
  rewind_.current_frame = current_frame_;
  rewind_.release_start = release_start_;
  rewind_.released = released_;
  rewind_.noise_state = noise_state_;
  rewind_.filter_state = filter_state_;
  rewind_.filter_k_cutoff = filter_k_cutoff_;
  rewind_.filter_k = filter_k_;
  std::copy(harmonic_phases_.begin(), harmonic_phases_.end(), rewind_.phases.begin());
  ahead_end_ = static_cast<std::uint8_t>(render_blocks(ahead_, &rewind_.cells));
}

void Voice::settle_ahead() {
  if (cells_ == nullptr || ahead_at_ == ahead_end_ || read_cells() == rewind_.cells) {
    return;
  }
  current_frame_ = rewind_.current_frame;
  release_start_ = rewind_.release_start;
  released_ = rewind_.released;
  noise_state_ = rewind_.noise_state;
  filter_state_ = rewind_.filter_state;
  filter_k_cutoff_ = rewind_.filter_k_cutoff;
  filter_k_ = rewind_.filter_k;
  std::copy(rewind_.phases.begin(), rewind_.phases.end(), harmonic_phases_.begin());
  // The same samples again: blocks of any length give the same samples for the same cells.
  render_blocks(std::span<float>(ahead_).first(ahead_at_), &rewind_.cells);
  ahead_end_ = ahead_at_;
}

std::size_t Voice::render(std::span<float> out) {
  settle_ahead();
  const std::size_t kept = std::min<std::size_t>(out.size(), ahead_end_ - ahead_at_);
  std::copy_n(ahead_.begin() + ahead_at_, kept, out.begin());
  ahead_at_ = static_cast<std::uint8_t>(ahead_at_ + kept);
  return kept + render_blocks(out.subspan(kept), nullptr);
}

std::optional<float> Voice::next() {
  settle_ahead();
  if (ahead_at_ == ahead_end_) {
    render_ahead();
    if (ahead_end_ == 0) {
      return std::nullopt;
    }
  }
  return ahead_[ahead_at_++];
}

}  // namespace songloom::synth
