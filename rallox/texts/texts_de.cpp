// The German texts. Key names stay as printed on the keys (Space, Tab, Enter, Esc); the
// course editor's key help names the arrow keys and Delete in German ("Auf/Ab", "Entf").

#include "texts/texts.hpp"

#include <array>
#include <string_view>

namespace rallox::game {

namespace {

// std::to_array makes a table with a missing or an extra entry fail to compile.
constexpr Texts german_table = std::to_array<std::string_view>({
    "RALLOX",         // 0 RALLOX
    "Strecke",        // 1 Track
    "Spieler",        // 2 Player
    "Taste drücken",  // 3 Press key
    // 4
    "Pfeile: Strecke   Q/E: Auto   Space: Bereit   Tab: Zurück   "
    "1-6/⇧1-6: Optionen   Enter: Start",
    "Schaden",                                                     // 5 Damage
    "Aus",                                                         // 6 Off
    "Respawn",                                                     // 7 Respawn
    "Dauerhaft",                                                   // 8 Permanent
    "Geist",                                                       // 9 Ghost
    "An",                                                          // 10 On
    "Aus",                                                         // 11 Off
    "Runden",                                                      // 12 Laps
    "Standard",                                                    // 13 Default
    "Musik",                                                       // 14 Music
    "Effekte",                                                     // 15 Effects
    "Ambiente",                                                    // 16 Ambience
    "Sprache",                                                     // 17 Language
    "Weiter",                                                      // 18 Continue
    "Neustart",                                                    // 19 Restart
    "Hauptmenü",                                                   // 20 Main Menu
    "Runde",                                                       // 21 Lap
    "Gesamt",                                                      // 22 Total
    "Los!",                                                        // 23 Go!
    "Pause",                                                       // 24 Pause
    "ZIEL!",                                                       // 25 FINISH!
    "Enter → Menü",                                                // 26 Enter → Menu
    "Normal",                                                      // 27 Normal
    "Wasser",                                                      // 28 Water
    "Eis",                                                         // 29 Ice
    "Schlamm",                                                     // 30 Mud
    "Turbo",                                                       // 31 Turbo
    "Tempo",                                                       // 32 Speed
    "Lava",                                                        // 33 Lava
    "Gabelung",                                                    // 34 Fork
    "Zickzack",                                                    // 35 Zigzag
    "Rennstrecke",                                                 // 36 Drag Strip
    "Marathon",                                                    // 37 Marathon
    "Finale",                                                      // 38 Finale
    "Renner",                                                      // 39 Racer
    "Buggy",                                                       // 40 Buggy
    "Drifter",                                                     // 41 Drifter
    "Panzer",                                                      // 42 Tank
    "Glas",                                                        // 43 Glass
    "Laster",                                                      // 44 Truck
    "WASD",                                                        // 45 WASD
    "Pfeiltasten",                                                 // 46 Arrow Keys
    "Gamepad",                                                     // 47 Gamepad
    "Bots",                                                        // 48 Bots
    "Schwierigkeit",                                               // 49 Difficulty
    "Leicht",                                                      // 50 Easy
    "Mittel",                                                      // 51 Medium
    "Schwer",                                                      // 52 Hard
    "Bot",                                                         // 53 Bot
    "Bestzeit",                                                    // 54 Best
    "Neuer Rekord!",                                               // 55 New Record!
    "Richtung",                                                    // 56 Direction
    "Normal",                                                      // 57 Normal
    "Rückwärts",                                                   // 58 Reversed
    "Wetter",                                                      // 59 Weather
    "Tag",                                                         // 60 Day
    "Nacht",                                                       // 61 Night
    "Regen",                                                       // 62 Rain
    "Modus",                                                       // 63 Mode
    "Einzelrennen",                                                // 64 Single Race
    "Cup",                                                         // 65 Cup
    "Derby",                                                       // 66 Derby
    "Zwischenstand",                                               // 67 Standings
    "Cup-Sieger",                                                  // 68 Cup Champion
    "Enter → Weiter",                                              // 69 Enter → Continue
    "Letzte Runde!",                                               // 70 Final Lap!
    "Grube",                                                       // 71 Pit
    "Säulen",                                                      // 72 Pillars
    "Ring",                                                        // 73 Ring
    "Übrig",                                                       // 74 Left
    "Sieger!",                                                     // 75 Winner!
    "Spielen",                                                     // 76 Play
    "Online",                                                      // 77 Online
    "Einstellungen",                                               // 78 Settings
    "Steuerung",                                                   // 79 Controls
    "Rekorde",                                                     // 80 Records
    "Mitwirkende",                                                 // 81 Credits
    "Beenden",                                                     // 82 Quit
    "Zurück",                                                      // 83 Back
    "Wirklich beenden?",                                           // 84 Really quit?
    "Abbrechen",                                                   // 85 Cancel
    "Verlassen",                                                   // 86 Leave
    "Cup abbrechen? Der Fortschritt geht verloren.",               // 87 Abandon the cup? Its progress is lost.
    "Rennen verlassen?",                                           // 88 Leave the race?
    "Fortschritt löschen",                                         // 89 Reset progress
    "Rekorde, Statistiken, Erfolge und Freischaltungen löschen?",  // 90
    "Streckeneditor",                                              // 91 Track editor
    "Neue Strecke",                                                // 92 New course
    "Startklar",                                                   // 93 Ready to race
    "Streckenregel verletzt:",                                     // 94 Breaks a track rule:
    "Strecke ohne Abschnitte",                                     // 95 The course has no segments
    "Fehlende Drehung:",                                           // 96 Turn still missing:
    "Gespeichert",                                                 // 97 Saved
    "Speichern fehlgeschlagen",                                    // 98 Could not save
    "Testfahrt",                                                   // 99 Test drive
    // 100
    "Auf/Ab Abschnitt · Links/Rechts Form · Enter einfügen · "
    "Entf löschen · F spiegeln · W Breite · G Boden · I Objekt · "
    "T Testfahrt · S speichern · Esc zurück",
    // 101
    "Steuerkreuz Abschnitt/Form · A einfügen · X Objekt · Y Boden · "
    "LB/RB Breite · Start Testfahrt · B zurück",
    "die Schleife braucht genau eine Drehung",        // 102 the loop must turn exactly once
    "die Ideallinie trifft Hindernisse oder Gras",    // 103
    "ein Boostfeld ist blockiert",                    // 104 a boost pad is blocked
    "Tempoboden in einer Kurve",                      // 105 speed floor on a bend
    "Lava oder Schlamm ist keine Pfütze",             // 106 lava or mud is not a puddle
    "eine Abkürzung lohnt sich nicht",                // 107 a shortcut is not worth taking
    "ein Hindernis sperrt die ganze Fahrbahn",        // 108 an obstacle blocks the whole road
    "Ein Rennen auf einer Strecke",                   // 109 One race on one track
    "Vier Rennen, Punkte entscheiden",                // 110 Four races, points decide
    "Wer zuletzt fährt, gewinnt",                     // 111 Last car standing wins
    "Zeitfahren",                                     // 112 Time trial
    "Allein gegen die Uhr und deinen Geist",          // 113 Alone against the clock and your ghost
    "Strecke wählen",                                 // 114 Choose a track
    "Arena wählen",                                   // 115 Choose an arena
    "Spieler & Autos",                                // 116 Players & cars
    "Rennen starten",                                 // 117 Start race
    "Zuerst beitreten",                               // 118 Join first
    "Space / Enter / A: beitreten",                   // 119 Space / Enter / A: join
    "Bereit",                                         // 120 Ready
    "Vollbild",                                       // 121 Fullscreen
    "Bildschirmwackeln",                              // 122 Screen shake
    "Server",                                         // 123 Server
    "Raum",                                           // 124 Room
    "Spitzname",                                      // 125 Nickname
    "Verbinden",                                      // 126 Connect
    "Verbinde",                                       // 127 Connecting
    "Verbindung fehlgeschlagen",                      // 128 Connection failed
    "keine Antwort vom Server",                       // 129 no answer from the server
    "Nächstes Rennen",                                // 130 Next race
    "Beste Runde",                                    // 131 Best lap
    "↑↓ Auswählen   Enter Bestätigen   Esc Beenden",  // 132 ↑↓ Select   Enter Confirm   Esc Quit
    "↑↓ Auswählen   Enter Bestätigen   Esc Zurück",   // 133 ↑↓ Select   Enter Confirm   Esc Back
    "↑↓ Auswählen   ←→ Ändern   Esc Zurück",          // 134 ↑↓ Select   ←→ Change   Esc Back
    "Pfeile Wählen   Enter Weiter   Esc Zurück",      // 135 Arrows Choose   Enter Next   Esc Back
    // 136
    "Beitreten: Space / Enter / A   Bereit: erneut drücken   "
    "Verlassen: Tab / Backspace / B",
    "Tippen zum Ändern   ↑↓ Zeile   Esc Zurück",  // 137 Type to edit   ↑↓ Row   Esc Back
    "↑↓ Blättern   Esc Zurück",                   // 138 ↑↓ Scroll   Esc Back
    "Gas / Bremse",                               // 139 Gas / brake
    "Lenken",                                     // 140 Steer
    "Seitwärts (2×: Dash)",                       // 141 Strafe (2×: dash)
    "Feuern (mit Waffen an)",                     // 142 Fire (with weapons on)
    "Auto wählen",                                // 143 Choose car
    "Beitreten / bereit",                         // 144 Join / ready
    "Verlassen",                                  // 145 Leave
    "Menüs",                                      // 146 Menus
    "Überall",                                    // 147 Everywhere
    "Rennspaß von oben für bis zu vier Spieler",  // 148 Top-down racing for up to four players
    "Erstellt mit",                               // 149 Made with
    "Schriften",                                  // 150 Fonts
    "Danke fürs Spielen!",                        // 151 Thanks for playing!
    "Online-Lobby",                               // 152 Online lobby
    // 153
    "Q/E: Auto   ←→: Strecke   ↑↓: Bots   Tab: Schwierigkeit   F: Waffen   "
    "Space: Bereit   Enter: Start   Esc: Verlassen",
    "Q/E: Auto   Space: Bereit   Esc: Verlassen",  // 154 Q/E: Car   Space: Ready   Esc: Leave
    "Host",                                        // 155 Host
    "Nur der Host kann das ändern",                // 156 Only the host can change this
    "Enter: Zurück zur Lobby   Esc: Verlassen",    // 157 Enter: Back to lobby   Esc: Leave
    "Name",                                        // 158 Name
    "Zeit",                                        // 159 Time
    "Nicht verbunden",                             // 160 Disconnected
    "Statistiken",                                 // 161 Statistics
    "Erfolge",                                     // 162 Achievements
    "Gesperrt",                                    // 163 Locked
    "Alles freischalten",                          // 164 Unlock everything
    "Freigeschaltet",                              // 165 Unlocked
    "Rennen",                                      // 166 Races
    "Siege",                                       // 167 Wins
    "Cup-Siege",                                   // 168 Cup wins
    "Derby-Siege",                                 // 169 Derby wins
    "Gefahrene Strecke",                           // 170 Distance driven
    "Totalschäden",                                // 171 Wrecks
    "Bestenliste",                                 // 172 Leaderboard
    "Auto",                                        // 173 Car
    "Rennzeit",                                    // 174 Race time
    "Noch keine Zeiten",                           // 175 No times yet
    "Lädt …",                                      // 176 Loading …
    "Der Server prüft diese Zeiten nicht.",        // 177 The server does not verify these times.
    "Bestenliste Rennzeit: Platz",                 // 178 Leaderboard race time: place
    "Bestenliste Runde: Platz",                    // 179 Leaderboard lap: place
    "starten",                                     // 180 start
    "Ausgeschieden",                               // 181 DNF
    "Waffen",                                      // 182 Weapons
});

}  // namespace

const Texts& german_texts() { return german_table; }

}  // namespace rallox::game
