#pragma once

// The interface texts of the game in its six languages.
//
// Every text the interface shows in the current language is one entry of a `Texts` table, taken
// by its fixed position; nothing is looked up by key or loaded from files. The `Game` keeps a
// copy of the table of its language and replaces the whole copy when the language changes, so a
// frame never shows two languages at once. Texts that are the same in every language (language
// names, key names on the controls page, credit lines, place suffixes) are not in the table.

#include "rallox_logic/lang.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace rallox::game {

inline constexpr std::size_t text_count = 183;

// One language's texts by position. The views point into static storage, so a copy costs 183
// pointer-and-length pairs and no text bytes.
using Texts = std::array<std::string_view, text_count>;

// The table of a language; a byte beyond the six languages gives the English table.
const Texts& texts_of(rallox_logic::Language language);

// The six constant tables behind `texts_of`, one source file each (texts_de.cpp, texts_en.cpp, ...).
const Texts& german_texts();
const Texts& english_texts();
const Texts& french_texts();
const Texts& spanish_texts();
const Texts& chinese_texts();
const Texts& japanese_texts();

// Positions in the table, with their English wording. Groups that callers index by a number
// (course names, car names, rule texts, statistic names) are named by their first entry.
namespace text {

// Title and seats.
inline constexpr std::size_t title = 0;      // "RALLOX" in every language
inline constexpr std::size_t track = 1;      // "Track"
inline constexpr std::size_t player = 2;     // "Player"
inline constexpr std::size_t press_key = 3;  // "Press key"
inline constexpr std::size_t seat_keys = 4;  // "Arrows: Track   Q/E: Car   Space: Ready   ..."

// Setting labels and values.
inline constexpr std::size_t damage = 5;         // "Damage"
inline constexpr std::size_t off = 6;            // "Off", the value (no bots, no damage)
inline constexpr std::size_t respawn = 7;        // "Respawn"
inline constexpr std::size_t permanent = 8;      // "Permanent"
inline constexpr std::size_t ghost = 9;          // "Ghost"
inline constexpr std::size_t on = 10;            // "On", a toggle
inline constexpr std::size_t toggle_off = 11;    // "Off", a toggle
inline constexpr std::size_t laps = 12;          // "Laps"
inline constexpr std::size_t default_laps = 13;  // "Default"
inline constexpr std::size_t music = 14;         // "Music"
inline constexpr std::size_t effects = 15;       // "Effects"
inline constexpr std::size_t ambience = 16;      // "Ambience"
inline constexpr std::size_t language = 17;      // "Language"

// Pause entries.
inline constexpr std::size_t resume = 18;     // "Continue"
inline constexpr std::size_t restart = 19;    // "Restart"
inline constexpr std::size_t main_menu = 20;  // "Main Menu"

// Race texts.
inline constexpr std::size_t lap = 21;            // "Lap"
inline constexpr std::size_t total = 22;          // "Total"
inline constexpr std::size_t go = 23;             // "Go!"
inline constexpr std::size_t pause = 24;          // "Pause"
inline constexpr std::size_t finish = 25;         // "FINISH!"
inline constexpr std::size_t enter_to_menu = 26;  // "Enter → Menu"

// The twelve course names in `TrackVariant` order ("Normal" ... "Finale") and the six car names
// in `CarVariant` order ("Racer" ... "Truck").
inline constexpr std::size_t course_names = 27;
inline constexpr std::size_t course_name_count = 12;
inline constexpr std::size_t car_names = 39;
inline constexpr std::size_t car_name_count = 6;

// Input devices.
inline constexpr std::size_t wasd = 45;        // "WASD"
inline constexpr std::size_t arrow_keys = 46;  // "Arrow Keys"
inline constexpr std::size_t gamepad = 47;     // "Gamepad"

// Computer drivers and records.
inline constexpr std::size_t bots = 48;        // "Bots"
inline constexpr std::size_t difficulty = 49;  // "Difficulty"
inline constexpr std::size_t easy = 50;        // "Easy"
inline constexpr std::size_t medium = 51;      // "Medium"
inline constexpr std::size_t hard = 52;        // "Hard"
inline constexpr std::size_t bot = 53;         // "Bot"
inline constexpr std::size_t best = 54;        // "Best"
inline constexpr std::size_t new_record = 55;  // "New Record!"

// Direction and weather.
inline constexpr std::size_t direction = 56;         // "Direction"
inline constexpr std::size_t normal_direction = 57;  // "Normal", apart from the course name
inline constexpr std::size_t reversed = 58;          // "Reversed"
inline constexpr std::size_t weather = 59;           // "Weather"
inline constexpr std::size_t day = 60;               // "Day"
inline constexpr std::size_t night = 61;             // "Night"
inline constexpr std::size_t rain = 62;              // "Rain"

// Modes.
inline constexpr std::size_t mode = 63;         // "Mode"
inline constexpr std::size_t single_race = 64;  // "Single Race"
inline constexpr std::size_t cup = 65;          // "Cup"
inline constexpr std::size_t derby = 66;        // "Derby"

// Results and race texts.
inline constexpr std::size_t standings = 67;          // "Standings"
inline constexpr std::size_t cup_champion = 68;       // "Cup Champion"
inline constexpr std::size_t enter_to_continue = 69;  // "Enter → Continue"
inline constexpr std::size_t final_lap = 70;          // "Final Lap!"
inline constexpr std::size_t pit = 71;                // "Pit"
inline constexpr std::size_t pillars = 72;            // "Pillars"
inline constexpr std::size_t ring = 73;               // "Ring"
inline constexpr std::size_t cars_left = 74;          // "Left", cars still running in a derby
inline constexpr std::size_t winner = 75;             // "Winner!"

// Main menu.
inline constexpr std::size_t play = 76;      // "Play"
inline constexpr std::size_t online = 77;    // "Online"
inline constexpr std::size_t settings = 78;  // "Settings"
inline constexpr std::size_t controls = 79;  // "Controls"
inline constexpr std::size_t records = 80;   // "Records"
inline constexpr std::size_t credits = 81;   // "Credits"
inline constexpr std::size_t quit = 82;      // "Quit"
inline constexpr std::size_t back = 83;      // "Back"

// Confirmations.
inline constexpr std::size_t really_quit = 84;     // "Really quit?"
inline constexpr std::size_t cancel = 85;          // "Cancel"
inline constexpr std::size_t leave = 86;           // "Leave", the confirming button
inline constexpr std::size_t abandon_cup = 87;     // "Abandon the cup? Its progress is lost."
inline constexpr std::size_t leave_race = 88;      // "Leave the race?"
inline constexpr std::size_t reset_progress = 89;  // "Reset progress"
inline constexpr std::size_t reset_question = 90;  // "Delete records, stats, achievements and unlocks?"

// Course editor.
inline constexpr std::size_t track_editor = 91;     // "Track editor"
inline constexpr std::size_t new_course = 92;       // "New course", also the name of a new course
inline constexpr std::size_t ready_to_race = 93;    // "Ready to race"
inline constexpr std::size_t breaks_rule = 94;      // "Breaks a track rule:"
inline constexpr std::size_t no_segments = 95;      // "The course has no segments"
inline constexpr std::size_t turn_missing = 96;     // "Turn still missing:"
inline constexpr std::size_t saved = 97;            // "Saved"
inline constexpr std::size_t save_failed = 98;      // "Could not save"
inline constexpr std::size_t test_drive = 99;       // "Test drive"
inline constexpr std::size_t editor_keys = 100;     // "Up/Down segment · Left/Right shape · ..."
inline constexpr std::size_t editor_buttons = 101;  // "D-pad segment/shape · A add · ..."
// The course rule messages 0 to 6 ("the loop must turn exactly once" ...); rule 7 shares the
// text of rule 1.
inline constexpr std::size_t rule_texts = 102;
inline constexpr std::size_t rule_text_count = 7;

// Mode descriptions.
inline constexpr std::size_t single_race_about = 109;  // "One race on one track"
inline constexpr std::size_t cup_about = 110;          // "Four races, points decide"
inline constexpr std::size_t derby_about = 111;        // "Last car standing wins"
inline constexpr std::size_t time_trial = 112;         // "Time trial"
inline constexpr std::size_t time_trial_about = 113;   // "Alone against the clock and your ghost"

// Page titles and settings.
inline constexpr std::size_t choose_track = 114;      // "Choose a track"
inline constexpr std::size_t choose_arena = 115;      // "Choose an arena"
inline constexpr std::size_t players_and_cars = 116;  // "Players & cars"
inline constexpr std::size_t start_race = 117;        // "Start race"
inline constexpr std::size_t join_first = 118;        // "Join first"
inline constexpr std::size_t join_hint = 119;         // "Space / Enter / A: join"
inline constexpr std::size_t ready = 120;             // "Ready"
inline constexpr std::size_t fullscreen = 121;        // "Fullscreen"
inline constexpr std::size_t screen_shake = 122;      // "Screen shake"

// Online. The three field labels follow each other in field order (server, room, nickname).
inline constexpr std::size_t server = 123;             // "Server"
inline constexpr std::size_t room = 124;               // "Room"
inline constexpr std::size_t nickname = 125;           // "Nickname"
inline constexpr std::size_t connect = 126;            // "Connect"
inline constexpr std::size_t connecting = 127;         // "Connecting"
inline constexpr std::size_t connection_failed = 128;  // "Connection failed"
inline constexpr std::size_t no_answer = 129;          // "no answer from the server"
inline constexpr std::size_t next_race = 130;          // "Next race"
inline constexpr std::size_t best_lap = 131;           // "Best lap"

// Help lines.
inline constexpr std::size_t help_main = 132;        // "↑↓ Select   Enter Confirm   Esc Quit"
inline constexpr std::size_t help_select = 133;      // "↑↓ Select   Enter Confirm   Esc Back"
inline constexpr std::size_t help_change = 134;      // "↑↓ Select   ←→ Change   Esc Back"
inline constexpr std::size_t help_tracks = 135;      // "Arrows Choose   Enter Next   Esc Back"
inline constexpr std::size_t help_seats = 136;       // "Join: Space / Enter / A   Ready: ..."
inline constexpr std::size_t help_text_field = 137;  // "Type to edit   ↑↓ Row   Esc Back"
inline constexpr std::size_t help_scroll = 138;      // "↑↓ Scroll   Esc Back"

// Controls page.
inline constexpr std::size_t gas_brake = 139;   // "Gas / brake"
inline constexpr std::size_t steer = 140;       // "Steer"
inline constexpr std::size_t strafe = 141;      // "Strafe (2×: dash)"
inline constexpr std::size_t fire = 142;        // "Fire (with weapons on)"
inline constexpr std::size_t choose_car = 143;  // "Choose car"
inline constexpr std::size_t join_ready = 144;  // "Join / ready"
inline constexpr std::size_t leave_seat = 145;  // "Leave"
inline constexpr std::size_t menus = 146;       // "Menus"
inline constexpr std::size_t everywhere = 147;  // "Everywhere"

// Credits.
inline constexpr std::size_t tagline = 148;    // "Top-down racing for up to four players"
inline constexpr std::size_t made_with = 149;  // "Made with"
inline constexpr std::size_t fonts = 150;      // "Fonts"
inline constexpr std::size_t thanks = 151;     // "Thanks for playing!"

// Online lobby.
inline constexpr std::size_t online_lobby = 152;        // "Online lobby"
inline constexpr std::size_t lobby_host_keys = 153;     // "Q/E: Car   ←→: Track   ↑↓: Bots   ..."
inline constexpr std::size_t lobby_guest_keys = 154;    // "Q/E: Car   Space: Ready   Esc: Leave"
inline constexpr std::size_t host = 155;                // "Host"
inline constexpr std::size_t host_only = 156;           // "Only the host can change this"
inline constexpr std::size_t lobby_results_keys = 157;  // "Enter: Back to lobby   Esc: Leave"
inline constexpr std::size_t name = 158;                // "Name"
inline constexpr std::size_t time = 159;                // "Time"
inline constexpr std::size_t disconnected = 160;        // "Disconnected"

// Statistics and unlocks. The six statistic names follow in `Stat` order ("Races" ... "Wrecks").
inline constexpr std::size_t statistics = 161;         // "Statistics"
inline constexpr std::size_t achievements = 162;       // "Achievements"
inline constexpr std::size_t locked = 163;             // "Locked"
inline constexpr std::size_t unlock_everything = 164;  // "Unlock everything"
inline constexpr std::size_t unlocked = 165;           // "Unlocked"
inline constexpr std::size_t stat_names = 166;
inline constexpr std::size_t stat_name_count = 6;

// Leaderboard.
inline constexpr std::size_t leaderboard = 172;       // "Leaderboard"
inline constexpr std::size_t car = 173;               // "Car"
inline constexpr std::size_t race_time = 174;         // "Race time"
inline constexpr std::size_t no_times = 175;          // "No times yet"
inline constexpr std::size_t loading = 176;           // "Loading …"
inline constexpr std::size_t times_unverified = 177;  // "The server does not verify these times."
inline constexpr std::size_t race_time_place = 178;   // "Leaderboard race time: place", a number follows
inline constexpr std::size_t lap_time_place = 179;    // "Leaderboard lap: place", a number follows

// Race results and weapons.
inline constexpr std::size_t start = 180;           // "start", as in "3 (2 start)"
inline constexpr std::size_t did_not_finish = 181;  // "DNF"
inline constexpr std::size_t weapons = 182;         // "Weapons"

}  // namespace text

}  // namespace rallox::game
