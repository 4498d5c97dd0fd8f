// The French texts, with the space before ":", "!" and "?" that French typography wants. Key
// names stay as printed on the keys (Space, Tab, Enter, Esc); the course editor's key help names
// the arrow keys, Enter, Delete and Escape in French ("Haut/Bas", "Entrée", "Suppr", "Échap").

#include "texts/texts.hpp"

#include <array>
#include <string_view>

namespace rallox::game {

namespace {

// std::to_array makes a table with a missing or an extra entry fail to compile.
constexpr Texts french_table = std::to_array<std::string_view>({
    "RALLOX",                  // 0 RALLOX
    "Circuit",                 // 1 Track
    "Joueur",                  // 2 Player
    "Appuyez sur une touche",  // 3 Press key
    // 4
    "Flèches : Circuit   Q/E : Voiture   Space : Prêt   Tab : Retour   "
    "1-6/⇧1-6 : Options   Enter : Départ",
    "Dégâts",                                                 // 5 Damage
    "Désactivé",                                              // 6 Off
    "Réapparition",                                           // 7 Respawn
    "Permanents",                                             // 8 Permanent
    "Fantôme",                                                // 9 Ghost
    "Activé",                                                 // 10 On
    "Désactivé",                                              // 11 Off
    "Tours",                                                  // 12 Laps
    "Par défaut",                                             // 13 Default
    "Musique",                                                // 14 Music
    "Effets",                                                 // 15 Effects
    "Ambiance",                                               // 16 Ambience
    "Langue",                                                 // 17 Language
    "Reprendre",                                              // 18 Continue
    "Recommencer",                                            // 19 Restart
    "Menu principal",                                         // 20 Main Menu
    "Tour",                                                   // 21 Lap
    "Total",                                                  // 22 Total
    "Partez !",                                               // 23 Go!
    "Pause",                                                  // 24 Pause
    "ARRIVÉE !",                                              // 25 FINISH!
    "Enter → Menu",                                           // 26 Enter → Menu
    "Normal",                                                 // 27 Normal
    "Eau",                                                    // 28 Water
    "Glace",                                                  // 29 Ice
    "Boue",                                                   // 30 Mud
    "Turbo",                                                  // 31 Turbo
    "Vitesse",                                                // 32 Speed
    "Lave",                                                   // 33 Lava
    "Bifurcation",                                            // 34 Fork
    "Zigzag",                                                 // 35 Zigzag
    "Ligne Droite",                                           // 36 Drag Strip
    "Marathon",                                               // 37 Marathon
    "Finale",                                                 // 38 Finale
    "Bolide",                                                 // 39 Racer
    "Buggy",                                                  // 40 Buggy
    "Drifteur",                                               // 41 Drifter
    "Tank",                                                   // 42 Tank
    "Cristal",                                                // 43 Glass
    "Camion",                                                 // 44 Truck
    "WASD",                                                   // 45 WASD
    "Flèches",                                                // 46 Arrow Keys
    "Manette",                                                // 47 Gamepad
    "Bots",                                                   // 48 Bots
    "Difficulté",                                             // 49 Difficulty
    "Facile",                                                 // 50 Easy
    "Moyen",                                                  // 51 Medium
    "Difficile",                                              // 52 Hard
    "Bot",                                                    // 53 Bot
    "Record",                                                 // 54 Best
    "Nouveau record !",                                       // 55 New Record!
    "Sens",                                                   // 56 Direction
    "Normal",                                                 // 57 Normal
    "Inversé",                                                // 58 Reversed
    "Météo",                                                  // 59 Weather
    "Jour",                                                   // 60 Day
    "Nuit",                                                   // 61 Night
    "Pluie",                                                  // 62 Rain
    "Mode",                                                   // 63 Mode
    "Course simple",                                          // 64 Single Race
    "Coupe",                                                  // 65 Cup
    "Derby",                                                  // 66 Derby
    "Classement",                                             // 67 Standings
    "Champion de coupe",                                      // 68 Cup Champion
    "Enter → Continuer",                                      // 69 Enter → Continue
    "Dernier tour !",                                         // 70 Final Lap!
    "Fosse",                                                  // 71 Pit
    "Piliers",                                                // 72 Pillars
    "Anneau",                                                 // 73 Ring
    "Restants",                                               // 74 Left
    "Vainqueur !",                                            // 75 Winner!
    "Jouer",                                                  // 76 Play
    "En ligne",                                               // 77 Online
    "Paramètres",                                             // 78 Settings
    "Commandes",                                              // 79 Controls
    "Records",                                                // 80 Records
    "Crédits",                                                // 81 Credits
    "Quitter",                                                // 82 Quit
    "Retour",                                                 // 83 Back
    "Vraiment quitter ?",                                     // 84 Really quit?
    "Annuler",                                                // 85 Cancel
    "Quitter",                                                // 86 Leave
    "Quitter la coupe ? La progression sera perdue.",         // 87 Abandon the cup? Its progress is lost.
    "Quitter la course ?",                                    // 88 Leave the race?
    "Effacer la progression",                                 // 89 Reset progress
    "Effacer records, statistiques, succès et déblocages ?",  // 90
    "Éditeur de circuits",                                    // 91 Track editor
    "Nouveau circuit",                                        // 92 New course
    "Prêt pour la course",                                    // 93 Ready to race
    "Enfreint une règle :",                                   // 94 Breaks a track rule:
    "Le circuit n'a aucun segment",                           // 95 The course has no segments
    "Virage manquant :",                                      // 96 Turn still missing:
    "Enregistré",                                             // 97 Saved
    "Échec de l'enregistrement",                              // 98 Could not save
    "Essai",                                                  // 99 Test drive
    // 100
    "Haut/Bas segment · Gauche/Droite forme · Entrée ajouter · "
    "Suppr retirer · F inverser · W largeur · G sol · I objet · T essai · "
    "S enregistrer · Échap retour",
    // 101
    "Croix segment/forme · A ajouter · X objet · Y sol · LB/RB largeur · "
    "Start essai · B retour",
    "la boucle doit faire un seul tour",             // 102 the loop must turn exactly once
    "la trajectoire touche un obstacle ou l'herbe",  // 103
    "une zone de boost est bloquée",                 // 104 a boost pad is blocked
    "sol rapide dans un virage",                     // 105 speed floor on a bend
    "lave ou boue hors d'une flaque",                // 106 lava or mud is not a puddle
    "un raccourci ne vaut pas le coup",              // 107 a shortcut is not worth taking
    "un obstacle bloque toute la route",             // 108 an obstacle blocks the whole road
    "Une course sur un circuit",                     // 109 One race on one track
    "Quatre courses, aux points",                    // 110 Four races, points decide
    "Le dernier en piste gagne",                     // 111 Last car standing wins
    "Contre-la-montre",                              // 112 Time trial
    "Seul contre le chrono et votre fantôme",        // 113 Alone against the clock and your ghost
    "Choisissez un circuit",                         // 114 Choose a track
    "Choisissez une arène",                          // 115 Choose an arena
    "Joueurs et voitures",                           // 116 Players & cars
    "Lancer la course",                              // 117 Start race
    "Rejoignez d'abord",                             // 118 Join first
    "Space / Enter / A : rejoindre",                 // 119 Space / Enter / A: join
    "Prêt",                                          // 120 Ready
    "Plein écran",                                   // 121 Fullscreen
    "Secousses d'écran",                             // 122 Screen shake
    "Serveur",                                       // 123 Server
    "Salon",                                         // 124 Room
    "Pseudo",                                        // 125 Nickname
    "Se connecter",                                  // 126 Connect
    "Connexion",                                     // 127 Connecting
    "Échec de la connexion",                         // 128 Connection failed
    "pas de réponse du serveur",                     // 129 no answer from the server
    "Course suivante",                               // 130 Next race
    "Meilleur tour",                                 // 131 Best lap
    "↑↓ Choisir   Enter Valider   Esc Quitter",      // 132 ↑↓ Select   Enter Confirm   Esc Quit
    "↑↓ Choisir   Enter Valider   Esc Retour",       // 133 ↑↓ Select   Enter Confirm   Esc Back
    "↑↓ Choisir   ←→ Modifier   Esc Retour",         // 134 ↑↓ Select   ←→ Change   Esc Back
    "Flèches Choisir   Enter Suivant   Esc Retour",  // 135 Arrows Choose   Enter Next   Esc Back
    // 136
    "Rejoindre : Space / Enter / A   Prêt : appuyer à nouveau   "
    "Quitter : Tab / Backspace / B",
    "Tapez pour modifier   ↑↓ Ligne   Esc Retour",     // 137 Type to edit   ↑↓ Row   Esc Back
    "↑↓ Défiler   Esc Retour",                         // 138 ↑↓ Scroll   Esc Back
    "Accélérer / freiner",                             // 139 Gas / brake
    "Diriger",                                         // 140 Steer
    "Pas de côté (2× : dash)",                         // 141 Strafe (2×: dash)
    "Tirer (armes activées)",                          // 142 Fire (with weapons on)
    "Choisir la voiture",                              // 143 Choose car
    "Rejoindre / prêt",                                // 144 Join / ready
    "Quitter",                                         // 145 Leave
    "Menus",                                           // 146 Menus
    "Partout",                                         // 147 Everywhere
    "Courses vues de dessus, jusqu'à quatre joueurs",  // 148 Top-down racing for up to four players
    "Réalisé avec",                                    // 149 Made with
    "Polices",                                         // 150 Fonts
    "Merci d'avoir joué !",                            // 151 Thanks for playing!
    "Salon en ligne",                                  // 152 Online lobby
    // 153
    "Q/E : Voiture   ←→ : Circuit   ↑↓ : Bots   Tab : Difficulté   "
    "F : Armes   Space : Prêt   Enter : Départ   Esc : Quitter",
    "Q/E : Voiture   Space : Prêt   Esc : Quitter",  // 154 Q/E: Car   Space: Ready   Esc: Leave
    "Hôte",                                          // 155 Host
    "Seul l'hôte peut modifier ceci",                // 156 Only the host can change this
    "Enter : Retour au salon   Esc : Quitter",       // 157 Enter: Back to lobby   Esc: Leave
    "Nom",                                           // 158 Name
    "Temps",                                         // 159 Time
    "Déconnecté",                                    // 160 Disconnected
    "Statistiques",                                  // 161 Statistics
    "Succès",                                        // 162 Achievements
    "Bloqué",                                        // 163 Locked
    "Tout débloquer",                                // 164 Unlock everything
    "Débloqué",                                      // 165 Unlocked
    "Courses",                                       // 166 Races
    "Victoires",                                     // 167 Wins
    "Coupes gagnées",                                // 168 Cup wins
    "Derbys gagnés",                                 // 169 Derby wins
    "Distance parcourue",                            // 170 Distance driven
    "Épaves",                                        // 171 Wrecks
    "Classement",                                    // 172 Leaderboard
    "Voiture",                                       // 173 Car
    "Temps de course",                               // 174 Race time
    "Aucun temps",                                   // 175 No times yet
    "Chargement …",                                  // 176 Loading …
    "Le serveur ne vérifie pas ces temps.",          // 177 The server does not verify these times.
    "Classement temps total : place",                // 178 Leaderboard race time: place
    "Classement tour : place",                       // 179 Leaderboard lap: place
    "partent",                                       // 180 start
    "Abandon",                                       // 181 DNF
    "Armes",                                         // 182 Weapons
});

}  // namespace

const Texts& french_texts() { return french_table; }

}  // namespace rallox::game
