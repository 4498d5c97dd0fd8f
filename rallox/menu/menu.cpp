// The menu's pages and entries, the row each entry shows, navigation and the page layout.
// What confirming, adjusting and Back do is in actions.cpp.

#include "menu/menu.hpp"

#include "menu/pages.hpp"
#include "menu/requirement_text.hpp"
#include "menu/settings.hpp"

#include "basis/saturate.hpp"
#include "rallox_logic/car.hpp"
#include "rallox_profile/settings.hpp"
#include "rallox_profile/unlocks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace rallox::game::menu {

namespace {

using rallox_profile::ModeKind;
using ui::Row;
using ui::RowStyle;
using ui::leaderboard::static_row;

// ---- the fixed pages ----

constexpr std::array<Entry, 10> main_entries{
    Entry::Page{Page::Play},       Entry::Editor{},
    Entry::Page{Page::Online},     Entry::Page{Page::Settings},
    Entry::Page{Page::Controls},   Entry::Page{Page::Records},
    Entry::Page{Page::Statistics}, Entry::Page{Page::Achievements},
    Entry::Page{Page::Credits},    Entry::Quit{},
};

// This order is the one on the page and differs from the order of the modes in mode_texts, so a
// mode's value is not its position here; initial_selection searches for it instead.
constexpr std::array<Entry, 5> play_entries{
    Entry::Mode{ModeKind::SingleRace},
    Entry::Mode{ModeKind::TimeTrial},
    Entry::Mode{ModeKind::Cup},
    Entry::Mode{ModeKind::Derby},
    Entry::Back{},
};

constexpr std::array<Entry, 6> online_entries{
    Entry::Field{FieldId::Server},   Entry::Field{FieldId::Room},
    Entry::Field{FieldId::Nickname}, Entry::Connect{},
    Entry::Page{Page::Leaderboard},  Entry::Back{},
};

// Back comes first on the question pages, and initial_selection gives 0 for them, so the position
// it proposes is the harmless answer.
constexpr std::array<Entry, 2> quit_entries{Entry::Back{}, Entry::Quit{}};
constexpr std::array<Entry, 2> leave_entries{Entry::Back{}, Entry::Leave{}};
constexpr std::array<Entry, 2> reset_entries{Entry::Back{}, Entry::ResetProgress{}};

// There is no Back entry here; Resume stands first, where initial_selection points.
constexpr std::array<Entry, 5> pause_entries{
    Entry::Resume{}, Entry::Restart{}, Entry::Page{Page::Settings}, Entry::Page{Page::Controls}, Entry::LeaveRace{},
};

// Settings for the program as a whole. settings_page_entries adds the remaining entries after
// them.
constexpr std::array<SettingId, 7> general_settings{
    SettingId::MusicVolume, SettingId::EffectsVolume, SettingId::AmbientVolume, SettingId::Language,
    SettingId::Fullscreen,  SettingId::ScreenShake,   SettingId::UnlockAll,
};

// ---- race settings by mode ----

constexpr std::array<SettingId, 8> race_and_cup_settings{
    SettingId::Bots,   SettingId::Difficulty, SettingId::Direction, SettingId::Weather,
    SettingId::Damage, SettingId::Ghost,      SettingId::Weapons,   SettingId::Laps,
};
// Compared with the full list, a derby has no direction, damage, ghost or laps.
constexpr std::array<SettingId, 4> derby_settings{SettingId::Bots, SettingId::Difficulty, SettingId::Weather,
                                                  SettingId::Weapons};
// A time trial leaves out bots, difficulty, ghost and weapons.
constexpr std::array<SettingId, 4> time_trial_settings{SettingId::Direction, SettingId::Weather, SettingId::Damage,
                                                       SettingId::Laps};

// ---- texts ----

// The name of each page as a menu entry shows it.
constexpr std::array<std::size_t, ui::page_count> page_names{
    text::title,          text::play,     text::choose_track, text::players_and_cars, text::online,
    text::leaderboard,    text::settings, text::controls,     text::records,          text::statistics,
    text::achievements,   text::credits,  text::really_quit,  text::abandon_cup,      text::leave_race,
    text::reset_progress, text::pause,    text::finish,
};

// Both fields are positions in the text table, not strings, so the words are looked up when a row
// is built and follow the texts of the view.
struct ModeTexts {
  std::size_t name;
  std::size_t about;
};
// By mode: single race, cup, derby, time trial.
constexpr std::array<ModeTexts, 4> mode_texts{{
    {text::single_race, text::single_race_about},
    {text::cup, text::cup_about},
    {text::derby, text::derby_about},
    {text::time_trial, text::time_trial_about},
}};

// Indexed by the value of SettingId, so a new setting needs its label at the same position. A
// label missing at the end would compile and leave a 0, the first text of the table.
constexpr std::array<std::size_t, setting_count> setting_labels{
    text::bots,     text::difficulty, text::direction,  text::weather,      text::damage,
    text::ghost,    text::weapons,    text::laps,       text::music,        text::effects,
    text::ambience, text::language,   text::fullscreen, text::screen_shake, text::unlock_everything,
};

// This table and the two after it are indexed by the value of their enum and have to keep its
// order.
constexpr std::array<std::size_t, 3> difficulty_names{text::easy, text::medium, text::hard};
constexpr std::array<std::size_t, 3> weather_names{text::day, text::night, text::rain};
constexpr std::array<std::size_t, 3> damage_names{text::off, text::respawn, text::permanent};

// In the order of BoardField: course, car, direction, time kind.
constexpr std::array<std::size_t, 4> board_labels{text::track, text::car, text::direction, text::time};

// A derby changes page names and the number of tracks, so both ask here and stay in step.
bool is_derby(const View& view) { return view.options.mode == ModeKind::Derby; }

// The text of the enum value's position in a table of names; out of range gives the first.
template <std::size_t N, class Enum>
std::string_view name_of(const View& view, const std::array<std::size_t, N>& names, Enum value) {
  const std::size_t i = static_cast<std::size_t>(value);
  return view.texts[names[i < N ? i : 0]];
}

std::string_view on_off(const View& view, bool on) { return view.texts[on ? text::on : text::toggle_off]; }

// "70%" for 0.7: the nearest whole percent, halves away from zero.
std::string percent(float level) {
  // 0.125 gives 12.5 and so "13%".
  return fmt::format("{}%", basis::saturating_cast<std::int64_t>(std::round(100.0f * level)));
}

Row action(std::string_view label) { return static_row(label, "", RowStyle::Action{}); }

// The clamp applies to the bar alone; the text in value is shown as the caller made it.
Row slider(std::string_view label, std::string_view value, float fraction) {
  return static_row(label, value, RowStyle::Slider{ui::settings::clamp_unit(fraction)});
}

// The word and the style come from the same flag, so they can't disagree.
Row toggle(std::string_view label, const View& view, bool on) {
  return static_row(label, on_off(view, on), RowStyle::Toggle{on});
}

Row choice(std::string_view label, std::string_view value) { return static_row(label, value, RowStyle::Choice{}); }

// Reads each value from the place that holds it: race options from view.options, volumes from
// view.volumes and the others from the stored settings or view.language. The id indexes the label
// table without a check, so it has to be one of the setting_count settings.
Row setting_row(const View& view, SettingId id) {
  const std::string_view label = view.texts[setting_labels[static_cast<std::size_t>(id)]];
  const rallox_profile::Settings& stored = view.profile.settings;
  switch (id) {
    case SettingId::Bots: {
      // No bots is shown as the word for off instead of the number 0.
      const std::string count =
          view.options.bots == 0 ? std::string(view.texts[text::off]) : std::to_string(view.options.bots);
      // The bar shows the count as a share of the largest one, so it is full at bots_range.max.
      return slider(label, count, static_cast<float>(view.options.bots) / ui::settings::bots_range.max);
    }
    case SettingId::Difficulty:
      return choice(label, name_of(view, difficulty_names, view.options.difficulty));
    case SettingId::Direction:
      return choice(label, view.texts[view.options.reversed ? text::reversed : text::normal_direction]);
    case SettingId::Weather:
      return choice(label, name_of(view, weather_names, view.options.weather));
    case SettingId::Damage:
      return choice(label, name_of(view, damage_names, view.options.damage));
    case SettingId::Ghost:
      return toggle(label, view, view.options.ghost_option);
    case SettingId::Weapons:
      return toggle(label, view, view.options.weapons);
    case SettingId::Laps:
      // laps is optional; while it holds no value the row shows the text for the default instead
      // of a number.
      return choice(
          label, view.options.laps ? std::to_string(*view.options.laps) : std::string(view.texts[text::default_laps]));
    case SettingId::MusicVolume:
      return slider(label, percent(view.volumes.music), view.volumes.music);
    case SettingId::EffectsVolume:
      return slider(label, percent(view.volumes.effects), view.volumes.effects);
    case SettingId::AmbientVolume:
      return slider(label, percent(view.volumes.ambient), view.volumes.ambient);
    // The row names the language in view.language, not the automatic choice: language 0 takes
    // label 1. The smaller of the two positions keeps the index inside the label table.
    case SettingId::Language: {
      // The labels start with the automatic choice; the languages follow in their order.
      const std::size_t own_name = std::min<std::size_t>(static_cast<std::size_t>(view.language) + 1,
                                                         rallox_profile::language_labels.size() - 1);
      return choice(label, rallox_profile::language_labels[own_name]);
    }
    case SettingId::Fullscreen:
      return toggle(label, view, stored.fullscreen);
    case SettingId::ScreenShake:
      return slider(label, percent(stored.screen_shake), stored.screen_shake);
    case SettingId::UnlockAll:
      return toggle(label, view, stored.unlock_all);
  }
  // Reached for an id without a case above; the row then shows the label alone.
  return action(label);
}

// Built-in courses come first and the custom ones follow, so index builtin_course_count + 2 is
// custom course 2. track_count and track_entries rely on the same numbering.
Row track_row(const View& view, std::size_t index) {
  if (index >= builtin_course_count) {
    const std::size_t custom = index - builtin_course_count;
    const std::string_view name =
        custom < view.courses.custom.size() ? std::string_view(view.courses.custom[custom].plan.name) : "";
    // A custom index past the end of the list gives a card with an empty name instead of reading
    // beyond it.
    return static_row(name, "", RowStyle::TrackCard{});
  }
  // The value column of an open course stays empty, and for a locked one it says what is required,
  // worded with the player's statistics.
  const bool unlocked = ui::settings::is_open(view.profile.unlocks().tracks, index);
  const std::string requirement =
      unlocked ? std::string()
               : requirement_text(view.texts, rallox_profile::course_requirements[index], view.profile.stats);
  // The names of the built-in courses have to stand one after another in the text table, in course
  // order, as the index is added to the first.
  return static_row(view.texts[text::course_names + index], requirement, RowStyle::TrackCard{});
}

Row board_row(const View& view, BoardField field) {
  const rallox_protocol::LeaderboardKey& filter = view.menu.leaderboard_filter;
  // The remainder keeps the index inside the four labels for a field value outside the enum.
  const std::string_view label = view.texts[board_labels[static_cast<std::size_t>(field) % board_labels.size()]];
  switch (field) {
    // The track and the car are plain numbers in the filter, so they are checked against the
    // number of names before they select a text; a number without a name shows as "?".
    case BoardField::Course:
      return choice(label,
                    filter.track < text::course_name_count ? view.texts[text::course_names + filter.track] : "?");
    case BoardField::Car:
      return choice(label, filter.car < text::car_name_count ? view.texts[text::car_names + filter.car] : "?");
    case BoardField::Direction:
      return choice(label, view.texts[filter.reversed ? text::reversed : text::normal_direction]);
    case BoardField::TimeKind:
      return choice(label,
                    view.texts[filter.kind == rallox_protocol::TimeKind::BestLap ? text::best_lap : text::race_time]);
  }
  return choice(label, "?");
}

// Relies on the question pages standing together in the Page enum. A page inserted between the two
// ends would count as a question, and its Back entry would read as cancel.
bool confirmation_page(Page page) { return page >= Page::QuitConfirm && page <= Page::ResetConfirm; }

// Copies the fixed entries, so the fixed pages return the same kind of list as the pages built
// from the view.
template <std::size_t N>
std::vector<Entry> list_of(const std::array<Entry, N>& fixed) {
  return {fixed.begin(), fixed.end()};
}

std::vector<Entry> settings_entries(std::span<const SettingId> ids) {
  std::vector<Entry> entries;
  for (const SettingId id : ids) entries.push_back(Entry::Setting{id});
  return entries;
}

// Static rows, then the page's Back entry.
std::vector<Entry> with_back(std::vector<Entry> entries, std::vector<Row> rows) {
  // The rows were taken by value, so their strings can be moved into the entries instead of
  // copied.
  for (Row& row : rows) entries.push_back(Entry::Row{std::move(row)});
  entries.push_back(Entry::Back{});
  return entries;
}

// Entry i is track i, which lets initial_selection use the selected track as a position directly.
// For that reason nothing may be put in front of the tracks. The page has no Back entry.
std::vector<Entry> track_entries(const View& view) {
  std::vector<Entry> entries;
  const std::size_t count = track_count(view);
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) entries.push_back(Entry::Track{i});
  return entries;
}

// The number of settings depends on the mode: a single race gives 8 + 2 entries, a derby 4 + 2.
// The start entry therefore moves, and initial_selection looks it up.
std::vector<Entry> players_entries(const View& view) {
  std::vector<Entry> entries = settings_entries(race_settings(view.options.mode));
  entries.push_back(Entry::StartRace{});
  entries.push_back(Entry::Back{});
  return entries;
}

// In the menu this makes 7 + 1 + 1 entries and elsewhere 8, so the position of Back depends on the
// place.
std::vector<Entry> settings_page_entries(const View& view) {
  std::vector<Entry> entries = settings_entries(general_settings);
  // Progress can only be reset from the main menu, never in the middle of a race.
  if (view.place == Place::Menu) entries.push_back(Entry::Page{Page::ResetConfirm});
  entries.push_back(Entry::Back{});
  return entries;
}

std::vector<Entry> results_entries(const View& view) {
  // Without a cup the race can be run again; within one, Restart is not offered.
  if (!view.race.cup) return {Entry::Restart{}, Entry::LeaveRace{}};
  // round counts from 0: with four tracks, round 2 still offers the next race because 3 < 4, and
  // round 3 leaves just the way out.
  if (view.race.cup->round + 1 < view.race.cup->tracks.size()) return {Entry::NextRace{}, Entry::LeaveRace{}};
  return {Entry::LeaveRace{}};
}

std::vector<Entry> board_entries() {
  return {Entry::Board{BoardField::Course}, Entry::Board{BoardField::Car}, Entry::Board{BoardField::Direction},
          Entry::Board{BoardField::TimeKind}};
}

// Compares whole entries, so the wanted one has to carry the same mode as the one in the list. An
// entry that is not there gives no value, and the caller decides what to fall back on.
std::optional<std::size_t> index_of(const std::vector<Entry>& entries, const Entry& wanted) {
  const auto found = std::find(entries.begin(), entries.end(), wanted);
  if (found == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries.begin());
}

}  // namespace

std::string_view page_name(const View& view, Page page) {
  // In a derby the track page speaks of an arena and the results page of a winner, so these two
  // cases come before the table.
  if (page == Page::Tracks && is_derby(view)) return view.texts[text::choose_arena];
  if (page == Page::Results && is_derby(view)) return view.texts[text::winner];
  const std::size_t i = static_cast<std::size_t>(page);
  // A page id beyond the table is named by the title text.
  return view.texts[i < page_names.size() ? page_names[i] : text::title];
}

std::string_view page_title(const View& view, Page page) {
  // The reset question is named by what it does and titled by what it asks.
  if (page == Page::ResetConfirm) return view.texts[text::reset_question];
  return page_name(view, page);
}

// The span points into constant arrays that live as long as the program, so callers may keep it.
std::span<const SettingId> race_settings(ModeKind mode) {
  switch (mode) {
    case ModeKind::Derby:
      return derby_settings;
    case ModeKind::TimeTrial:
      return time_trial_settings;
    case ModeKind::SingleRace:
    case ModeKind::Cup:
      // Single races and cups share the full list, which also serves a mode value outside the
      // enum.
      break;
  }
  return race_and_cup_settings;
}

// Custom courses are not offered in a derby. They are numbered last, so leaving them out does not
// move the built-in ones.
std::size_t track_count(const View& view) {
  return builtin_course_count + (is_derby(view) ? 0 : view.courses.custom.size());
}

// Builds the list anew from the view on each call. The menu's selection is a position in this
// list, so a change of mode, place or race state can make the same number mean another entry;
// selected_entry copes with a position that no longer exists.
std::vector<Entry> entries_of(const View& view, Page page) {
  switch (page) {
    case Page::Main:
      return list_of(main_entries);
    case Page::Play:
      return list_of(play_entries);
    case Page::Tracks:
      return track_entries(view);
    case Page::Players:
      return players_entries(view);
    case Page::Online:
      return list_of(online_entries);
    case Page::Leaderboard:
      // The four filter entries come first, so they keep positions 0 to 3 however many result rows
      // follow.
      return with_back(board_entries(),
                       ui::pages::leaderboard_rows(view.texts, view.menu.leaderboard, view.menu.leaderboard_filter));
    case Page::Settings:
      return settings_page_entries(view);
    case Page::Controls:
      return with_back({}, ui::pages::controls_rows(view.texts));
    case Page::Records:
      return with_back({}, ui::pages::records_rows(view.texts, view.profile.records));
    case Page::Statistics:
      return with_back({}, ui::pages::statistics_rows(view.texts, view.profile));
    case Page::Achievements:
      return with_back({}, ui::pages::achievement_entries(view.texts, view.language, view.profile));
    case Page::Credits:
      return with_back({}, ui::pages::credits_rows(view.texts));
    case Page::QuitConfirm:
      return list_of(quit_entries);
    // Abandoning a cup and leaving a race offer the same two answers; the pages differ in their
    // name.
    case Page::AbandonCupConfirm:
    case Page::LeaveRaceConfirm:
      return list_of(leave_entries);
    case Page::ResetConfirm:
      return list_of(reset_entries);
    case Page::Pause:
      return list_of(pause_entries);
    case Page::Results:
      return results_entries(view);
  }
  // A page id outside the enum has no entries, and its layout then shows no rows.
  return {};
}

// Turns an entry into what is shown for it, choosing by the kind it holds. The texts are read from
// the view at this moment, so a row has to be built again after the view changes.
Row row(const View& view, const Entry& entry) {
  const Texts& texts = view.texts;
  return std::visit(
      [&](const auto& kind) -> Row {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Entry::Page>) {
          return action(page_name(view, kind.page));
        } else if constexpr (std::is_same_v<Kind, Entry::Mode>) {
          // The remainder keeps the index inside the four modes.
          const ModeTexts& mode = mode_texts[static_cast<std::size_t>(kind.mode) % mode_texts.size()];
          return static_row(texts[mode.name], texts[mode.about], RowStyle::Action{});
        } else if constexpr (std::is_same_v<Kind, Entry::Track>) {
          return track_row(view, kind.index);
        } else if constexpr (std::is_same_v<Kind, Entry::Setting>) {
          return setting_row(view, kind.id);
        } else if constexpr (std::is_same_v<Kind, Entry::Board>) {
          return board_row(view, kind.field);
        } else if constexpr (std::is_same_v<Kind, Entry::Field>) {
          // The field labels have to stand together in the text table from text::server on, in the
          // order of FieldId; the remainder is taken before the addition, so the index stays
          // within them.
          return static_row(texts[text::server + static_cast<std::size_t>(kind.field) % field_count],
                            view.menu.field(kind.field).text(), RowStyle::TextField{});
        } else if constexpr (std::is_same_v<Kind, Entry::Connect>) {
          // The label tells that an attempt is running, while the entry itself stays the same, so
          // positions on the page don't shift.
          return action(texts[view.online.connect_status.is_connecting() ? text::connecting : text::connect]);
        } else if constexpr (std::is_same_v<Kind, Entry::Editor>) {
          return action(texts[text::track_editor]);
        } else if constexpr (std::is_same_v<Kind, Entry::StartRace>) {
          // With no seat joined the entry asks for a player to join first instead of offering the
          // start.
          return action(texts[view.lobby.slots.empty() ? text::join_first : text::start_race]);
        } else if constexpr (std::is_same_v<Kind, Entry::Back>) {
          // The wording depends on the page on top of the menu, not on the entry, so rows are to
          // be built for the page that is open.
          return action(texts[confirmation_page(view.menu.stack.page) ? text::cancel : text::back]);
        } else if constexpr (std::is_same_v<Kind, Entry::Quit>) {
          return action(texts[text::quit]);
        } else if constexpr (std::is_same_v<Kind, Entry::Resume>) {
          return action(texts[text::resume]);
        } else if constexpr (std::is_same_v<Kind, Entry::Restart>) {
          return action(texts[text::restart]);
        } else if constexpr (std::is_same_v<Kind, Entry::LeaveRace>) {
          // A test drive is left for the editor it came from, so the entry names that.
          return action(texts[view.race.test_drive ? text::track_editor : text::main_menu]);
        } else if constexpr (std::is_same_v<Kind, Entry::NextRace>) {
          return action(texts[text::next_race]);
        } else if constexpr (std::is_same_v<Kind, Entry::Leave>) {
          return action(texts[text::leave]);
        } else if constexpr (std::is_same_v<Kind, Entry::ResetProgress>) {
          return action(texts[text::reset_progress]);
        } else {
          // An entry kind added without a branch above ends up here and stops the build, instead
          // of being shown wrongly.
          static_assert(std::is_same_v<Kind, Entry::Row>);
          // The entry already carries its finished row, which is returned as a copy.
          return kind.row;
        }
      },
      entry.value);
}

ui::layout::PageLayout page_layout(const View& view) {
  // The whole list is built just to be counted; a caller that has the entries at hand can pass
  // their number to the other overload.
  return page_layout(view, entries_of(view, view.menu.stack.page).size());
}

ui::layout::PageLayout page_layout(const View& view, std::size_t entry_count) {
  const ui::stack::Stack& stack = view.menu.stack;
  // The results page makes room for one line per racer, four of them taking 196 units; without a
  // race the number is 0.
  const std::size_t racers = view.race.state ? view.race.state->players.size() : 0;
  // What the page is scrolled for comes from scrolled_for and not from the selection field itself,
  // so code that needs the visible window should take it from this layout.
  return ui::layout::layout(ui::layout::layout_kind(stack.page), racers, entry_count, stack.scrolled_for());
}

std::optional<Entry> selected_entry(const View& view) {
  std::vector<Entry> entries = entries_of(view, view.menu.stack.page);
  const std::size_t selection = view.menu.stack.selection;
  // The list may have become shorter than the selection, for example when the mode changed, and
  // then there is no selected entry.
  if (selection >= entries.size()) return std::nullopt;
  // The list is local, so the entry can be moved out of it.
  return std::move(entries[selection]);
}

// Gives the position to start from on a page. Play, Players and Online search for an entry, as its
// position is not fixed or not meant to be relied on; the tracks take the chosen one as it stands.
std::size_t initial_selection(const View& view, Page page) {
  const std::vector<Entry> entries = entries_of(view, page);
  std::optional<std::size_t> found;
  switch (page) {
    case Page::Play:
      found = index_of(entries, Entry::Mode{view.options.mode});
      break;
    case Page::Tracks:
      return view.options.selected_track;
    case Page::Players:
      found = index_of(entries, Entry::StartRace{});
      break;
    case Page::Online:
      found = index_of(entries, Entry::Connect{});
      break;
    default:
      break;
  }
  // Pages without a preferred entry, and a search that finds nothing, start at the first entry.
  return found.value_or(0);
}

}  // namespace rallox::game::menu
