/*
 * Turns the embedded song texts into programs the song player can run. A song's text is compiled
 * together with the instrument sheet; the menu song is used as compiled, while a course song is
 * extended with two variants, one that repeats during the race and one for the final lap. A jump
 * that watches the runtime parameter "lap" joins the two, so the music can change within one
 * program. The engines read the same sheet through a separate parse.
 */
#include "sound/songs.hpp"

#include "embedded/dragstrip_track.hpp"
#include "embedded/finale_track.hpp"
#include "embedded/ice_track.hpp"
#include "embedded/lava_track.hpp"
#include "embedded/marathon_track.hpp"
#include "embedded/menu_track.hpp"
#include "embedded/mud_track.hpp"
#include "embedded/normal_track.hpp"
#include "embedded/sounds_track.hpp"
#include "embedded/speed_track.hpp"
#include "embedded/split_track.hpp"
#include "embedded/turbo_track.hpp"
#include "embedded/water_track.hpp"
#include "embedded/zigzag_track.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

// The game's built-in song documents. The instrument sheet is shared by every song; each course
// song loops with its layers and is named after its course's theme.

namespace rallox::sound {

namespace {

// The view points into the embedded bytes without copying them, so it is valid only as long as
// they are.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// In theme order.
using Embedded = std::span<const std::uint8_t> (*)();
// Indexed by the theme's number, so the order must follow TrackVariant; a swapped pair would give
// two courses each other's song.
constexpr std::array<Embedded, theme_count> course_tracks{
    rallox_embedded::normal_track,    rallox_embedded::water_track,    rallox_embedded::ice_track,
    rallox_embedded::mud_track,       rallox_embedded::turbo_track,    rallox_embedded::speed_track,
    rallox_embedded::lava_track,      rallox_embedded::split_track,    rallox_embedded::zigzag_track,
    rallox_embedded::dragstrip_track, rallox_embedded::marathon_track, rallox_embedded::finale_track,
};

}  // namespace

std::string_view sounds_track() { return text_of(rallox_embedded::sounds_track()); }

std::string_view menu_track() { return text_of(rallox_embedded::menu_track()); }

std::string_view course_track(rallox_logic::TrackVariant theme) {
  const auto index = static_cast<std::size_t>(theme);
  // A number past the table falls back to the first entry, the normal course's song.
  return text_of(course_tracks[index < course_tracks.size() ? index : 0]());
}

std::expected<std::shared_ptr<const InstrumentDocument>, quiredoc::ParseError> read_instruments(std::string_view text) {
  auto document = InstrumentDocument::parse_with(text, false);
  if (!document) return std::unexpected(std::move(document.error()));
  return std::make_shared<const InstrumentDocument>(std::move(*document));
}

std::shared_ptr<const InstrumentDocument> builtin_instruments() {
  auto document = read_instruments(sounds_track());
  return document ? std::move(*document) : nullptr;
}

namespace {

using songloom::track::graph::SongProgram;

std::expected<SongProgram, quiredoc::ParseError> compile(std::string entry_name, std::string_view text) {
  const std::array<std::pair<std::string, std::string>, 2> sources{
      std::pair<std::string, std::string>{"sounds.track", std::string(sounds_track())},
      std::pair<std::string, std::string>{entry_name, std::string(text)}};
  return SongProgram::from_sources(entry_name, sources);
}

songloom::Jump plain_jump(std::string target) {
  songloom::Jump jump;
  jump.target = std::move(target);
  return jump;
}

}  // namespace

std::expected<SongProgram, quiredoc::ParseError> menu_program() { return compile("menu.track", menu_track()); }

std::optional<SongProgram> racing_program(std::size_t theme) {
  // Checked before the lookup, because course_track would answer theme 12 with the normal course's
  // song instead of nothing.
  if (theme >= theme_count) return std::nullopt;
  auto compiled = compile("racing.track", course_track(static_cast<rallox_logic::TrackVariant>(theme)));
  if (!compiled) return std::nullopt;
  SongProgram program = std::move(*compiled);
  const songloom::Song* entry = program.entry_song();
  if (entry == nullptr) return std::nullopt;
  const songloom::Song song = *entry;
  auto& layers = program.document.sections.layers.items;

  // One pass is as long as the longest looping layer; without one the player finds the length.
  std::optional<float> pass;
  // Layers looping at 16 and 32 beats give a pass of 32, so the shorter one fits in twice. Names
  // that do not resolve and layers without loop_beats do not count.
  for (const std::string& name : song.layers) {
    const songloom::Layer* layer = songloom::track::multisong::resolve_layer(program.document, name);
    if (layer == nullptr || !layer->loop_beats) continue;
    if (!pass || *layer->loop_beats > *pass) pass = *layer->loop_beats;
  }

  std::optional<songloom::Layer> final_lead;
  const bool has_lead = std::find(song.layers.begin(), song.layers.end(), "Lead") != song.layers.end();
  if (const songloom::Layer* lead =
          has_lead ? songloom::track::multisong::resolve_layer(program.document, "Lead") : nullptr) {
    // The changes go to a copy, because the loop song still plays the Lead as written.
    final_lead = *lead;
    final_lead->name = "Final Lead";
    // Pitch counts in semitones, so 12 more is one octave. A Lead at volume 0.5 ends up at 0.4.
    for (songloom::song::Note& note : final_lead->notes) {
      note.sound = "lead";
      note.pitch = note.pitch + 12.0f;
    }
    final_lead->volume = 0.8f * lead->volume;
  }

  songloom::Song final_song = song;
  if (final_lead) {
    // The new layer is entered twice: its name in the song and its content in the document, where
    // layer names are looked up.
    final_song.layers.push_back("Final Lead");
    layers.push_back({"Final Lead", std::move(*final_lead), std::nullopt});
  }
  final_song.jumps = {plain_jump("final")};
  final_song.length = pass;

  songloom::Song loop_song = song;
  songloom::Jump to_final = plain_jump("final");
  to_final.condition = songloom::JumpCondition{std::string("lap"), songloom::Comparison::GreaterEqual, 1.0f};
  // The plain jump has no condition, so it comes last as the fallback. While lap is unset or below
  // 1 the pass repeats; from 1 on it goes to "final".
  loop_song.jumps = {std::move(to_final), plain_jump("loop")};
  loop_song.length = pass;

  auto& songs = program.document.sections.songs.items;
  songs.push_back({"loop", std::move(loop_song), std::nullopt});
  songs.push_back({"final", std::move(final_song), std::nullopt});
  // Playback starts at "loop", not at the song as written, which lacks the jumps added here.
  program.entry = "loop";
  return program;
}

}  // namespace rallox::sound
