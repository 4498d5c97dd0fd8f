#pragma once

// Layers: one track of a song, its notes, placements and settings.

#include "songloom/motif.hpp"
#include "songloom/parse_error.hpp"
#include "songloom/renames.hpp"
#include "songloom/song/note.hpp"

#include "quiredoc/section_list.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace songloom {

// The layer's volume follows a song parameter: max(0, value × scale).
struct VolumeBinding {
  std::string param;
  float scale = 1.0f;
  bool operator==(const VolumeBinding&) const = default;
};

// The structural errors of a layer body.
enum class LayerBodyError { CurveWithoutNote, OverrideWithoutPlacement };

struct LayerBodyErrorValue {
  LayerBodyError error;
  std::string message() const;
  std::string debug() const;
};

// Which list of a layer a clip line went to.
enum class ClipKind { Motif, Note, Subtrack };

struct Layer {
  std::string name;
  std::optional<VolumeBinding> volume_binding;
  std::vector<song::Note> notes;  // sorted by start after reading
  std::vector<song::MotifInstance> motifs;
  std::vector<song::SubtrackInstance> subtracks;
  std::vector<song::Effect> effects;
  std::optional<std::string> tuning;
  float volume = 1.0f;
  float pan = 0.0f;
  std::optional<float> loop_beats;
  float loop_skip = 0.0f;
  float root = 440.0f;
  bool mute = false;
  bool solo = false;

  Layer() = default;
  explicit Layer(std::string name) : name(std::move(name)) {}

  static constexpr std::string_view block_name = "Layers";
  static std::expected<Layer, quiredoc::ParseError> parse(std::span<const std::string> lines);
  static std::expected<Layer, quiredoc::ParseError> parse_nested(const quiredoc::Instance& instance);
  void serialize(std::string& out) const;
  // Its own name, tuning, note sounds, placed motifs, layers, sounds and tunings, reverb presets.
  void rename_references(const quiredoc::RenameMap& renames);
  void rename_references(const KindRenames& renames);

  bool operator==(const Layer&) const = default;
};

// The directive texts of one "@" line: "@volume 1@pan 0.5" holds two.
std::vector<std::string_view> split_directives(std::string_view line);

std::expected<void, ParseError> apply_layer_directive(Layer& layer, std::string_view keyword, std::string_view value,
                                                      std::size_t line);

// The layer's settings as one directive line; empty when all are at their defaults.
std::string layer_directives(const Layer& layer);

std::expected<ClipKind, ParseError> add_clip_line(Layer& layer, std::string_view line, std::size_t line_number);

}  // namespace songloom
