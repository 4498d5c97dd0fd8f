// Feeds arbitrary text to the sound, effect and note readers. Whatever reads must write a text that
// reads back to the same value (apart from what the writers leave out on purpose) and writes the
// same text again.

#include "fuzz_checks.hpp"

#include "songloom/song/note.hpp"
#include "songloom/song/sound.hpp"
#include "songloom/track/format/clips.hpp"
#include "songloom/track/format/sounds.hpp"
#include "songloom/track/serialize/notes.hpp"
#include "songloom/track/serialize/sounds.hpp"

#include "basis/utf8.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace songloom;
using song::Sound;

using songloom::fuzzing::check;
using songloom::fuzzing::lines_of;

// Equal, counting every NaN equal to every other and -0 equal to 0.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same(const std::vector<float>& a, const std::vector<float>& b) {
  // The sizes must match before the loop, which indexes both vectors with one counter.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

bool same(const song::EnvelopeStage& a, const song::EnvelopeStage& b) {
  return same(a.time, b.time) && a.curve == b.curve;
}

bool same(const song::Modulation& a, const song::Modulation& b) {
  return a.shape == b.shape && same(a.rate, b.rate) && same(a.depth, b.depth);
}

// Names, counts and the step data have to match exactly, while the float settings go through the
// overloads above, so a NaN that survives the round trip counts as equal.
bool same(const Sound& a, const Sound& b) {
  bool equal = a.harmonics.size() == b.harmonics.size() && a.samples.size() == b.samples.size() &&
               a.voice_overrides.size() == b.voice_overrides.size();
  // Once a size or an element differs, equal is false and this and the later loops are skipped,
  // which keeps every index within both sounds.
  for (std::size_t i = 0; equal && i < a.harmonics.size(); ++i) {
    const song::Harmonic& x = a.harmonics[i];
    const song::Harmonic& y = b.harmonics[i];
    equal = x.wave == y.wave && same(x.multiplier, y.multiplier) && same(x.weight, y.weight) && same(x.duty, y.duty);
  }
  for (std::size_t i = 0; equal && i < a.samples.size(); ++i) {
    const song::SampleZone& x = a.samples[i];
    const song::SampleZone& y = b.samples[i];
    equal = x.path == y.path && same(x.low, y.low) && same(x.high, y.high);
  }
  for (std::size_t i = 0; equal && i < a.voice_overrides.size(); ++i) {
    equal = a.voice_overrides[i].param == b.voice_overrides[i].param &&
            same(a.voice_overrides[i].value, b.voice_overrides[i].value);
  }
  return equal && a.voice == b.voice && a.ensemble == b.ensemble && same(a.arpeggio.offsets, b.arpeggio.offsets) &&
         same(a.arpeggio.rate, b.arpeggio.rate) && same(a.distortion, b.distortion) && same(a.detune, b.detune) &&
         same(a.vol_jitter, b.vol_jitter) && a.steps == b.steps && same(a.attack, b.attack) && same(a.decay, b.decay) &&
         same(a.release, b.release) && same(a.sustain, b.sustain) && same(a.noise, b.noise) &&
         same(a.vibrato, b.vibrato) && same(a.tremolo, b.tremolo) && same(a.slide_amount, b.slide_amount) &&
         same(a.slide_time, b.slide_time) && same(a.filter_cutoff, b.filter_cutoff) &&
         same(a.filter_env_amount, b.filter_env_amount) && same(a.filter_envelope, b.filter_envelope) &&
         same(a.duty_sweep, b.duty_sweep) && same(a.volume, b.volume);
}

// The sound as it comes back from its written text: what the writer leaves out returns at its
// default.
Sound as_written(Sound s) {
  // This is the float epsilon, 2^-23, the gap between 1 and the next larger float.
  constexpr float tolerance = 1.1920929e-7f;
  for (song::Harmonic& h : s.harmonics) {
    // The strict comparison leaves a NaN multiplier alone, and also 1 + 2^-23, whose distance from
    // 1 equals the tolerance. The float just below 1, only 2^-24 away, becomes 1.
    if (std::fabs(h.multiplier - 1.0f) < tolerance) {
      h.multiplier = 1.0f;
    }
  }
  // Overrides and ensemble are kept only together with a voice name.
  if (s.voice.empty()) {
    s.voice_overrides.clear();
    s.ensemble = 0;
  }
  // An ensemble of 1 comes back as 0, so both stand for the same written sound.
  if (s.ensemble == 1) {
    s.ensemble = 0;
  }
  if (s.arpeggio.offsets.empty()) {
    s.arpeggio.rate = 0.0f;
  }
  // The list holds pointers so that the resets reach the fields of s, which is itself a copy; the
  // caller's sound stays as parsed.
  for (song::EnvelopeStage* stage : {&s.attack, &s.decay, &s.release}) {
    // The negated comparison is also true for NaN, so a zero, negative or NaN time resets the
    // whole stage, curve included.
    if (!(stage->time > 0.0f)) {
      *stage = {};
    }
  }
  for (song::Modulation* m : {&s.vibrato, &s.tremolo}) {
    if (!(m->depth > 0.0f)) {
      *m = {};
    }
    // An explicit "sine" and an empty shape are one and the same here.
    if (m->shape == "sine") {
      m->shape.clear();
    }
  }
  if (!(s.slide_time > 0.0f)) {
    s.slide_amount = 0.0f;
    s.slide_time = 0.0f;
  }
  // This has to run before the filter envelope is looked at. With cutoff 0, amount 500 and
  // envelope time 0.2, the amount becomes 0 here, and that in turn makes the next step drop the
  // envelope.
  if (!(s.filter_cutoff > 0.0f)) {
    s.filter_cutoff = 0.0f;
    s.filter_env_amount = 0.0f;
  }
  if (s.filter_env_amount == 0.0f || !(s.filter_envelope.time > 0.0f)) {
    s.filter_envelope = {};
  }
  // Unlike the multiplier test, this one also turns NaN and a distance of exactly the tolerance
  // into 1, so 1 + 2^-23 becomes 1. Volume follows the same rule.
  if (!(std::fabs(s.sustain - 1.0f) > tolerance)) {
    s.sustain = 1.0f;
  }
  if (!(std::fabs(s.volume - 1.0f) > tolerance)) {
    s.volume = 1.0f;
  }
  return s;
}

// Input that does not parse is no failure. A sound that does is written, read and written again,
// and is compared with its as_written form because the writer drops some settings.
void check_sound(const std::vector<std::string>& lines) {
  const auto sound = track::format::parse_sound(lines);
  if (!sound) {
    return;
  }
  const std::string text = track::serialize::format_sound(*sound);
  check(text.empty() || text.back() == '\n', "sound text ends its last line");
  // The last line end is cut off before splitting. Empty text is passed on as it is, since size()
  // - 1 would wrap around.
  const auto back = track::format::parse_sound(lines_of(text.empty() ? text : text.substr(0, text.size() - 1)));
  // The lines below dereference back, so this check has to come first.
  check(back.has_value(), "written sound reads back");
  check(same(*back, as_written(*sound)), "sound reads back to the same value");
  check(track::serialize::format_sound(*back) == text, "sound writes the same text again");
}

void check_effect(std::string_view line) {
  const auto effect = track::format::parse_effect(line, 1);
  if (!effect) {
    return;
  }
  if (const auto* bits = std::get_if<song::Effect::Bitcrusher>(&effect->kind)) {
    check(bits->bits >= 1 && bits->bits <= 16, "bit count within 1..16");
  }
  if (const auto* c = std::get_if<song::Effect::Compressor>(&effect->kind)) {
    // Each comparison is false for NaN, so a NaN limit fails the check, whereas an infinite ratio
    // passes.
    check(c->threshold >= 0.0f && c->threshold <= 1.0f && c->ratio >= 1.0f && c->attack >= 0.0f && c->release >= 0.0f,
          "compressor limits");
  }
  const std::string text = track::serialize::format_effect(*effect);
  const auto back = track::format::parse_effect(text, 1);
  check(back.has_value(), "written effect reads back");
  // Effect values are not compared directly; beyond the kind, a difference shows only if it
  // changes the written text.
  check(back->tag() == effect->tag(), "effect reads back to the same kind");
  check(track::serialize::format_effect(*back) == text, "effect writes the same text again");
}

// A note line and the curve lines under it, up to the first line that is not one.
std::expected<song::Note, ParseError> read_note(const std::vector<std::string>& lines) {
  // front() needs at least one line, so callers must not pass an empty list.
  auto note = track::format::parse_note_line(lines.front(), 1);
  // A failed note line ends the loop before *note is touched, and its error is returned at the
  // end.
  for (std::size_t i = 1; note && i < lines.size(); ++i) {
    const std::string_view line = basis::trim_white_space(lines[i]);
    if (!track::format::is_note_curve_line(line)) {
      break;
    }
    const auto applied = track::format::apply_note_curve(*note, line, i + 1);
    if (!applied) {
      return std::unexpected(applied.error());
    }
  }
  return note;
}

// Whether every segment of the pitch movement moves forward in time by a finite amount.
bool runs_forward(const song::Note& note) {
  const auto forward = [](const song::WavePoint& segment) {
    return std::isfinite(segment.x) && std::isfinite(segment.y) && segment.y >= 0.0f;
  };
  for (const song::WavePoint& segment : note.segments) {
    if (!forward(segment)) {
      return false;
    }
  }
  // Finite segments can still add up to infinity, as two float times of 3e38 do, so the total is
  // tested as well.
  return forward(note.last_segment) && std::isfinite(note.duration());
}

void check_note(const std::vector<std::string>& lines) {
  const auto note = read_note(lines);
  if (!note) {
    return;
  }
  const std::string text = track::serialize::format_note(*note);
  const auto back = read_note(lines_of(text));
  check(back.has_value(), "written note reads back");
  // The pitch movement is left out here and is compared only through the written text below.
  check(back->sound == note->sound && same(back->start, note->start) && same(back->pitch, note->pitch) &&
            back->text == note->text && back->text_marked == note->text_marked,
        "note reads back to the same value");
  // The note that was read back is written even when the texts are not compared, so the writer
  // still runs on it.
  const std::string again = track::serialize::format_note(*back);
  // Segments that run backwards, or durations that are not finite, cancel or turn into NaN when
  // they are summed, so such a pitch movement can lose its shape when it is read back.
  if (runs_forward(*note)) {
    check(again == text, "note writes the same text again");
  }

  // Stretching must not trip on whatever durations and curves the reader let through.
  song::NoteOverride change;
  // The doubled duration may overflow to infinity or be NaN; the text is discarded because only
  // getting through the calls matters.
  change.duration = note->duration() * 2.0f;
  (void)track::serialize::format_note(note->apply_override(change));
}

}  // namespace

// The same bytes go to all three readers: the sound reader gets every line, the note reader starts
// at the first, and the effect reader takes each line on its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = lines_of(text);
  check_sound(lines);
  check_note(lines);
  for (const std::string& line : lines) {
    check_effect(line);
  }
  return 0;
}
