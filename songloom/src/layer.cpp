/*
 * Turns the text lines of a layer's body into a Layer and back, and rewrites the names a layer
 * refers to. Reading goes line by line: directives set fields of the layer, unindented lines add a
 * note or a motif or subtrack placement, and other indented lines modify the clip added last. That
 * clip is found as the last item of its list, so notes are sorted by start only once the whole
 * body is read. Writing puts each clip's indented lines straight after it, so that the reader
 * attaches them to the same clip again. The name is not part of the body text and is filled in
 * from the enclosing instance.
 */
#include "songloom/layer.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/format/clips.hpp"
#include "songloom/track/format/sounds.hpp"
#include "songloom/track/serialize.hpp"
#include "songloom/track/serialize/notes.hpp"
#include "songloom/track/serialize/sounds.hpp"

#include "basis/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <utility>
#include <variant>

namespace songloom {

using track::format::fail;
using track::format::Tokens;

std::string LayerBodyErrorValue::message() const {
  switch (error) {
    case LayerBodyError::CurveWithoutNote:
      return "indented pitch/volume curve without a preceding note";
    case LayerBodyError::OverrideWithoutPlacement:
      return "indented override without a preceding motif or subtrack instance";
  }
  // Reached only for a value outside the listed enumerators; the switch has no default case.
  return {};
}

std::string LayerBodyErrorValue::debug() const {
  return error == LayerBodyError::CurveWithoutNote ? "CurveWithoutNote" : "OverrideWithoutPlacement";
}

namespace {

// Plain range tests keep the result independent of the locale and defined for negative char
// values, unlike std::isalpha.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// std::strong_order gives floating-point values a total order, NaN included and -0 before +0, so
// the sorts that use this always get a consistent comparison. A plain < would not give one with
// NaN.
bool before(const song::Note& a, const song::Note& b) { return std::strong_order(a.start, b.start) < 0; }

// The keyword up to the first white space and the trimmed rest.
std::pair<std::string_view, std::string_view> keyword_and_value(std::string_view text) {
  Tokens tokens(text);
  const std::string_view keyword = tokens.next().value_or(std::string_view{});
  // The pointer difference works because the keyword is a view into `text` itself. For "loop 8
  // skip 2" the keyword ends at offset 4 and the value is "8 skip 2", with its inner spacing
  // untouched.
  const std::size_t end = keyword.empty() ? 0 : static_cast<std::size_t>(keyword.data() - text.data()) + keyword.size();
  return {keyword, basis::trim_white_space(text.substr(end))};
}

// Accepts "<length>" or "<length> skip <value>". The length is stored before the rest is checked,
// so a failing call can leave `loop_beats` changed; Layer::parse drops the whole layer on an
// error.
std::expected<void, ParseError> apply_loop(Layer& layer, std::string_view value, std::size_t line) {
  Tokens tokens(value);
  const auto length = tokens.next();
  if (!length) return fail(line, "loop needs a length");
  auto beats = track::format::parse_float(*length, line, "loop");
  if (!beats) return std::unexpected(std::move(beats.error()));
  layer.loop_beats = *beats;
  const auto second = tokens.next();
  if (!second) {
    // A bare length also resets the skip, so "@loop 8" after "@loop 4 skip 1" leaves a length of 8
    // and a skip of 0.
    layer.loop_skip = 0.0f;
    return {};
  }
  if (*second != "skip") return fail(line, fmt::format("unexpected loop token '{}'", *second));
  const auto skip_text = tokens.next();
  if (!skip_text) return fail(line, "loop skip needs a value");
  auto skip = track::format::parse_float(*skip_text, line, "skip");
  if (!skip) return std::unexpected(std::move(skip.error()));
  layer.loop_skip = *skip;
  if (tokens.next()) return fail(line, "extra tokens after loop skip");
  return {};
}

// Takes a fixed gain or "param <name> [<scale>]", with a scale of 1 when none is given. Setting a
// binding leaves `layer.volume` as it was.
std::expected<void, ParseError> apply_volume(Layer& layer, std::string_view value, std::size_t line) {
  Tokens tokens(value);
  const auto first = tokens.next();
  if (!first) return fail(line, "@volume needs a value or 'param <name>'");
  if (*first == "param") {
    const auto param = tokens.next();
    if (!param) return fail(line, "@volume param needs a parameter name");
    VolumeBinding binding{std::string(*param), 1.0f};
    if (const auto scale = tokens.next()) {
      auto parsed = track::format::parse_float(*scale, line, "volume scale");
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      binding.scale = *parsed;
    }
    layer.volume_binding = std::move(binding);
    return {};
  }
  auto gain = track::format::parse_float(*first, line, "volume");
  if (!gain) return std::unexpected(std::move(gain.error()));
  layer.volume = *gain;
  // The later directive wins: layer_directives prefers a binding over the fixed volume, so one
  // left in place would hide the new gain when the layer is written.
  layer.volume_binding.reset();
  return {};
}

}  // namespace

// Cuts a line at each '@' that an ASCII letter follows, and drops the '@' itself. "@tuning a@2
// @mute true" gives "tuning a@2" and "mute true", since "@2" starts nothing. Text before the first
// such '@' is left out. The results are views into `line` and must not outlive it.
std::vector<std::string_view> split_directives(std::string_view line) {
  std::vector<std::size_t> starts;
  // Comparing i + 1 with the size keeps the look at the next character in range and avoids the
  // unsigned wrap that size() - 1 would have on an empty line.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '@' && is_ascii_letter(line[i + 1])) starts.push_back(i);
  }
  std::vector<std::string_view> texts;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t begin = starts[k] + 1;
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : line.size();
    const std::string_view text = basis::trim_white_space(line.substr(begin, end - begin));
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

// Repeated directives replace the earlier value, except "effect", which appends, so effects keep
// their written order. A tuning is stored as a name and not looked up here.
std::expected<void, ParseError> apply_layer_directive(Layer& layer, std::string_view keyword, std::string_view value,
                                                      std::size_t line) {
  if (keyword == "volume") return apply_volume(layer, value, line);
  if (keyword == "pan" || keyword == "root") {
    auto number = track::format::parse_float(value, line, keyword);
    if (!number) return std::unexpected(std::move(number.error()));
    (keyword == "pan" ? layer.pan : layer.root) = *number;
    return {};
  }
  if (keyword == "mute" || keyword == "solo") {
    auto flag = track::format::parse_bool(value, line, keyword);
    if (!flag) return std::unexpected(std::move(flag.error()));
    (keyword == "mute" ? layer.mute : layer.solo) = *flag;
    return {};
  }
  if (keyword == "loop") return apply_loop(layer, value, line);
  if (keyword == "tuning") {
    layer.tuning = std::string(value);
    return {};
  }
  if (keyword == "effect") {
    auto effect = track::format::parse_effect(value, line);
    if (!effect) return std::unexpected(std::move(effect.error()));
    layer.effects.push_back(std::move(*effect));
    return {};
  }
  return fail(line, fmt::format("unknown layer directive '{}'", keyword));
}

// Builds the one-line form that split_directives and apply_layer_directive read back. Values at
// their defaults are left out, so a layer with nothing set gives an empty string. A volume binding
// is written in place of the fixed volume.
std::string layer_directives(const Layer& layer) {
  using track::serialize::trim_float;
  std::vector<std::string> parts;
  if (layer.volume_binding) {
    const VolumeBinding& binding = *layer.volume_binding;
    // A scale this close to 1 is left out, because apply_volume supplies 1 when the number is
    // missing.
    if (std::fabs(binding.scale - 1.0f) > 1.1920929e-7f) {
      parts.push_back(fmt::format("@volume param {} {}", binding.param, trim_float(binding.scale)));
    } else {
      parts.push_back(fmt::format("@volume param {}", binding.param));
    }
  } else if (!(layer.volume == 1.0f)) {
    parts.push_back(fmt::format("@volume {}", trim_float(layer.volume)));
  }
  if (layer.pan != 0.0f) parts.push_back(fmt::format("@pan {}", trim_float(layer.pan)));
  if (layer.mute) parts.emplace_back("@mute true");
  if (layer.solo) parts.emplace_back("@solo true");
  if (layer.loop_beats) {
    // A zero skip needs no text, as apply_loop sets it to 0 for a bare length: 8 and 0 give "@loop
    // 8", 8 and 2 give "@loop 8 skip 2".
    if (layer.loop_skip != 0.0f) {
      parts.push_back(fmt::format("@loop {} skip {}", trim_float(*layer.loop_beats), trim_float(layer.loop_skip)));
    } else {
      parts.push_back(fmt::format("@loop {}", trim_float(*layer.loop_beats)));
    }
  }
  if (layer.tuning) parts.push_back(fmt::format("@tuning {}", *layer.tuning));
  if (layer.root != 440.0f) parts.push_back(fmt::format("@root {}", trim_float(layer.root)));
  for (const auto& effect : layer.effects) {
    parts.push_back(fmt::format("@effect {}", track::serialize::format_effect(effect)));
  }
  return fmt::format("{}", fmt::join(parts, " "));
}

// Appends the parsed clip to the list of its kind. The returned kind tells the caller which list's
// last item the following indented lines belong to; on an error nothing is appended.
std::expected<ClipKind, ParseError> add_clip_line(Layer& layer, std::string_view line, std::size_t line_number) {
  auto clip = track::format::parse_track_line(line, line_number);
  if (!clip) return std::unexpected(std::move(clip.error()));
  if (auto* note = std::get_if<song::Note>(&*clip)) {
    layer.notes.push_back(std::move(*note));
    return ClipKind::Note;
  }
  if (auto* motif = std::get_if<song::MotifInstance>(&*clip)) {
    layer.motifs.push_back(std::move(*motif));
    return ClipKind::Motif;
  }
  layer.subtracks.push_back(std::move(std::get<song::SubtrackInstance>(*clip)));
  return ClipKind::Subtrack;
}

std::expected<Layer, quiredoc::ParseError> Layer::parse(std::span<const std::string> lines) {
  Layer layer;
  // The kind of the last clip line; it is always the last item of its list.
  std::optional<ClipKind> current;
  const auto at = [](std::size_t n, quiredoc::BoxedError error) {
    return std::unexpected(quiredoc::ParseError(quiredoc::ParseError::SectionAt{n, std::move(error)}));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Errors count lines from 1 within this body; parse_nested shifts them to the instance's
    // position.
    const std::size_t n = i + 1;
    // Indentation has to be read from the raw line, since the trimmed text no longer shows it.
    const bool indented = !lines[i].empty() && (lines[i][0] == ' ' || lines[i][0] == '\t');
    const std::string_view text = basis::trim_white_space(lines[i]);
    if (text.empty()) continue;
    // Tested before indentation, so an indented '@' line is still a directive. Blank and directive
    // lines leave `current` alone, so a curve or override may follow them and still reach the clip
    // above.
    if (text.starts_with('@')) {
      for (const std::string_view directive : split_directives(text)) {
        const auto [keyword, value] = keyword_and_value(directive);
        if (auto applied = apply_layer_directive(layer, keyword, value, n); !applied) {
          return at(n, std::move(applied.error()));
        }
      }
      continue;
    }
    if (indented) {
      if (track::format::is_note_curve_line(text)) {
        // An empty `current` compares unequal to every kind, so back() is called only after a note
        // was added. A curve line under a motif or subtrack is refused here too.
        if (current != ClipKind::Note) return at(n, LayerBodyErrorValue{LayerBodyError::CurveWithoutNote});
        if (auto applied = track::format::apply_note_curve(layer.notes.back(), text, n); !applied) {
          return at(n, std::move(applied.error()));
        }
        continue;
      }
      std::expected<void, ParseError> applied;
      if (current == ClipKind::Motif) {
        applied = track::format::apply_motif_override(layer.motifs.back(), text, n);
      } else if (current == ClipKind::Subtrack) {
        applied = track::format::apply_subtrack_override(layer.subtracks.back(), text, n);
      } else {
        // Also the result for an indented line under a note that is not a curve line, as notes
        // take no overrides.
        return at(n, LayerBodyErrorValue{LayerBodyError::OverrideWithoutPlacement});
      }
      if (!applied) return at(n, std::move(applied.error()));
      continue;
    }
    auto kind = add_clip_line(layer, text, n);
    if (!kind) return at(n, std::move(kind.error()));
    current = *kind;
  }
  // Must wait until all lines are read: sorting earlier could move another note to the back, and a
  // curve would then go to the wrong one. The stable sort keeps notes with equal starts in written
  // order.
  std::ranges::stable_sort(layer.notes, before);
  return layer;
}

// Parses the instance's lines as a body, then sets the name, which parse leaves untouched.
std::expected<Layer, quiredoc::ParseError> Layer::parse_nested(const quiredoc::Instance& instance) {
  auto layer = parse(std::span<const std::string>(instance.lines));
  if (!layer) return std::unexpected(layer.error().shifted(instance.first_line));
  layer->name = instance.name;
  return layer;
}

namespace {

// Writes the lines that belong to the placement just written. The two leading spaces make
// Layer::parse treat them as overrides instead of new clips; a trim from 2 with count 4 becomes "
// trim 2 4".
void write_overrides(std::string& out, const std::vector<song::NoteOverride>& overrides,
                     const std::optional<song::Trim>& trim) {
  for (const auto& change : overrides) {
    out += "  ";
    out += track::serialize::format_note_override(change);
    out += '\n';
  }
  if (trim) out += fmt::format("  trim {} {}\n", trim->from, trim->count);
}

}  // namespace

void Layer::serialize(std::string& out) const {
  if (std::string directives = layer_directives(*this); !directives.empty()) {
    out += directives;
    out += '\n';
  }
  // Sorting pointers leaves the const layer's own order alone and copies no notes. The order is
  // needed because notes may have been added or changed since parsing; ties keep their list order.
  std::vector<const song::Note*> sorted;
  sorted.reserve(notes.size());
  for (const auto& note : notes) sorted.push_back(&note);
  std::ranges::stable_sort(sorted, [](const song::Note* a, const song::Note* b) { return before(*a, *b); });
  for (const song::Note* note : sorted) {
    out += track::serialize::format_note(*note);
    out += '\n';
  }
  for (const auto& placement : motifs) {
    out += track::serialize::format_motif_instance(placement);
    out += '\n';
    write_overrides(out, placement.overrides, placement.trim);
  }
  for (const auto& placement : subtracks) {
    out += track::serialize::format_subtrack_instance(placement);
    out += '\n';
    write_overrides(out, placement.overrides, placement.trim);
  }
}

void Layer::rename_references(const quiredoc::RenameMap& renames) {
  if (renames.empty()) return;
  rename_references(KindRenames::all(renames));
}

void Layer::rename_references(const KindRenames& renames) {
  // The layer's own name and the subtrack placements below go through the same map, so a renamed
  // layer and the placements that name it stay matched.
  KindRenames::apply(renames.layers, name);
  if (tuning) KindRenames::apply(renames.tunings, *tuning);
  for (auto& note : notes) KindRenames::apply(renames.sounds, note.sound);
  for (auto& placement : motifs) {
    KindRenames::apply(renames.motifs, placement.motif);
    KindRenames::apply(renames.sounds, placement.sound);
    if (placement.tuning) KindRenames::apply(renames.tunings, *placement.tuning);
  }
  for (auto& placement : subtracks) {
    KindRenames::apply(renames.layers, placement.layer);
    if (placement.sound) KindRenames::apply(renames.sounds, *placement.sound);
    if (placement.tuning) KindRenames::apply(renames.tunings, *placement.tuning);
  }
  for (auto& effect : effects) {
    // A named reverb is the only effect kind handled here, as its name refers to a preset; the
    // other kinds are left unchanged.
    if (auto* named = std::get_if<song::effects::ReverbNamed>(&effect.kind)) {
      KindRenames::apply(renames.reverbs, named->name);
    }
  }
}

}  // namespace songloom
