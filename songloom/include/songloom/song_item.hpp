#pragma once

// Songs: the playable unit of a music document, with its tempo, markers and jumps.

#include "songloom/parse_error.hpp"
#include "songloom/renames.hpp"
#include "songloom/track/format.hpp"

#include "quiredoc/section_list.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace songloom::song {

// The tempo ramp the engine computes with: beats per minute at beat 0, end tempo over start
// tempo, and the beat at which the end tempo is reached.
struct Tempo {
  float bpm = 120.0f;
  float ratio = 1.0f;
  float span = 0.0f;

  float seconds_at(float beat) const;
  float beat_at(float seconds) const;
  float span_seconds(float start, float beats) const;

  bool operator==(const Tempo&) const = default;
};

}  // namespace songloom::song

namespace songloom {

struct Marker {
  std::string name;
  float beat = 0.0f;
  bool operator==(const Marker&) const = default;
};

// A beat, or the name of a marker.
struct SongPosition {
  std::variant<float, std::string> at;

  static SongPosition from(std::string_view text);
  std::string text() const;
  std::optional<float> beat_in(std::span<const Marker> markers) const;

  bool operator==(const SongPosition&) const = default;
};

struct JumpTransition {
  std::string motif;
  std::string sound;
  bool operator==(const JumpTransition&) const = default;
};

enum class Comparison : std::uint8_t {
  Less = 0,
  LessEqual = 1,
  Greater = 2,
  GreaterEqual = 3,
  Equal = 4,
  NotEqual = 5
};

struct Plays {
  bool operator==(const Plays&) const = default;
};
struct Random {
  bool operator==(const Random&) const = default;
};

struct JumpCondition {
  std::variant<std::string, Plays, Random> source;  // a parameter name, the play count or a random number
  Comparison comparison = Comparison::Less;
  float value = 0.0f;
  bool operator==(const JumpCondition&) const = default;
};

struct TempoAbsolute {
  float bpm = 0.0f;
  bool operator==(const TempoAbsolute&) const = default;
};
struct TempoFactor {
  float factor = 1.0f;
  bool operator==(const TempoFactor&) const = default;
};

struct Jump {
  std::string target;
  float skip = 0.0f;
  std::variant<std::monostate, TempoAbsolute, TempoFactor> tempo;
  std::optional<JumpTransition> transition;
  std::optional<JumpCondition> condition;
  bool operator==(const Jump&) const = default;
};

struct JumpAt {
  Jump jump;
  SongPosition position;
  bool operator==(const JumpAt&) const = default;
};

struct TempoParam {
  std::string name;
  float scale = 1.0f;
  bool operator==(const TempoParam&) const = default;
};

struct Signature {
  std::uint32_t beats_per_bar = 4;
  std::uint32_t beat_unit = 4;
  bool operator==(const Signature&) const = default;
};

struct Song {
  float bpm = 120.0f;
  float ratio = 1.0f;
  std::optional<TempoParam> tempo_param;
  Signature signature;
  std::optional<std::uint32_t> seed;
  std::map<std::string, float> params;
  std::optional<float> length;
  std::vector<std::string> layers;
  std::vector<Marker> markers;  // sorted by beat
  std::vector<Jump> jumps;
  std::vector<JumpAt> jump_ats;

  static constexpr std::string_view block_name = "Songs";
  static std::expected<Song, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  // Layer names, jump targets and transition motifs and sounds.
  void rename_references(const quiredoc::RenameMap& renames);
  void rename_references(const KindRenames& renames);

  bool operator==(const Song&) const = default;
};

// One "@" line of a song body other than "@layer".
namespace directive {
struct Tempo {
  float bpm;
  float ratio;
};
struct Length {
  float beats;
};
struct Marker {
  float beat;
  std::string name;
};
struct Param {
  std::string name;
  float value;
};
struct Import {};
struct Seed {
  std::uint32_t seed;
};
}  // namespace directive

using SongDirective = std::variant<directive::Tempo, TempoParam, directive::Length, Signature, Jump, JumpAt,
                                   directive::Marker, directive::Param, directive::Import, directive::Seed>;

}  // namespace songloom

namespace songloom::track::format {

std::expected<SongDirective, ParseError> parse_song_directive(std::string_view name, std::string_view value,
                                                              std::size_t line);

// The clauses after a jump's target: [skip] [tempo <bpm|×factor>] [via <motif> sound <sound>] [if ...].
std::expected<Jump, ParseError> parse_jump_clauses(Tokens& tokens, std::size_t line, std::string_view word,
                                                   std::string target);

}  // namespace songloom::track::format

namespace songloom::track::serialize {

void append_jump_clauses(std::string& out, const Jump& jump);

}  // namespace songloom::track::serialize
