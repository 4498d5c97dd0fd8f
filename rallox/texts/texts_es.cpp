// The Spanish texts. Key names stay as printed on the keys (Space, Tab, Enter, Esc); the
// course editor's key help names the arrow keys, Enter and Delete in Spanish ("Arriba/Abajo",
// "Intro", "Supr").

#include "texts/texts.hpp"

#include <array>
#include <string_view>

namespace rallox::game {

namespace {

// std::to_array makes a table with a missing or an extra entry fail to compile.
constexpr Texts spanish_table = std::to_array<std::string_view>({
    "RALLOX",           // 0 RALLOX
    "Circuito",         // 1 Track
    "Jugador",          // 2 Player
    "Pulsa una tecla",  // 3 Press key
    // 4
    "Flechas: Circuito   Q/E: Coche   Space: Listo   Tab: Volver   "
    "1-6/⇧1-6: Opciones   Enter: Empezar",
    "Daños",                                                 // 5 Damage
    "Desactivado",                                           // 6 Off
    "Reaparición",                                           // 7 Respawn
    "Permanentes",                                           // 8 Permanent
    "Fantasma",                                              // 9 Ghost
    "Activado",                                              // 10 On
    "Desactivado",                                           // 11 Off
    "Vueltas",                                               // 12 Laps
    "Por defecto",                                           // 13 Default
    "Música",                                                // 14 Music
    "Efectos",                                               // 15 Effects
    "Ambiente",                                              // 16 Ambience
    "Idioma",                                                // 17 Language
    "Continuar",                                             // 18 Continue
    "Reiniciar",                                             // 19 Restart
    "Menú principal",                                        // 20 Main Menu
    "Vuelta",                                                // 21 Lap
    "Total",                                                 // 22 Total
    "¡Ya!",                                                  // 23 Go!
    "Pausa",                                                 // 24 Pause
    "¡META!",                                                // 25 FINISH!
    "Enter → Menú",                                          // 26 Enter → Menu
    "Normal",                                                // 27 Normal
    "Agua",                                                  // 28 Water
    "Hielo",                                                 // 29 Ice
    "Barro",                                                 // 30 Mud
    "Turbo",                                                 // 31 Turbo
    "Velocidad",                                             // 32 Speed
    "Lava",                                                  // 33 Lava
    "Bifurcación",                                           // 34 Fork
    "Zigzag",                                                // 35 Zigzag
    "Pista Recta",                                           // 36 Drag Strip
    "Maratón",                                               // 37 Marathon
    "Final",                                                 // 38 Finale
    "Bólido",                                                // 39 Racer
    "Buggy",                                                 // 40 Buggy
    "Drifter",                                               // 41 Drifter
    "Tanque",                                                // 42 Tank
    "Cristal",                                               // 43 Glass
    "Camión",                                                // 44 Truck
    "WASD",                                                  // 45 WASD
    "Flechas",                                               // 46 Arrow Keys
    "Mando",                                                 // 47 Gamepad
    "Bots",                                                  // 48 Bots
    "Dificultad",                                            // 49 Difficulty
    "Fácil",                                                 // 50 Easy
    "Media",                                                 // 51 Medium
    "Difícil",                                               // 52 Hard
    "Bot",                                                   // 53 Bot
    "Récord",                                                // 54 Best
    "¡Nuevo récord!",                                        // 55 New Record!
    "Sentido",                                               // 56 Direction
    "Normal",                                                // 57 Normal
    "Inverso",                                               // 58 Reversed
    "Clima",                                                 // 59 Weather
    "Día",                                                   // 60 Day
    "Noche",                                                 // 61 Night
    "Lluvia",                                                // 62 Rain
    "Modo",                                                  // 63 Mode
    "Carrera simple",                                        // 64 Single Race
    "Copa",                                                  // 65 Cup
    "Derbi",                                                 // 66 Derby
    "Clasificación",                                         // 67 Standings
    "Campeón de copa",                                       // 68 Cup Champion
    "Enter → Continuar",                                     // 69 Enter → Continue
    "¡Última vuelta!",                                       // 70 Final Lap!
    "Foso",                                                  // 71 Pit
    "Pilares",                                               // 72 Pillars
    "Anillo",                                                // 73 Ring
    "Quedan",                                                // 74 Left
    "¡Ganador!",                                             // 75 Winner!
    "Jugar",                                                 // 76 Play
    "En línea",                                              // 77 Online
    "Ajustes",                                               // 78 Settings
    "Controles",                                             // 79 Controls
    "Récords",                                               // 80 Records
    "Créditos",                                              // 81 Credits
    "Salir",                                                 // 82 Quit
    "Volver",                                                // 83 Back
    "¿Salir del juego?",                                     // 84 Really quit?
    "Cancelar",                                              // 85 Cancel
    "Abandonar",                                             // 86 Leave
    "¿Abandonar la copa? Se perderá el progreso.",           // 87 Abandon the cup? Its progress is lost.
    "¿Abandonar la carrera?",                                // 88 Leave the race?
    "Borrar progreso",                                       // 89 Reset progress
    "¿Borrar récords, estadísticas, logros y desbloqueos?",  // 90
    "Editor de circuitos",                                   // 91 Track editor
    "Nuevo circuito",                                        // 92 New course
    "Listo para correr",                                     // 93 Ready to race
    "Incumple una regla:",                                   // 94 Breaks a track rule:
    "El circuito no tiene tramos",                           // 95 The course has no segments
    "Giro pendiente:",                                       // 96 Turn still missing:
    "Guardado",                                              // 97 Saved
    "No se pudo guardar",                                    // 98 Could not save
    "Prueba",                                                // 99 Test drive
    // 100
    "Arriba/Abajo tramo · Izq./Der. forma · Intro añadir · Supr quitar · "
    "F girar · W ancho · G suelo · I objeto · T probar · S guardar · "
    "Esc volver",
    // 101
    "Cruceta tramo/forma · A añadir · X objeto · Y suelo · LB/RB ancho · "
    "Start probar · B volver",
    "el bucle debe dar una sola vuelta",              // 102 the loop must turn exactly once
    "la trazada toca un obstáculo o césped",          // 103
    "un acelerador está bloqueado",                   // 104 a boost pad is blocked
    "suelo rápido en una curva",                      // 105 speed floor on a bend
    "lava o barro no forma un charco",                // 106 lava or mud is not a puddle
    "un atajo no merece la pena",                     // 107 a shortcut is not worth taking
    "un obstáculo bloquea toda la pista",             // 108 an obstacle blocks the whole road
    "Una carrera en un circuito",                     // 109 One race on one track
    "Cuatro carreras a puntos",                       // 110 Four races, points decide
    "Gana el último en pie",                          // 111 Last car standing wins
    "Contrarreloj",                                   // 112 Time trial
    "Solo contra el reloj y tu fantasma",             // 113 Alone against the clock and your ghost
    "Elige un circuito",                              // 114 Choose a track
    "Elige una arena",                                // 115 Choose an arena
    "Jugadores y coches",                             // 116 Players & cars
    "Empezar carrera",                                // 117 Start race
    "Únete primero",                                  // 118 Join first
    "Space / Enter / A: unirse",                      // 119 Space / Enter / A: join
    "Listo",                                          // 120 Ready
    "Pantalla completa",                              // 121 Fullscreen
    "Temblor de pantalla",                            // 122 Screen shake
    "Servidor",                                       // 123 Server
    "Sala",                                           // 124 Room
    "Apodo",                                          // 125 Nickname
    "Conectar",                                       // 126 Connect
    "Conectando",                                     // 127 Connecting
    "Error de conexión",                              // 128 Connection failed
    "sin respuesta del servidor",                     // 129 no answer from the server
    "Siguiente carrera",                              // 130 Next race
    "Mejor vuelta",                                   // 131 Best lap
    "↑↓ Elegir   Enter Aceptar   Esc Salir",          // 132 ↑↓ Select   Enter Confirm   Esc Quit
    "↑↓ Elegir   Enter Aceptar   Esc Volver",         // 133 ↑↓ Select   Enter Confirm   Esc Back
    "↑↓ Elegir   ←→ Cambiar   Esc Volver",            // 134 ↑↓ Select   ←→ Change   Esc Back
    "Flechas Elegir   Enter Siguiente   Esc Volver",  // 135 Arrows Choose   Enter Next   Esc Back
    // 136
    "Unirse: Space / Enter / A   Listo: pulsa otra vez   "
    "Salir: Tab / Backspace / B",
    "Escribe para editar   ↑↓ Fila   Esc Volver",         // 137 Type to edit   ↑↓ Row   Esc Back
    "↑↓ Desplazar   Esc Volver",                          // 138 ↑↓ Scroll   Esc Back
    "Acelerar / frenar",                                  // 139 Gas / brake
    "Girar",                                              // 140 Steer
    "Lateral (2×: impulso)",                              // 141 Strafe (2×: dash)
    "Disparar (con armas)",                               // 142 Fire (with weapons on)
    "Elegir coche",                                       // 143 Choose car
    "Unirse / listo",                                     // 144 Join / ready
    "Salir",                                              // 145 Leave
    "Menús",                                              // 146 Menus
    "General",                                            // 147 Everywhere
    "Carreras en vista cenital, hasta cuatro jugadores",  // 148 Top-down racing for up to four players
    "Hecho con",                                          // 149 Made with
    "Fuentes",                                            // 150 Fonts
    "¡Gracias por jugar!",                                // 151 Thanks for playing!
    "Sala en línea",                                      // 152 Online lobby
    // 153
    "Q/E: Coche   ←→: Circuito   ↑↓: Bots   Tab: Dificultad   F: Armas   "
    "Space: Listo   Enter: Empezar   Esc: Salir",
    "Q/E: Coche   Space: Listo   Esc: Salir",  // 154 Q/E: Car   Space: Ready   Esc: Leave
    "Anfitrión",                               // 155 Host
    "Solo el anfitrión puede cambiar esto",    // 156 Only the host can change this
    "Enter: Volver a la sala   Esc: Salir",    // 157 Enter: Back to lobby   Esc: Leave
    "Nombre",                                  // 158 Name
    "Tiempo",                                  // 159 Time
    "Desconectado",                            // 160 Disconnected
    "Estadísticas",                            // 161 Statistics
    "Logros",                                  // 162 Achievements
    "Bloqueado",                               // 163 Locked
    "Desbloquear todo",                        // 164 Unlock everything
    "Desbloqueado",                            // 165 Unlocked
    "Carreras",                                // 166 Races
    "Victorias",                               // 167 Wins
    "Copas ganadas",                           // 168 Cup wins
    "Derbis ganados",                          // 169 Derby wins
    "Distancia recorrida",                     // 170 Distance driven
    "Destrozos",                               // 171 Wrecks
    "Clasificación",                           // 172 Leaderboard
    "Coche",                                   // 173 Car
    "Tiempo de carrera",                       // 174 Race time
    "Aún no hay tiempos",                      // 175 No times yet
    "Cargando …",                              // 176 Loading …
    "El servidor no verifica estos tiempos.",  // 177 The server does not verify these times.
    "Ranking de carrera: puesto",              // 178 Leaderboard race time: place
    "Ranking de vuelta: puesto",               // 179 Leaderboard lap: place
    "salen",                                   // 180 start
    "Abandono",                                // 181 DNF
    "Armas",                                   // 182 Weapons
});

}  // namespace

const Texts& spanish_texts() { return spanish_table; }

}  // namespace rallox::game
