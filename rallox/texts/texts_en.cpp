// The English texts, the wording that every other table follows entry by entry.

#include "texts/texts.hpp"

#include <array>
#include <string_view>

namespace rallox::game {

namespace {

// std::to_array makes a table with a missing or an extra entry fail to compile.
constexpr Texts english_table = std::to_array<std::string_view>({
    "RALLOX",     // 0
    "Track",      // 1
    "Player",     // 2
    "Press key",  // 3
    // 4
    "Arrows: Track   Q/E: Car   Space: Ready   Tab: Back   "
    "1-6/⇧1-6: Options   Enter: Start",
    "Damage",                                            // 5
    "Off",                                               // 6
    "Respawn",                                           // 7
    "Permanent",                                         // 8
    "Ghost",                                             // 9
    "On",                                                // 10
    "Off",                                               // 11
    "Laps",                                              // 12
    "Default",                                           // 13
    "Music",                                             // 14
    "Effects",                                           // 15
    "Ambience",                                          // 16
    "Language",                                          // 17
    "Continue",                                          // 18
    "Restart",                                           // 19
    "Main Menu",                                         // 20
    "Lap",                                               // 21
    "Total",                                             // 22
    "Go!",                                               // 23
    "Pause",                                             // 24
    "FINISH!",                                           // 25
    "Enter → Menu",                                      // 26
    "Normal",                                            // 27
    "Water",                                             // 28
    "Ice",                                               // 29
    "Mud",                                               // 30
    "Turbo",                                             // 31
    "Speed",                                             // 32
    "Lava",                                              // 33
    "Fork",                                              // 34
    "Zigzag",                                            // 35
    "Drag Strip",                                        // 36
    "Marathon",                                          // 37
    "Finale",                                            // 38
    "Racer",                                             // 39
    "Buggy",                                             // 40
    "Drifter",                                           // 41
    "Tank",                                              // 42
    "Glass",                                             // 43
    "Truck",                                             // 44
    "WASD",                                              // 45
    "Arrow Keys",                                        // 46
    "Gamepad",                                           // 47
    "Bots",                                              // 48
    "Difficulty",                                        // 49
    "Easy",                                              // 50
    "Medium",                                            // 51
    "Hard",                                              // 52
    "Bot",                                               // 53
    "Best",                                              // 54
    "New Record!",                                       // 55
    "Direction",                                         // 56
    "Normal",                                            // 57
    "Reversed",                                          // 58
    "Weather",                                           // 59
    "Day",                                               // 60
    "Night",                                             // 61
    "Rain",                                              // 62
    "Mode",                                              // 63
    "Single Race",                                       // 64
    "Cup",                                               // 65
    "Derby",                                             // 66
    "Standings",                                         // 67
    "Cup Champion",                                      // 68
    "Enter → Continue",                                  // 69
    "Final Lap!",                                        // 70
    "Pit",                                               // 71
    "Pillars",                                           // 72
    "Ring",                                              // 73
    "Left",                                              // 74
    "Winner!",                                           // 75
    "Play",                                              // 76
    "Online",                                            // 77
    "Settings",                                          // 78
    "Controls",                                          // 79
    "Records",                                           // 80
    "Credits",                                           // 81
    "Quit",                                              // 82
    "Back",                                              // 83
    "Really quit?",                                      // 84
    "Cancel",                                            // 85
    "Leave",                                             // 86
    "Abandon the cup? Its progress is lost.",            // 87
    "Leave the race?",                                   // 88
    "Reset progress",                                    // 89
    "Delete records, stats, achievements and unlocks?",  // 90
    "Track editor",                                      // 91
    "New course",                                        // 92
    "Ready to race",                                     // 93
    "Breaks a track rule:",                              // 94
    "The course has no segments",                        // 95
    "Turn still missing:",                               // 96
    "Saved",                                             // 97
    "Could not save",                                    // 98
    "Test drive",                                        // 99
    // 100
    "Up/Down segment · Left/Right shape · Enter add · Del remove · "
    "F flip · W width · G ground · I item · T test drive · S save · "
    "Esc back",
    // 101
    "D-pad segment/shape · A add · X item · Y ground · LB/RB width · "
    "Start test drive · B back",
    "the loop must turn exactly once",            // 102
    "the racing line hits an obstacle or grass",  // 103
    "a boost pad is blocked",                     // 104
    "speed floor on a bend",                      // 105
    "lava or mud is not a puddle",                // 106
    "a shortcut is not worth taking",             // 107
    "an obstacle blocks the whole road",          // 108
    "One race on one track",                      // 109
    "Four races, points decide",                  // 110
    "Last car standing wins",                     // 111
    "Time trial",                                 // 112
    "Alone against the clock and your ghost",     // 113
    "Choose a track",                             // 114
    "Choose an arena",                            // 115
    "Players & cars",                             // 116
    "Start race",                                 // 117
    "Join first",                                 // 118
    "Space / Enter / A: join",                    // 119
    "Ready",                                      // 120
    "Fullscreen",                                 // 121
    "Screen shake",                               // 122
    "Server",                                     // 123
    "Room",                                       // 124
    "Nickname",                                   // 125
    "Connect",                                    // 126
    "Connecting",                                 // 127
    "Connection failed",                          // 128
    "no answer from the server",                  // 129
    "Next race",                                  // 130
    "Best lap",                                   // 131
    "↑↓ Select   Enter Confirm   Esc Quit",       // 132
    "↑↓ Select   Enter Confirm   Esc Back",       // 133
    "↑↓ Select   ←→ Change   Esc Back",           // 134
    "Arrows Choose   Enter Next   Esc Back",      // 135
    // 136
    "Join: Space / Enter / A   Ready: press again   "
    "Leave: Tab / Backspace / B",
    "Type to edit   ↑↓ Row   Esc Back",        // 137
    "↑↓ Scroll   Esc Back",                    // 138
    "Gas / brake",                             // 139
    "Steer",                                   // 140
    "Strafe (2×: dash)",                       // 141
    "Fire (with weapons on)",                  // 142
    "Choose car",                              // 143
    "Join / ready",                            // 144
    "Leave",                                   // 145
    "Menus",                                   // 146
    "Everywhere",                              // 147
    "Top-down racing for up to four players",  // 148
    "Made with",                               // 149
    "Fonts",                                   // 150
    "Thanks for playing!",                     // 151
    "Online lobby",                            // 152
    // 153
    "Q/E: Car   ←→: Track   ↑↓: Bots   Tab: Difficulty   F: Weapons   "
    "Space: Ready   Enter: Start   Esc: Leave",
    "Q/E: Car   Space: Ready   Esc: Leave",     // 154
    "Host",                                     // 155
    "Only the host can change this",            // 156
    "Enter: Back to lobby   Esc: Leave",        // 157
    "Name",                                     // 158
    "Time",                                     // 159
    "Disconnected",                             // 160
    "Statistics",                               // 161
    "Achievements",                             // 162
    "Locked",                                   // 163
    "Unlock everything",                        // 164
    "Unlocked",                                 // 165
    "Races",                                    // 166
    "Wins",                                     // 167
    "Cup wins",                                 // 168
    "Derby wins",                               // 169
    "Distance driven",                          // 170
    "Wrecks",                                   // 171
    "Leaderboard",                              // 172
    "Car",                                      // 173
    "Race time",                                // 174
    "No times yet",                             // 175
    "Loading …",                                // 176
    "The server does not verify these times.",  // 177
    "Leaderboard race time: place",             // 178
    "Leaderboard lap: place",                   // 179
    "start",                                    // 180
    "DNF",                                      // 181
    "Weapons",                                  // 182
});

}  // namespace

// Hands out the table by reference without copying; the table is constexpr at namespace scope and
// its views point at string literals, so the reference stays valid for the whole run and can be
// used even during static initialization. An entry is known only by its position, 0 to 182, and
// the compile-time size check does not notice two swapped entries. Equal wording must not be
// merged: "Leave" stands at both 86 and 145 because the Spanish table needs "Abandonar" at one and
// "Salir" at the other. Inserting an entry midway shifts every later one, so each table must
// change at the same position.
const Texts& english_texts() { return english_table; }

}  // namespace rallox::game
