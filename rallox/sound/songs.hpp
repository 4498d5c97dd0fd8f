#pragma once

// The game's built-in song documents and the song programs made from them. The documents are
// the .track files beside the sound set's sources, built into the program.

#include "rallox_logic/track.hpp"

#include "songloom/track/graph.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include "quiredoc/error.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

namespace rallox::sound {

inline constexpr std::size_t theme_count = rallox_logic::track_variant_count;

using InstrumentDocument = songloom::track::player::MusicDocument;

// The instrument document every song imports: only a "Sounds" block.
std::string_view sounds_track();
// The menu song.
std::string_view menu_track();
// One song per course theme, named after it.
std::string_view course_track(rallox_logic::TrackVariant theme);

// "sounds.track" (or any text holding the engine sounds) read as the document the engines play from.
std::expected<std::shared_ptr<const InstrumentDocument>, quiredoc::ParseError> read_instruments(std::string_view text);
// "sounds.track" as the engines play from it; null when it does not read (then no engine sounds).
std::shared_ptr<const InstrumentDocument> builtin_instruments();

// The menu song compiled with its instruments.
std::expected<songloom::track::graph::SongProgram, quiredoc::ParseError> menu_program();

// The course song of a theme compiled for a race: its song repeats as "loop" until the runtime
// parameter "lap" reaches 1, then hands over to "final", which repeats itself and adds the
// "Final Lead" (the Lead's notes on the "lead" sound an octave up, at 0.8 of its volume) when the
// song has a layer named "Lead". Nothing for a theme of 12 and above, or when the text does not
// compile.
std::optional<songloom::track::graph::SongProgram> racing_program(std::size_t theme);

}  // namespace rallox::sound
