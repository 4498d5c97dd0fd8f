/*
 * Rewrites documents in older syntax to the current section layout. upgrade_pre_0_20 works on one
 * document in place: it refuses headers it cannot handle, turns loose lines of the sounds section
 * into items through read_old_sound, and, when there is no song item yet, lets song_from_top_lines
 * build one from the preamble. Old sound entries are put in today's line form and handed to the
 * normal sound parser, so both syntaxes go through the same checks.
 */
#include "songloom/track/upgrade.hpp"

#include "songloom/parse_error.hpp"
#include "songloom/track/format/sounds.hpp"

#include "basis/utf8.hpp"
#include "quiredoc/split.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace songloom::track::upgrade {

namespace {

// The settings of the one-line sound syntax. "filter" and "duty_sweep" were never among them, so
// entries starting with those stay harmonic lines.
constexpr std::array<std::string_view, 16> old_settings = {
    "voice",  "steps",   "noise",   "decay",   "slide",   "detune",   "volume",     "attack",
    "sample", "sustain", "release", "vibrato", "tremolo", "arpeggio", "distortion", "vol-jitter",
};

// Sets length even when the answer is no, because callers step by it. Invalid bytes count as part
// of a word.
bool white_space_at(std::string_view text, std::size_t position, std::size_t& length) {
  const basis::Utf8Step step = basis::decode_utf8_step(text.substr(position));
  length = step.length;
  return step.valid && basis::is_white_space(step.scalar);
}

std::string_view first_word(std::string_view text) {
  std::size_t position = 0;
  std::size_t length = 0;
  while (position < text.size() && !white_space_at(text, position, length)) position += length;
  return text.substr(0, position);
}

bool contains_white_space(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t position = 0; position < text.size(); position += length) {
    if (white_space_at(text, position, length)) return true;
  }
  return false;
}

quiredoc::ParseError document_error(std::string message) {
  return quiredoc::ParseError::Section{ParseError{ParseError::Document{std::move(message)}}};
}

// Turns a path-like target into a bare name: "parts/bridge.txt" becomes "bridge". An empty or
// non-UTF-8 stem leaves the target as it was.
void retarget(std::string& target) {
  const std::filesystem::path path(target);
  const std::string stem = path.stem().native();
  if (!stem.empty() && basis::is_valid_utf8(stem)) target = stem;
}

}  // namespace

std::string sound_entry_line(std::string_view entry) {
  const std::string_view word = first_word(entry);
  // The whole first word has to match: "decay 0.2" becomes "@decay 0.2", while "sine 0.5" passes
  // through as a harmonic.
  if (std::find(old_settings.begin(), old_settings.end(), word) != old_settings.end()) {
    std::string line = "@";
    line += entry;
    return line;
  }
  return std::string(entry);
}

std::expected<void, quiredoc::ParseError> check_old_headers(std::span<const quiredoc::UnknownSection> unknown) {
  for (const auto& block : unknown) {
    if (contains_white_space(block.name)) {
      return std::unexpected(document_error(fmt::format(
          "'# {}' is a pre-0.13 header carrying its name, older than this upgrade handles: rewrite it as a '## "
          "<name>' block under a plural section header by hand first",
          block.name)));
    }
  }
  return {};
}

// Splits "kick: sine 1, decay 0.2," at the first colon into the name "kick" and the body lines
// "sine 1" and "@decay 0.2"; empty entries vanish.
std::expected<OldSound, quiredoc::ParseError> read_old_sound(
    std::string_view line, const std::function<bool(std::string_view)>& already_defined) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return std::unexpected(document_error(fmt::format(
        "'{}' sits before the first block of '# Sounds' and is not a pre-0.20 sound definition either", line)));
  }
  const std::string name(basis::trim_white_space(line.substr(0, colon)));
  const std::string_view definition = line.substr(colon + 1);
  if (std::count(definition.begin(), definition.end(), '"') % 2 != 0) {
    return std::unexpected(document_error(
        fmt::format("sound '{}' has an unbalanced quote, so its entries cannot be split on commas safely", name)));
  }
  if (already_defined(name)) {
    return std::unexpected(document_error(
        fmt::format("sound '{0}' is defined both in the old one-line syntax and as a '## {0}' block", name)));
  }

  // Quotes were only counted: a comma inside a quoted path still splits it, as it always did.
  std::vector<std::string> body;
  std::string_view rest = definition;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without another comma, comma is npos and substr takes the whole rest, so the last entry is
    // handled before the loop ends.
    const std::string_view entry = basis::trim_white_space(rest.substr(0, comma));
    if (!entry.empty()) body.push_back(sound_entry_line(entry));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  auto sound = format::parse_sound(body);
  if (!sound) return std::unexpected(quiredoc::ParseError::Section{std::move(sound.error())});
  return OldSound{name, std::move(*sound)};
}

// An empty optional means that the lines held no song, only blanks and imports, and is not an
// error.
std::expected<std::optional<TopLineSong>, quiredoc::ParseError> song_from_top_lines(
    std::span<const std::string> top_lines, std::span<const std::string> layers) {
  TopLineSong made;
  std::vector<std::string> song_lines;
  for (const auto& line : top_lines) {
    if (quiredoc::is_blank(line)) continue;
    std::size_t length = 0;
    std::size_t start = 0;
    while (start < line.size() && white_space_at(line, start, length)) start += length;
    // Indentation is skipped for this test only; the line is kept as written.
    if (std::string_view(line).substr(start).starts_with("@import")) {
      made.top_lines.push_back(line);
    } else {
      song_lines.push_back(line);
    }
  }
  if (song_lines.empty()) return std::nullopt;

  auto song = Song::parse(song_lines);
  if (!song) return std::unexpected(std::move(song.error()));
  made.song = std::move(*song);
  // A song that names no layers gets the document's whole list.
  if (made.song.layers.empty()) made.song.layers.assign(layers.begin(), layers.end());
  for (auto& jump : made.song.jumps) retarget(jump.target);
  for (auto& jump_at : made.song.jump_ats) retarget(jump_at.jump.target);
  return made;
}

std::expected<bool, quiredoc::ParseError> upgrade_pre_0_20(multisong::MusicDocument& document,
                                                           std::string_view song_name) {
  // Comes before any change, so a refused header leaves the document as it was.
  if (auto checked = check_old_headers(document.unknown); !checked) return std::unexpected(std::move(checked.error()));

  auto& sounds = document.sections.sounds;
  // Taking the lines out first leaves only items in the section, so a converted line does not stay
  // behind beside its item.
  const std::vector<std::string> kept = std::exchange(sounds.lines, {});
  bool upgraded = false;
  for (const auto& raw : kept) {
    const std::string_view line = basis::trim_white_space(raw);
    if (line.empty()) continue;
    upgraded = true;
    // The lookup runs on the live list, to which earlier turns of this loop have added their
    // sounds.
    auto old = read_old_sound(line, [&](std::string_view name) { return sounds.get(name) != nullptr; });
    if (!old) return std::unexpected(std::move(old.error()));
    sounds.items.push_back({std::move(old->name), SoundItem{std::move(old->sound)}, std::nullopt});
  }

  // With a song already present the preamble is left alone, and the result tells only whether
  // sounds were converted.
  if (!document.sections.songs.items.empty()) return upgraded;
  std::vector<std::string> layers;
  for (const auto& layer : document.sections.layers.items) layers.push_back(layer.name);
  auto made = song_from_top_lines(document.preamble, layers);
  if (!made) return std::unexpected(std::move(made.error()));
  if (!*made) return upgraded;
  document.sections.songs.items.push_back({std::string(song_name), std::move((*made)->song), std::nullopt});
  // Only the imports stay at the top; the other lines now live in the song.
  document.preamble = std::move((*made)->top_lines);
  return true;
}

}  // namespace songloom::track::upgrade
