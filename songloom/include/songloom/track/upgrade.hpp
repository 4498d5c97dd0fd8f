#pragma once

// Rewriting documents of the song format older than version 0.20 into the current model. The
// steps below work on the parts of a parsed document; each error is a document error (or the
// error of the sound or song reader, passed on) inside a `quiredoc::ParseError`.

#include "songloom/song/sound.hpp"
#include "songloom/song_item.hpp"
#include "songloom/track/multisong/resolve.hpp"

#include "quiredoc/error.hpp"
#include "quiredoc/meta.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace songloom::track::upgrade {

// Rewrites an old document in place: one-line sounds kept before the first "Sounds" item become
// items, and a document without songs whose top holds song directives gains a song named
// `song_name` made from them. True when a song was made or old sounds were found. The first error
// ends the upgrade; what was changed before it stays changed.
std::expected<bool, quiredoc::ParseError> upgrade_pre_0_20(multisong::MusicDocument& document,
                                                           std::string_view song_name);

// The current body line for one comma-separated entry of an old one-line sound definition: old
// settings gain their "@", harmonics stay as they are.
std::string sound_entry_line(std::string_view entry);

// Refuses the level-1 blocks of documents older than 0.13, whose headers carried the item's name
// ("# Sound kick"): any unclaimed block whose name holds white space.
std::expected<void, quiredoc::ParseError> check_old_headers(std::span<const quiredoc::UnknownSection> unknown);

struct OldSound {
  std::string name;
  song::Sound sound;
};

// One trimmed, non-blank line kept before the first item of a "Sounds" block, in the old form
// "<name>: <entry>, <entry>, ..." and read as a sound. `already_defined` tells whether the block
// has an item of that name.
std::expected<OldSound, quiredoc::ParseError> read_old_sound(
    std::string_view line, const std::function<bool(std::string_view)>& already_defined);

struct TopLineSong {
  Song song;
  std::vector<std::string> top_lines;  // what stays before the first block: the "@import" lines
};

// The song that an old single-song document wrote as plain lines at its top. Nothing when the
// top lines hold nothing but blank and "@import" lines. A song naming no layer gets `layers`; jump
// targets that name a file become the file's stem.
std::expected<std::optional<TopLineSong>, quiredoc::ParseError> song_from_top_lines(
    std::span<const std::string> top_lines, std::span<const std::string> layers);

}  // namespace songloom::track::upgrade
