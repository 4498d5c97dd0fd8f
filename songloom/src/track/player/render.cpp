/*
 * Renders one layer into interleaved stereo floats at 44,100 frames a second. render_layer()
 * repeats LayerRender::step() until it reports the end; the step flattens the layer into notes and
 * mixes each note's samples and synthesized voice into the buffer. Mixer applies the pan and stops
 * at a frame limit: the loop length for a looping layer, max_render_frames for others. The cursor,
 * the buffer and the caches for samples and wave tables sit in LayerRender, so they last across
 * notes and steps.
 */
#include "songloom/track/player/render.hpp"

#include "songloom/synth.hpp"
#include "songloom/track/player/flatten.hpp"
#include "songloom/track/player/note_envelopes.hpp"

#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace songloom::track::player {

namespace {

constexpr float quarter_pi = 0.7853982f;

// Adds mono samples into the stereo buffer from a frame on, under the pan gains, writing no
// frame at or beyond `limit`.
class Mixer {
 public:
  Mixer(std::vector<float>& buffer, float pan, std::uint64_t limit) : buffer_(buffer), limit_(limit) {
    // Pan -1 to 1 becomes an angle from 0 to a quarter turn, so the squares of both gains sum to 1
    // and the power holds across the field. Pan 0 gives about 0.707 on each side.
    const float theta = (numbrik::clamp(pan, -1.0f, 1.0f) + 1.0f) * quarter_pi;
    left_ = std::cos(theta);
    right_ = std::sin(theta);
  }

  std::uint64_t limit() const { return limit_; }

  // Room for the frames up to `end_frame`, without lengthening the buffer: it grows only as
  // far as something is written.
  void reserve_to(std::uint64_t end_frame) {
    const std::size_t values = 2 * static_cast<std::size_t>(std::min(end_frame, limit_));
    if (buffer_.capacity() < values) {
      // Grows by at least half, so notes that each end a little later do not each reallocate: at
      // capacity 1000, a request for 1010 reserves 1500.
      buffer_.reserve(std::max(values, buffer_.capacity() + buffer_.capacity() / 2));
    }
  }

  // Adds the mono samples from `frame` on; the caller keeps them before the limit.
  void add(std::uint64_t frame, std::span<const float> mono) {
    if (mono.empty()) {
      return;
    }
    const std::size_t at = 2 * static_cast<std::size_t>(frame);
    const std::size_t end = at + 2 * mono.size();
    // The new part is filled with zeros, which leaves silence in gaps between notes; frames
    // already there are added to, so overlapping notes sum.
    if (buffer_.size() < end) {
      buffer_.resize(end, 0.0f);
    }
    float* stereo = buffer_.data() + at;
    for (std::size_t i = 0; i < mono.size(); ++i) {
      stereo[2 * i] += left_ * mono[i];
      stereo[2 * i + 1] += right_ * mono[i];
    }
  }

 private:
  std::vector<float>& buffer_;
  std::uint64_t limit_;
  float left_ = 0.0f;
  float right_ = 0.0f;
};

// A negative or not-a-number length plays as no time at all.
synth::Duration span_of(float seconds) {
  // Negated because a comparison with not-a-number is false; testing for seconds <= 0 would let it
  // through.
  if (!(seconds > 0.0f)) {
    return synth::Duration(0);
  }
  return synth::Duration(basis::saturating_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
}

std::expected<void, PlayerError> render_sample(const FlatNote& flat, const song::Sound& sound, float detune, float gain,
                                               std::uint64_t start, const std::optional<std::filesystem::path>& base,
                                               SampleCache& cache, Mixer& mixer) {
  // The zone is dereferenced without a check, so the sound must have at least one sample zone;
  // step() tests that before the call.
  const song::SampleZone* zone = choose_zone(sound.samples, flat.note.pitch);
  auto data = load_sample(resolve_path(base, zone->path), cache);
  if (!data) {
    return std::unexpected(std::move(data.error()));
  }
  const song::Tuning& tuning = *flat.voicing.tuning;
  const float root = flat.voicing.root;
  // Frequency of the detuned note over that of pitch 0: the file plays at its own speed at pitch
  // 0, and a rate of 2 halves its length.
  const float rate = (root * tuning.ratio(flat.note.pitch + detune)) / (root * tuning.ratio(0.0f));
  const std::uint64_t length = resampled_length((*data)->size(), rate);
  if (length == 0 || start >= mixer.limit()) {
    return {};
  }
  // Start is below the limit here, so the subtraction cannot wrap. The full length still goes to
  // the resampler, which stretches the envelope over it even when the tail is cut.
  const std::uint64_t written = std::min(length, mixer.limit() - start);
  const std::vector<float> mono =
      resample_with_volume(**data, rate, volume_envelope(flat.note, gain), length, sound.volume, written);
  mixer.reserve_to(start + written);
  mixer.add(start, std::span<const float>(mono).first(static_cast<std::size_t>(written)));
  return {};
}

// Pulls the voice until it ends or reaches the mixer's limit.
void play_voice(synth::Voice& voice, std::uint64_t start, Mixer& mixer) {
  std::array<float, 256> block;
  for (std::uint64_t frame = start; frame < mixer.limit();) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), mixer.limit() - frame));
    const std::size_t made = voice.render(std::span<float>(block).first(wanted));
    mixer.add(frame, std::span<const float>(block).first(made));
    if (made < wanted) {
      return;
    }
    frame += made;
  }
}

}  // namespace

std::uint64_t frame_at(const song::Tempo& tempo, float beat) {
  return basis::saturating_cast<std::uint64_t>(tempo.seconds_at(beat) * 44'100.0f);
}

std::expected<bool, PlayerError> LayerRender::step(const Layer& layer, const SoundBank& bank,
                                                   const std::optional<std::filesystem::path>& base,
                                                   const song::Tempo& tempo) {
  const song::Tuning* named = layer.tuning ? bank.tuning(*layer.tuning) : nullptr;
  // An unknown tuning name falls back to the default tuning instead of failing.
  const song::Tuning& tuning = named != nullptr ? *named : default_tuning();
  const bool loops = layer.loop_beats.has_value();
  const std::uint64_t loop_frames = loops ? std::min(frame_at(tempo, *layer.loop_beats), max_render_frames) : 0;

  std::vector<FlatNote> notes;
  std::vector<std::string> visited;
  if (auto flattened =
          flatten_into(layer, 0.0f, 0.0f, std::nullopt, tuning, layer.root, std::nullopt, bank, visited, notes);
      !flattened) {
    return std::unexpected(std::move(flattened.error()));
  }

  Mixer mixer(buffer, layer.pan, loops ? loop_frames : max_render_frames);
  // A looping layer ends at exactly its loop length: one allocation, no copies while it grows.
  if (loops) {
    mixer.reserve_to(loop_frames);
  }
  while (cursor < notes.size()) {
    // Moves on before the note is worked on, so a note that fails is not taken up again.
    const std::size_t index = cursor++;
    const FlatNote& flat = notes[index];
    const song::Note& note = flat.note;

    const song::Sound* own = bank.sound(note.sound);
    // Notes on voice sounds are set aside; the first of them becomes the error after the loop,
    // once the other notes are mixed.
    if (own != nullptr && !own->voice.empty()) {
      voice_notes.push_back(index);
      continue;
    }
    auto resolved = resolve_sound(bank, note.sound);
    if (!resolved) {
      return std::unexpected(std::move(resolved.error()));
    }
    song::Sound sound = std::move(*resolved);
    if (!note.arpeggio.offsets.empty()) {
      sound.arpeggio = note.arpeggio;
    }
    // Keyed by the note's own sound, pitch and start rather than a running count, so adding notes
    // elsewhere leaves this one's variation alone.
    const Variation variation = variation_of(variation_key(note.sound, note.pitch, note.start));
    const float detune = sound.detune * variation.r1;
    const float gain = 1.0f + sound.vol_jitter * variation.r2;
    const std::uint64_t start = frame_at(tempo, note.start);

    if (!sound.samples.empty()) {
      if (auto played = render_sample(flat, sound, detune, gain, start, base, sample_cache, mixer); !played) {
        return std::unexpected(std::move(played.error()));
      }
    }

    if (!sound.harmonics.empty() || sound.noise != 0.0f) {
      auto& tables = table_cache[note.sound];
      if (!tables) {
        auto built = resolve_waves(sound, bank);
        if (!built) {
          // The lookup above has already made an empty entry; it is removed so that the cache
          // holds built tables only.
          table_cache.erase(note.sound);
          return std::unexpected(std::move(built.error()));
        }
        tables = std::make_shared<const std::vector<std::vector<float>>>(std::move(*built));
      }
      std::vector<float> vibrato;
      std::vector<float> tremolo;
      if (sound.vibrato.depth > 0.0f) {
        auto table = resolve_table(bank, sound.vibrato.shape.empty() ? "sine" : sound.vibrato.shape);
        if (!table) {
          return std::unexpected(std::move(table.error()));
        }
        vibrato = std::move(*table);
      }
      if (sound.tremolo.depth > 0.0f) {
        auto table = resolve_table(bank, sound.tremolo.shape.empty() ? "sine" : sound.tremolo.shape);
        if (!table) {
          return std::unexpected(std::move(table.error()));
        }
        tremolo = std::move(*table);
      }
      auto frequencies = frequency_envelope(note, *flat.voicing.tuning, flat.voicing.root, detune);
      const float first_frequency = frequencies.front().y;
      // Taken as a difference of two points in time, since under a tempo ramp the same number of
      // beats lasts longer or shorter depending on where it starts.
      const float seconds = tempo.seconds_at(note.start + note.duration()) - tempo.seconds_at(note.start);
      synth::Voice voice = synth::Voice(std::move(sound), first_frequency, span_of(seconds))
                               .with_frequency_envelope(std::move(frequencies))
                               .with_volume_envelope(volume_envelope(note, gain))
                               .with_tables(*tables)
                               .with_lfo_tables(std::move(vibrato), std::move(tremolo));
      if (start < mixer.limit()) {
        if (const std::optional<synth::Duration> total = voice.total_duration()) {
          const double frames = std::chrono::duration<double>(*total).count() * 44'100.0;
          // Clamped before the addition, so a very long voice cannot overflow the frame number.
          mixer.reserve_to(start + std::min(basis::saturating_cast<std::uint64_t>(frames), mixer.limit() - start));
        }
        play_voice(voice, start, mixer);
      }
    }
  }

  if (!voice_check_done) {
    if (!voice_notes.empty()) {
      return std::unexpected(PlayerError::speech_disabled(notes[voice_notes.front()].note.sound));
    }
    voice_check_done = true;
  }
  // Pads with silence to the exact loop length, also when the layer has no notes; a shorter buffer
  // would bring the next round in early.
  if (loops && buffer.size() < 2 * static_cast<std::size_t>(loop_frames)) {
    buffer.resize(2 * static_cast<std::size_t>(loop_frames), 0.0f);
  }
  return true;
}

std::expected<std::vector<float>, PlayerError> render_layer(const Layer& layer, const SoundBank& bank,
                                                            const std::optional<std::filesystem::path>& base,
                                                            const song::Tempo& tempo) {
  LayerRender render;
  for (;;) {
    auto done = render.step(layer, bank, base, tempo);
    if (!done) {
      return std::unexpected(std::move(done.error()));
    }
    if (*done) {
      return std::move(render.buffer);
    }
  }
}

}  // namespace songloom::track::player
