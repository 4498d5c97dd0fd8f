#pragma once

// Notes of layers and motifs, their pitch trajectories and overrides, and the effects of a
// layer's effect chain.

#include "songloom/song.hpp"
#include "songloom/song/sound.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace songloom::song {

// The pitch movement of a note as segments, each held in a WavePoint: `x` the change of pitch in
// steps, `y` the duration in beats, `curve` the shape of the change. A note always has at least
// its last segment.
struct Trajectory {
  std::vector<WavePoint> segments;
  WavePoint last_segment;

  bool operator==(const Trajectory&) const = default;
};

// Points `x` are fractions of the duration, `y` pitch offsets in steps. The pitch before the
// first point is the first point's offset, and the last offset is held to the note's end.
Trajectory trajectory_from_curve(const std::vector<WavePoint>& points, float duration);

// A change of one placed note; an absent value changes nothing.
struct NoteOverride {
  std::optional<std::vector<WavePoint>> pitch_curve;
  std::optional<std::string> text;
  std::optional<float> pitch;
  std::optional<float> start;  // before the placement's start is added
  std::optional<float> duration;
  std::optional<float> glide;  // replaces the pitch movement by a glide to this offset
  std::optional<float> volume;
  std::size_t index = 0;  // of the note in the placed list, from 0
  bool skip = false;

  bool operator==(const NoteOverride&) const = default;
};

struct Note {
  std::string sound;  // empty for a motif note
  std::vector<WavePoint> segments;
  std::vector<WavePoint> volume_curve;  // x a fraction of the duration, y the factor
  std::string text;
  Arpeggio arpeggio;
  float pitch = 0.0f;  // steps above the layer's root
  float start = 0.0f;  // beats
  WavePoint last_segment{0.0f, 0.0f, Curve::ease()};
  float volume = 1.0f;
  std::uint32_t pitch_repeat = 0;  // 0 and 1 both mean once
  std::uint32_t volume_repeat = 0;
  bool text_marked = false;  // the quoted text began with an apostrophe

  // The sum of the segment durations, in the order the trajectory runs.
  float duration() const;
  // The pitch movement as points over the duration; empty without movement. The points read back
  // to the same segments with trajectory_from_curve as long as the segments run forward by finite
  // times; segments that run backwards or a duration that is not finite may lose their shape.
  std::vector<WavePoint> pitch_curve() const;
  // Replaces the pitch movement, keeping the duration.
  void set_pitch_curve(const std::vector<WavePoint>& points);
  Note apply_override(const std::optional<NoteOverride>& change) const;

  bool operator==(const Note&) const = default;
};

// The options at the tail of a note line.
struct NoteOptions {
  std::vector<WavePoint> pitch_curve;
  std::vector<WavePoint> volume_curve;
  std::string text;
  Arpeggio arpeggio;
  float volume = 1.0f;
  std::uint32_t pitch_repeat = 0;
  std::uint32_t volume_repeat = 0;
  bool text_marked = false;

  bool operator==(const NoteOptions&) const = default;
};

// A note of `duration` beats at `start` and `pitch` (the sound empty for a motif note), shaped by
// the options of its line.
Note note_with_options(std::string sound, float start, float pitch, float duration, NoteOptions options);
// The options a note line writes for the note; note_with_options takes them back.
NoteOptions options_of(const Note& note);

// The entries of a layer's effect chain. The tags travel to the effect processor.
enum class EffectTag : std::uint8_t {
  Lowpass = 0,
  Highpass = 1,
  LowpassParam = 2,
  HighpassParam = 3,
  Echo = 4,
  Tremolo = 5,
  Bitcrusher = 6,
  Compressor = 7,
  Eq = 8,
  DelaySync = 9,
  Reverb = 10,
  ReverbNamed = 11,
};

// The variants of Effect. They live outside it so that an Effect can be default constructed
// (as a lowpass at 0 Hz).
namespace effects {

struct Lowpass {
  float cutoff = 0.0f;
  bool operator==(const Lowpass&) const = default;
};
struct Highpass {
  float cutoff = 0.0f;
  bool operator==(const Highpass&) const = default;
};
// Cutoffs at the parameter's values 0 and 1.
struct LowpassParam {
  float max_cutoff = 0.0f;
  float min_cutoff = 0.0f;
  std::string param;
  bool operator==(const LowpassParam&) const = default;
};
struct HighpassParam {
  float max_cutoff = 0.0f;
  float min_cutoff = 0.0f;
  std::string param;
  bool operator==(const HighpassParam&) const = default;
};
struct Echo {
  float delay = 0.0f;  // seconds
  float feedback = 0.0f;
  float mix = 0.0f;
  bool operator==(const Echo&) const = default;
};
struct Tremolo {
  float rate = 0.0f;  // cycles per second
  float depth = 0.0f;
  bool operator==(const Tremolo&) const = default;
};
struct Bitcrusher {
  std::uint8_t bits = 16;  // 1..16
  bool operator==(const Bitcrusher&) const = default;
};
struct Compressor {
  float threshold = 0.0f;  // 0..1
  float ratio = 1.0f;      // at least 1
  float attack = 0.005f;   // seconds
  float release = 0.1f;    // seconds
  bool operator==(const Compressor&) const = default;
};
struct Eq {
  float low_db = 0.0f;
  float high_db = 0.0f;
  float low_freq = 300.0f;
  float high_freq = 3000.0f;
  bool operator==(const Eq&) const = default;
};
// An echo whose delay is given in beats of the song.
struct DelaySync {
  float beats = 0.0f;
  float feedback = 0.0f;
  float mix = 0.0f;
  bool operator==(const DelaySync&) const = default;
};
struct Reverb {
  float room_size = 0.0f;
  float decay = 0.0f;
  float mix = 0.0f;
  float predelay = 0.01f;  // seconds
  bool operator==(const Reverb&) const = default;
};
// The settings of a "Reverb" item of the document.
struct ReverbNamed {
  std::string name;
  bool operator==(const ReverbNamed&) const = default;
};

}  // namespace effects

struct Effect {
  using Lowpass = effects::Lowpass;
  using Highpass = effects::Highpass;
  using LowpassParam = effects::LowpassParam;
  using HighpassParam = effects::HighpassParam;
  using Echo = effects::Echo;
  using Tremolo = effects::Tremolo;
  using Bitcrusher = effects::Bitcrusher;
  using Compressor = effects::Compressor;
  using Eq = effects::Eq;
  using DelaySync = effects::DelaySync;
  using Reverb = effects::Reverb;
  using ReverbNamed = effects::ReverbNamed;

  // Alternatives in tag order.
  std::variant<Lowpass, Highpass, LowpassParam, HighpassParam, Echo, Tremolo, Bitcrusher, Compressor, Eq, DelaySync,
               Reverb, ReverbNamed>
      kind;

  EffectTag tag() const { return static_cast<EffectTag>(kind.index()); }

  bool operator==(const Effect&) const = default;
};

}  // namespace songloom::song
