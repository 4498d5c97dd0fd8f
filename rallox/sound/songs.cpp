#include <rallox/sound.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

// The game's built-in song documents. The instrument sheet is shared by every song; each course
// song loops with its layers and is named after its course's theme.

namespace rallox::sound {

const std::string_view sounds_track = R"TRACK(# Sounds

## chiptune
triangle 0.6
soft_square 0.2
sine@2 0.1
triangle@0.5 0.1
@attack 0.005
@decay 0.05
@sustain 0.9
@volume 0.5

## guitar
sine 0.3
triangle 0.3
soft_square 0.25
sine@2 0.15
@distortion 1.2
@attack 0.005
@decay 0.05
@sustain 0.9
@volume 0.45

## bass
sine 0.5
triangle 0.3
triangle@0.5 0.25
@attack 0.005
@decay 0.05
@sustain 0.9
@volume 0.55

## bass_dirty
sine 0.4
triangle 0.2
soft_square 0.15
triangle@0.5 0.3
@distortion 1.2
@attack 0.005
@decay 0.05
@sustain 0.9
@volume 0.55

## pad
sine 0.6
triangle 0.3
sine@2 0.1
@attack 0.05
@decay 0.2
@sustain 0.8
@volume 0.5

## lead
triangle 0.5
soft_square 0.3
sine@2 0.15
@distortion 0.8
@attack 0.01
@decay 0.06
@sustain 0.9
@volume 0.5

## kick
sine@0.14 1
@attack 0.001
@decay 0.09 ease-out
@slide 18 0.045

## snare
soft_square@0.45 0.25
@attack 0.001
@decay 0.09 ease-out
@noise 0.85
@volume 0.6

## hihat
soft_square@8 0.05
@attack 0.001
@decay 0.04 ease-out
@noise 1
@volume 0.35

## engine_smooth
sine 0.6
triangle 0.3
soft_square 0.1
@volume 0.08

## engine_medium
sine 0.4
triangle 0.3
soft_square 0.3
@volume 0.08

## engine_rough
sine 0.2
triangle 0.3
soft_square 0.5
@volume 0.08
)TRACK";

const std::string_view menu_track = R"TRACK(@import sounds.track

# Songs

## menu
@tempo 90
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 24
@effect lowpass 700
bass 0 -24 4

## Lead
@volume 0.55
@loop 24
@effect echo 0.18 0.3 0.2
chiptune 0 -12 1
chiptune 1 -9 1
chiptune 2 -5 2
chiptune 4 -16 1
chiptune 5 -12 0.5
chiptune 6 -9 1.5
chiptune 8 -9 1
chiptune 9 -5 1
chiptune 10 -2 2
chiptune 12 -14 1
chiptune 13 -10 0.5
chiptune 14 -5 1.5
chiptune 16 -12 2
chiptune 20 -16 2
chiptune 22 -12 1

## Pad
@volume 0.3
@loop 24
@effect lowpass 1500
pad 0 -12 2
pad 4 -16 2
pad 8 -9 2
pad 12 -14 2
pad 16 -12 2
pad 20 -16 2
pad 22 -14 1

## Drums
@volume 0.3
@loop 24
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.4
hihat 1.5 0 0.1 volume 0.4
hihat 2.5 0 0.1 volume 0.4
hihat 3.5 0 0.1 volume 0.4
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.4
hihat 5.5 0 0.1 volume 0.4
hihat 6.5 0 0.1 volume 0.4
hihat 7.5 0 0.1 volume 0.4
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.4
hihat 9.5 0 0.1 volume 0.4
hihat 10.5 0 0.1 volume 0.4
hihat 11.5 0 0.1 volume 0.4
kick 12 0 0.25
hihat 12.5 0 0.1 volume 0.4
hihat 13.5 0 0.1 volume 0.4
hihat 14.5 0 0.1 volume 0.4
hihat 15.5 0 0.1 volume 0.4
kick 16 0 0.25
hihat 16.5 0 0.1 volume 0.4
hihat 17.5 0 0.1 volume 0.4
hihat 18.5 0 0.1 volume 0.4
hihat 19.5 0 0.1 volume 0.4
kick 20 0 0.25
hihat 20.5 0 0.1 volume 0.4
hihat 21.5 0 0.1 volume 0.4
hihat 22.5 0 0.1 volume 0.4
hihat 23.5 0 0.1 volume 0.4
)TRACK";

namespace {

constexpr std::string_view normal_track = R"TRACK(@import sounds.track

# Songs

## normal
@tempo 105
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 8
bass_dirty 0 -24 0.5
bass_dirty 0.5 -24 0.5
bass_dirty 1 -17 0.5
bass_dirty 1.5 -12 0.5
bass_dirty 2 -28 0.5
bass_dirty 2.5 -28 0.5
bass_dirty 3 -21 0.5
bass_dirty 3.5 -16 0.5
bass_dirty 4 -21 0.5
bass_dirty 4.5 -21 0.5
bass_dirty 5 -14 0.5
bass_dirty 5.5 -9 0.5
bass_dirty 6 -26 0.5
bass_dirty 6.5 -26 0.5
bass_dirty 7 -19 0.5
bass_dirty 7.5 -14 0.5

## Lead
@volume 0.55
@loop 8
@effect echo 0.12 0.3 0.2
guitar 0 7 0.5
guitar 0.5 5 0.5
guitar 1 3 0.5
guitar 1.5 0 0.5
guitar 2 0 0.5
guitar 2.5 3 0.5
guitar 3 8 1
guitar 4 7 0.5
guitar 4.5 10 0.5
guitar 5 7 0.5
guitar 5.5 3 0.5
guitar 6 5 0.75
guitar 6.75 2 0.25
guitar 7 -2 1

## Pad
@volume 0.3
@loop 8
@effect highpass 500
chiptune 0 3 1.5
chiptune 0 7 1.5
chiptune 2 0 1.5
chiptune 2 3 1.5
chiptune 4 -2 1.5
chiptune 4 7 1.5
chiptune 6 2 1.5
chiptune 6 5 1.5

## Drums
@volume 0.5
@loop 8
kick 0 0 0.25
hihat 0 0 0.1
hihat 0.5 0 0.1
snare 1 0 0.25
hihat 1 0 0.1
kick 1.5 0 0.25
hihat 1.5 0 0.1
hihat 2 0 0.1
kick 2.5 0 0.25
hihat 2.5 0 0.1
snare 3 0 0.25
hihat 3 0 0.1
hihat 3.5 0 0.1
kick 4 0 0.25
hihat 4 0 0.1
hihat 4.5 0 0.1
snare 5 0 0.25
hihat 5 0 0.1
kick 5.5 0 0.25
hihat 5.5 0 0.1
hihat 6 0 0.1
kick 6.5 0 0.25
hihat 6.5 0 0.1
snare 7 0 0.25
hihat 7 0 0.1
hihat 7.5 0 0.1
)TRACK";

constexpr std::string_view water_track = R"TRACK(@import sounds.track

# Songs

## water
@tempo 82.5
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 14.5
@effect lowpass 800
bass 0 -19 3
bass 3 -24 1
bass 4 -22 3
bass 7 -15 1
bass 8 -26 3
bass 11 -19 1
bass 12 -24 2.5

## Lead
@volume 0.55
@loop 14.5
@effect echo 0.22 0.4 0.25
chiptune 0 9 1
chiptune 1 12 0.5
chiptune 1.5 14 0.5
chiptune 2 12 1
chiptune 3 9 1
chiptune 4 5 0.5
chiptune 4.5 7 0.5
chiptune 5 9 1
chiptune 6 7 1
chiptune 7 2 1
chiptune 8 5 0.5
chiptune 8.5 2 0.5
chiptune 9 -2 1
chiptune 10 0 0.5
chiptune 10.5 2 0.5
chiptune 11 5 1
chiptune 12 7 1.5
chiptune 13.5 4 1

## Pad
@volume 0.3
@loop 14.5
@effect lowpass 1400
pad 0 -3 4
pad 0 0 4
pad 4 -7 4
pad 4 -3 4
pad 8 -10 4
pad 8 -7 4
pad 12 -8 2.5
pad 12 -5 2.5

## Drums
@volume 0.3
@loop 14.5
kick 0 0 0.25
hihat 1 0 0.1 volume 0.7
kick 2.5 0 0.25
hihat 3 0 0.1 volume 0.7
kick 4 0 0.25
hihat 5 0 0.1 volume 0.7
kick 6.5 0 0.25
hihat 7 0 0.1 volume 0.7
kick 8 0 0.25
hihat 9 0 0.1 volume 0.7
kick 10.5 0 0.25
hihat 11 0 0.1 volume 0.7
kick 12 0 0.25
hihat 13 0 0.1 volume 0.7
hihat 14 0 0.1 volume 0.7
)TRACK";

constexpr std::string_view ice_track = R"TRACK(@import sounds.track

# Songs

## ice
@tempo 75
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12
@effect lowpass 600
bass 0 -17 3.5
bass 4 -21 3.5
bass 8 -19 2
bass 10 -22 2

## Lead
@volume 0.55
@loop 12
@effect echo 0.3 0.5 0.3
chiptune 0 14 0.5
chiptune 0.5 10 0.5
chiptune 1 7 1
chiptune 2.5 9 0.5
chiptune 3 10 1
chiptune 4 15 0.5
chiptune 4.5 14 0.5
chiptune 5 10 1
chiptune 6.5 7 0.5
chiptune 7 5 1
chiptune 8 9 0.5
chiptune 8.5 12 0.5
chiptune 9 17 1
chiptune 10 14 1.5

## Pad
@volume 0.3
@loop 12
@effect lowpass 1200
pad 0 -2 4
pad 0 2 4
pad 4 -5 4
pad 4 -2 4
pad 8 -3 4
pad 8 0 2
pad 10 -6 2

## Drums
@volume 0.35
@loop 12
kick 0 0 0.25
hihat 2 0 0.1 volume 0.5
hihat 3.5 0 0.1 volume 0.5
hihat 5 0 0.1 volume 0.5
kick 6 0 0.25
hihat 8 0 0.1 volume 0.5
hihat 9.5 0 0.1 volume 0.5
hihat 11 0 0.1 volume 0.5
)TRACK";

constexpr std::string_view mud_track = R"TRACK(@import sounds.track

# Songs

## mud
@tempo 82.5
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12
@effect lowpass 500
bass_dirty 0 -29 0.75
bass_dirty 0.75 -29 0.25
bass_dirty 1 -26 0.5
bass_dirty 1.5 -24 0.5
bass_dirty 2 -23 0.5
bass_dirty 2.5 -24 0.5
bass_dirty 3 -26 0.5
bass_dirty 3.5 -29 0.5
bass_dirty 4 -24 0.75
bass_dirty 4.75 -24 0.25
bass_dirty 5 -21 0.5
bass_dirty 5.5 -19 0.5
bass_dirty 6 -18 0.5
bass_dirty 6.5 -19 0.5
bass_dirty 7 -21 0.5
bass_dirty 7.5 -24 0.5
bass_dirty 8 -22 1
bass_dirty 9 -24 1
bass_dirty 10 -26 0.5
bass_dirty 10.5 -27 0.5
bass_dirty 11 -29 1

## Lead
@volume 0.55
@loop 12
@effect lowpass 2000
guitar 0 -2 0.75
guitar 0.75 -5 0.25
guitar 1 -2 0.5
guitar 1.5 0 0.5
guitar 2 1 1
guitar 3 0 0.5
guitar 3.5 -2 0.5
guitar 5 7 0.75
guitar 5.75 5 0.25
guitar 6 3 1
guitar 7 0 1
guitar 8 2 0.75
guitar 8.75 0 0.25
guitar 9 -2 0.5
guitar 9.5 -5 0.5
guitar 10 -7 0.5
guitar 10.5 -5 1.5

## Pad
@volume 0.3
@loop 12
@effect lowpass 1000
pad 0 -10 4
pad 0 -7 4
pad 4 -9 4
pad 4 -5 4
pad 8 -10 4
pad 8 -6 4

## Drums
@volume 0.45
@loop 12
kick 0 0 0.25
hihat 0 0 0.1 volume 0.6
kick 0.75 0 0.25
hihat 0.75 0 0.1 volume 0.6
snare 1 0 0.25
hihat 1 0 0.1 volume 0.6
hihat 1.75 0 0.1 volume 0.6
kick 2 0 0.25
hihat 2 0 0.1 volume 0.6
hihat 2.75 0 0.1 volume 0.6
snare 3 0 0.25
hihat 3 0 0.1 volume 0.6
hihat 3.75 0 0.1 volume 0.6
kick 4 0 0.25
kick 4.75 0 0.25
snare 5 0 0.25
kick 6 0 0.25
snare 7 0 0.25
kick 8 0 0.25
hihat 8 0 0.1 volume 0.6
kick 8.75 0 0.25
hihat 8.75 0 0.1 volume 0.6
snare 9 0 0.25
hihat 9 0 0.1 volume 0.6
hihat 9.75 0 0.1 volume 0.6
kick 10 0 0.25
hihat 10 0 0.1 volume 0.6
hihat 10.75 0 0.1 volume 0.6
snare 11 0 0.25
hihat 11 0 0.1 volume 0.6
hihat 11.75 0 0.1 volume 0.6
)TRACK";

constexpr std::string_view turbo_track = R"TRACK(@import sounds.track

# Songs

## turbo
@tempo 135
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12
bass_dirty 0 -27 0.5
bass_dirty 0.5 -27 0.5
bass_dirty 1 -15 0.5
bass_dirty 1.5 -27 0.5
bass_dirty 2 -27 0.5
bass_dirty 2.5 -15 0.5
bass_dirty 3 -27 0.5
bass_dirty 3.5 -15 0.5
bass_dirty 4 -31 0.5
bass_dirty 4.5 -31 0.5
bass_dirty 5 -19 0.5
bass_dirty 5.5 -31 0.5
bass_dirty 6 -31 0.5
bass_dirty 6.5 -19 0.5
bass_dirty 7 -31 0.5
bass_dirty 7.5 -19 0.5
bass_dirty 8 -29 0.5
bass_dirty 8.5 -29 0.5
bass_dirty 9 -17 0.5
bass_dirty 9.5 -29 0.5
bass_dirty 10 -29 0.5
bass_dirty 10.5 -17 0.5
bass_dirty 11 -29 0.5
bass_dirty 11.5 -17 0.5

## Lead
@volume 0.55
@loop 12
@effect echo 0.1 0.25 0.18
lead 0 4 0.5
lead 0.5 9 0.5
lead 1 12 0.5
lead 1.5 11 0.5
lead 2 9 1
lead 3 4 1
lead 4 5 0.5
lead 4.5 9 0.5
lead 5 12 0.5
lead 5.5 14 0.5
lead 6 12 1
lead 7 9 1
lead 8 7 0.5
lead 8.5 11 0.5
lead 9 14 0.5
lead 9.5 16 0.5
lead 10 14 0.5
lead 10.5 11 0.5
lead 11 7 1

## Pad
@volume 0.3
@loop 12
@effect highpass 600
chiptune 0 0 0.5
chiptune 1.5 0 0.5
chiptune 3 4 0.5
chiptune 4 -3 0.5
chiptune 5.5 0 0.5
chiptune 7 5 0.5
chiptune 8 -1 0.5
chiptune 9.5 2 0.5
chiptune 11 7 0.5

## Drums
@volume 0.5
@loop 12
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.8
kick 1 0 0.25
snare 1 0 0.25
hihat 1.5 0 0.1 volume 0.8
kick 2 0 0.25
hihat 2.5 0 0.1 volume 0.8
kick 3 0 0.25
snare 3 0 0.25
hihat 3.5 0 0.1 volume 0.8
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.8
kick 5 0 0.25
snare 5 0 0.25
hihat 5.5 0 0.1 volume 0.8
kick 6 0 0.25
hihat 6.5 0 0.1 volume 0.8
kick 7 0 0.25
snare 7 0 0.25
hihat 7.5 0 0.1 volume 0.8
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.8
kick 9 0 0.25
snare 9 0 0.25
hihat 9.5 0 0.1 volume 0.8
kick 10 0 0.25
hihat 10.5 0 0.1 volume 0.8
kick 11 0 0.25
snare 11 0 0.25
hihat 11.5 0 0.1 volume 0.8
)TRACK";

constexpr std::string_view speed_track = R"TRACK(@import sounds.track

# Songs

## speed
@tempo 120
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12
bass_dirty 0 -22 0.75
bass_dirty 0.75 -22 0.75
bass_dirty 1.5 -22 0.5
bass_dirty 2 -10 0.5
bass_dirty 2.5 -22 0.5
bass_dirty 3 -22 0.5
bass_dirty 3.5 -10 0.5
bass_dirty 4 -26 0.75
bass_dirty 4.75 -26 0.75
bass_dirty 5.5 -26 0.5
bass_dirty 6 -14 0.5
bass_dirty 6.5 -26 0.5
bass_dirty 7 -26 0.5
bass_dirty 7.5 -14 0.5
bass_dirty 8 -24 0.75
bass_dirty 8.75 -24 0.75
bass_dirty 9.5 -24 0.5
bass_dirty 10 -12 0.5
bass_dirty 10.5 -24 0.5
bass_dirty 11 -24 0.5
bass_dirty 11.5 -12 0.5

## Lead
@volume 0.55
@loop 12
@effect echo 0.08 0.2 0.15
lead 0 9 1.5
lead 1.5 5 0.5
lead 2 2 0.5
lead 2.5 5 0.5
lead 3 9 0.5
lead 3.5 7 0.5
lead 4 5 1.5
lead 5.5 2 0.5
lead 6 -2 0.5
lead 6.5 2 0.5
lead 7 5 0.5
lead 7.5 7 0.5
lead 8 4 0.75
lead 8.75 7 0.75
lead 9.5 12 0.5
lead 10 10 0.5
lead 10.5 9 0.5
lead 11 7 0.5
lead 11.5 4 0.5

## Pad
@volume 0.3
@loop 12
@effect highpass 700
chiptune 0.5 5 0.5
chiptune 2.5 9 0.5
chiptune 4.5 2 0.5
chiptune 6.5 5 0.5
chiptune 8.5 4 0.5
chiptune 10.5 7 0.5

## Drums
@volume 0.5
@loop 12
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.6
snare 1 0 0.25
kick 1.5 0 0.25
hihat 1.5 0 0.1 volume 0.6
kick 2.5 0 0.25
hihat 2.5 0 0.1 volume 0.6
snare 3 0 0.25
hihat 3.5 0 0.1 volume 0.6
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.6
snare 5 0 0.25
kick 5.5 0 0.25
hihat 5.5 0 0.1 volume 0.6
kick 6.5 0 0.25
hihat 6.5 0 0.1 volume 0.6
snare 7 0 0.25
hihat 7.5 0 0.1 volume 0.6
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.6
snare 9 0 0.25
kick 9.5 0 0.25
hihat 9.5 0 0.1 volume 0.6
kick 10.5 0 0.25
hihat 10.5 0 0.1 volume 0.6
snare 11 0 0.25
snare 11.5 0 0.25
hihat 11.5 0 0.1 volume 0.6
)TRACK";

constexpr std::string_view lava_track = R"TRACK(@import sounds.track

# Songs

## lava
@tempo 90
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 16
@effect lowpass 600
bass_dirty 0 -31 1.5
bass_dirty 1.5 -31 0.5
bass_dirty 2 -30 1
bass_dirty 3 -31 0.75
bass_dirty 4 -31 1.5
bass_dirty 5.5 -31 0.5
bass_dirty 6 -28 1
bass_dirty 7 -31 0.75
bass_dirty 8 -35 1.5
bass_dirty 9.5 -35 0.5
bass_dirty 10 -33 1
bass_dirty 11 -35 0.75
bass_dirty 12 -31 1.5
bass_dirty 13.5 -31 0.5
bass_dirty 14 -30 1
bass_dirty 15 -31 0.75

## Lead
@volume 0.55
@loop 16
@effect echo 0.16 0.4 0.2
guitar 0 -7 1
guitar 1 -6 0.5
guitar 1.5 -4 0.5
guitar 2 0 1.5
guitar 3.5 -2 0.5
guitar 4 -4 1
guitar 5 -6 1
guitar 6 -7 2
guitar 8 -4 0.5
guitar 8.5 -2 0.5
guitar 9 0 0.5
guitar 9.5 1 0.5
guitar 10 0 1
guitar 11 -2 1
guitar 12 -4 0.5
guitar 12.5 -6 0.5
guitar 13 -7 1
guitar 14 -9 0.5
guitar 14.5 -7 1.5

## Pad
@volume 0.3
@loop 16
@effect lowpass 1200
pad 0 -12 4
pad 0 -7 4
pad 4 -11 4
pad 4 -4 4
pad 8 -11 4
pad 8 -7 4
pad 12 -12 4
pad 12 -6 4

## Drums
@volume 0.5
@loop 16
kick 0 0 0.25
hihat 1 0 0.1 volume 0.5
snare 2 0 0.25
hihat 2 0 0.1 volume 0.5
kick 2.5 0 0.25
hihat 3 0 0.1 volume 0.5
kick 4 0 0.25
hihat 4 0 0.1 volume 0.5
hihat 5 0 0.1 volume 0.5
snare 6 0 0.25
hihat 6 0 0.1 volume 0.5
kick 6.5 0 0.25
hihat 7 0 0.1 volume 0.5
kick 8 0 0.25
hihat 8 0 0.1 volume 0.5
hihat 9 0 0.1 volume 0.5
snare 10 0 0.25
hihat 10 0 0.1 volume 0.5
kick 10.5 0 0.25
hihat 11 0 0.1 volume 0.5
kick 12 0 0.25
hihat 12 0 0.1 volume 0.5
hihat 13 0 0.1 volume 0.5
snare 14 0 0.25
hihat 14 0 0.1 volume 0.5
kick 14.5 0 0.25
kick 15 0 0.25
hihat 15 0 0.1 volume 0.5
)TRACK";

constexpr std::string_view split_track = R"TRACK(@import sounds.track

# Songs

## split
@tempo 105
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12.5
@effect lowpass 900
bass 0 -26 1.5
bass 1.5 -19 1
bass 2.5 -26 1.5
bass 4 -28 1.5
bass 5.5 -21 1
bass 6.5 -28 1.5
bass 8 -21 1.5
bass 9.5 -26 1
bass 10.5 -19 2

## Lead
@volume 0.55
@loop 12.5
@effect echo 0.14 0.3 0.2
chiptune 0 2 0.5
chiptune 0.5 5 0.5
chiptune 1 10 1
chiptune 2 8 0.5
chiptune 2.5 5 0.5
chiptune 3 3 1
chiptune 4 0 0.5
chiptune 4.5 3 0.5
chiptune 5 8 1
chiptune 6 7 0.5
chiptune 6.5 3 0.5
chiptune 7 0 1
chiptune 8 -2 0.5
chiptune 8.5 3 0.5
chiptune 9 7 0.5
chiptune 9.5 10 1
chiptune 10.5 8 0.5
chiptune 11 5 1.5

## Pad
@volume 0.3
@loop 12.5
@effect lowpass 1500
pad 0 -10 4
pad 0 -7 4
pad 4 -12 4
pad 4 -9 4
pad 8 -14 2.5
pad 8 -9 2.5
pad 10.5 -12 2
pad 10.5 -7 2

## Drums
@volume 0.4
@loop 12.5
kick 0 0 0.25
hihat 1 0 0.1 volume 0.6
hihat 2 0 0.1 volume 0.6
kick 2.5 0 0.25
hihat 3 0 0.1 volume 0.6
kick 4 0 0.25
hihat 4 0 0.1 volume 0.6
hihat 5 0 0.1 volume 0.6
hihat 6 0 0.1 volume 0.6
kick 6.5 0 0.25
hihat 7 0 0.1 volume 0.6
kick 8 0 0.25
hihat 8 0 0.1 volume 0.6
hihat 9 0 0.1 volume 0.6
hihat 10 0 0.1 volume 0.6
kick 10.5 0 0.25
hihat 11 0 0.1 volume 0.6
hihat 12 0 0.1 volume 0.6
hihat 12 0 0.1 volume 0.6
)TRACK";

constexpr std::string_view zigzag_track = R"TRACK(@import sounds.track

# Songs

## zigzag
@tempo 120
@layer Bass
@layer Lead
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12
bass_dirty 0 -21 0.5
bass_dirty 1 -21 0.5
bass_dirty 1.5 -9 0.5
bass_dirty 2 -21 0.5
bass_dirty 3 -21 0.5
bass_dirty 3.5 -9 0.5
bass_dirty 4 -25 0.5
bass_dirty 5 -25 0.5
bass_dirty 5.5 -13 0.5
bass_dirty 6 -25 0.5
bass_dirty 7 -25 0.5
bass_dirty 7.5 -13 0.5
bass_dirty 8 -23 0.5
bass_dirty 9 -23 0.5
bass_dirty 9.5 -11 0.5
bass_dirty 10 -23 0.5
bass_dirty 11 -23 0.5
bass_dirty 11.5 -11 0.5

## Lead
@volume 0.55
@loop 12
@effect tremolo 6 0.3
lead 0 3 0.5
lead 0.5 10 0.5
lead 1 6 0.5
lead 1.5 15 0.5
lead 2 10 0.5
lead 2.5 6 0.5
lead 3 5 1
lead 4 3 0.5
lead 4.5 11 0.5
lead 5 6 0.5
lead 5.5 15 0.5
lead 6 11 0.5
lead 6.5 8 0.5
lead 7 6 1
lead 8 5 0.5
lead 8.5 13 0.5
lead 9 8 0.5
lead 9.5 17 0.5
lead 10 13 0.5
lead 10.5 10 0.5
lead 11 8 0.5
lead 11.5 5 0.5

## Drums
@volume 0.45
@loop 12
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.7
snare 1 0 0.25
kick 1.5 0 0.25
hihat 1.5 0 0.1 volume 0.7
kick 2 0 0.25
hihat 2.5 0 0.1 volume 0.7
snare 3 0 0.25
hihat 3.5 0 0.1 volume 0.7
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.7
snare 5 0 0.25
kick 5.5 0 0.25
hihat 5.5 0 0.1 volume 0.7
kick 6 0 0.25
hihat 6.5 0 0.1 volume 0.7
snare 7 0 0.25
hihat 7.5 0 0.1 volume 0.7
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.7
snare 9 0 0.25
kick 9.5 0 0.25
hihat 9.5 0 0.1 volume 0.7
kick 10 0 0.25
hihat 10.5 0 0.1 volume 0.7
snare 11 0 0.25
kick 11.5 0 0.25
hihat 11.5 0 0.1 volume 0.7
)TRACK";

constexpr std::string_view dragstrip_track = R"TRACK(@import sounds.track

# Songs

## dragstrip
@tempo 142.5
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 12
bass_dirty 0 -29 0.5
bass_dirty 0.5 -29 0.5
bass_dirty 1 -29 0.5
bass_dirty 1.5 -17 0.5
bass_dirty 2 -29 0.5
bass_dirty 2.5 -29 0.5
bass_dirty 3 -29 0.5
bass_dirty 3.5 -17 0.5
bass_dirty 4 -31 0.5
bass_dirty 4.5 -31 0.5
bass_dirty 5 -31 0.5
bass_dirty 5.5 -19 0.5
bass_dirty 6 -31 0.5
bass_dirty 6.5 -31 0.5
bass_dirty 7 -31 0.5
bass_dirty 7.5 -19 0.5
bass_dirty 8 -24 0.5
bass_dirty 8.5 -24 0.5
bass_dirty 9 -24 0.5
bass_dirty 9.5 -12 0.5
bass_dirty 10 -24 0.5
bass_dirty 10.5 -24 0.5
bass_dirty 11 -24 0.5
bass_dirty 11.5 -12 0.5

## Lead
@volume 0.55
@loop 12
@effect echo 0.08 0.3 0.18
guitar 0 2 0.5
guitar 0.5 7 0.5
guitar 1 11 0.5
guitar 1.5 14 0.5
guitar 2 12 1
guitar 3 11 1
guitar 4 9 0.5
guitar 4.5 12 0.5
guitar 5 9 0.5
guitar 5.5 5 0.5
guitar 6 7 2
guitar 8 4 0.5
guitar 8.5 7 0.5
guitar 9 12 0.5
guitar 9.5 16 0.5
guitar 10 14 0.5
guitar 10.5 12 0.5
guitar 11 14 1

## Pad
@volume 0.3
@loop 12
@effect highpass 800
chiptune 0 -1 1
chiptune 2 2 1
chiptune 4 -3 1
chiptune 6 0 1
chiptune 8 4 1
chiptune 10 7 1

## Drums
@volume 0.5
@loop 12
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.8
kick 1 0 0.25
snare 1 0 0.25
hihat 1.5 0 0.1 volume 0.8
kick 2 0 0.25
kick 2.5 0 0.25
hihat 2.5 0 0.1 volume 0.8
snare 3 0 0.25
hihat 3.5 0 0.1 volume 0.8
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.8
kick 5 0 0.25
snare 5 0 0.25
hihat 5.5 0 0.1 volume 0.8
kick 6 0 0.25
kick 6.5 0 0.25
hihat 6.5 0 0.1 volume 0.8
snare 7 0 0.25
hihat 7.5 0 0.1 volume 0.8
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.8
kick 9 0 0.25
snare 9 0 0.25
hihat 9.5 0 0.1 volume 0.8
kick 10 0 0.25
kick 10.5 0 0.25
hihat 10.5 0 0.1 volume 0.8
snare 11 0 0.25
snare 11.5 0 0.25
hihat 11.5 0 0.1 volume 0.8
)TRACK";

constexpr std::string_view marathon_track = R"TRACK(@import sounds.track

# Songs

## marathon
@tempo 97.5
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 16
@effect lowpass 800
bass 0 -28 1
bass 1 -21 1
bass 2 -28 1.5
bass 3.5 -21 0.5
bass 4 -21 1
bass 5 -14 1
bass 6 -21 1.5
bass 7.5 -14 0.5
bass 8 -19 1
bass 9 -12 1
bass 10 -19 1.5
bass 11.5 -12 0.5
bass 12 -23 1
bass 13 -16 1
bass 14 -23 1.5
bass 15.5 -16 0.5

## Lead
@volume 0.55
@loop 16
@effect echo 0.2 0.35 0.22
chiptune 0 0 1
chiptune 1 3 1
chiptune 2 8 1.5
chiptune 3.5 7 0.5
chiptune 4 10 1
chiptune 5 7 1
chiptune 6 3 2
chiptune 8 5 1
chiptune 9 8 1
chiptune 10 12 1.5
chiptune 11.5 10 0.5
chiptune 12 8 1
chiptune 13 5 0.5
chiptune 13.5 3 0.5
chiptune 14 5 2

## Pad
@volume 0.3
@loop 16
@effect lowpass 1400
pad 0 -12 4
pad 0 -9 4
pad 4 -14 4
pad 4 -5 4
pad 8 -12 4
pad 8 -4 4
pad 12 -11 4
pad 12 -7 4

## Drums
@volume 0.45
@loop 16
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.5
snare 1 0 0.25
hihat 1.5 0 0.1 volume 0.5
kick 2 0 0.25
hihat 2.5 0 0.1 volume 0.5
snare 3 0 0.25
hihat 3.5 0 0.1 volume 0.5
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.5
snare 5 0 0.25
hihat 5.5 0 0.1 volume 0.5
kick 6 0 0.25
hihat 6.5 0 0.1 volume 0.5
snare 7 0 0.25
hihat 7.5 0 0.1 volume 0.5
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.5
snare 9 0 0.25
hihat 9.5 0 0.1 volume 0.5
kick 10 0 0.25
hihat 10.5 0 0.1 volume 0.5
snare 11 0 0.25
hihat 11.5 0 0.1 volume 0.5
kick 12 0 0.25
hihat 12.5 0 0.1 volume 0.5
snare 13 0 0.25
hihat 13.5 0 0.1 volume 0.5
kick 14 0 0.25
hihat 14.5 0 0.1 volume 0.5
snare 15 0 0.25
kick 15.5 0 0.25
hihat 15.5 0 0.1 volume 0.5
)TRACK";

constexpr std::string_view finale_track = R"TRACK(@import sounds.track

# Songs

## finale
@tempo 112.5
@layer Bass
@layer Lead
@layer Pad
@layer Drums

# Layers

## Bass
@volume 0.7
@loop 16
@effect lowpass 700
bass_dirty 0 -24 0.75
bass_dirty 0.75 -24 0.75
bass_dirty 1.5 -24 0.5
bass_dirty 2 -12 1
bass_dirty 3 -24 1
bass_dirty 4 -28 0.75
bass_dirty 4.75 -28 0.75
bass_dirty 5.5 -28 0.5
bass_dirty 6 -16 1
bass_dirty 7 -28 1
bass_dirty 8 -21 0.75
bass_dirty 8.75 -21 0.75
bass_dirty 9.5 -21 0.5
bass_dirty 10 -9 1
bass_dirty 11 -21 1
bass_dirty 12 -26 0.75
bass_dirty 12.75 -26 0.75
bass_dirty 13.5 -26 0.5
bass_dirty 14 -14 1
bass_dirty 15 -26 1

## Lead
@volume 0.55
@loop 16
@effect echo 0.15 0.4 0.25
guitar 0 0 0.5
guitar 0.5 3 0.5
guitar 1 7 1
guitar 2 12 1
guitar 3 10 0.5
guitar 3.5 7 0.5
guitar 4 8 1.5
guitar 5.5 7 0.5
guitar 6 3 1
guitar 7 0 1
guitar 8 -2 0.5
guitar 8.5 3 0.5
guitar 9 7 1
guitar 10 10 1.5
guitar 11.5 7 0.5
guitar 12 5 0.5
guitar 12.5 7 0.5
guitar 13 8 0.5
guitar 13.5 10 0.5
guitar 14 14 2

## Pad
@volume 0.3
@loop 16
@effect lowpass 1300
pad 0 -9 4
pad 0 -5 4
pad 4 -12 4
pad 4 -9 4
pad 8 -14 4
pad 8 -5 4
pad 12 -10 4
pad 12 -7 4

## Drums
@volume 0.5
@loop 16
kick 0 0 0.25
hihat 0.5 0 0.1 volume 0.7
snare 1 0 0.25
kick 1.5 0 0.25
hihat 1.5 0 0.1 volume 0.7
kick 2 0 0.25
hihat 2.5 0 0.1 volume 0.7
snare 3 0 0.25
hihat 3.5 0 0.1 volume 0.7
kick 4 0 0.25
hihat 4.5 0 0.1 volume 0.7
snare 5 0 0.25
kick 5.5 0 0.25
hihat 5.5 0 0.1 volume 0.7
kick 6 0 0.25
hihat 6.5 0 0.1 volume 0.7
snare 7 0 0.25
hihat 7.5 0 0.1 volume 0.7
kick 8 0 0.25
hihat 8.5 0 0.1 volume 0.7
snare 9 0 0.25
kick 9.5 0 0.25
hihat 9.5 0 0.1 volume 0.7
kick 10 0 0.25
hihat 10.5 0 0.1 volume 0.7
snare 11 0 0.25
hihat 11.5 0 0.1 volume 0.7
kick 12 0 0.25
hihat 12.5 0 0.1 volume 0.7
snare 13 0 0.25
kick 13.5 0 0.25
hihat 13.5 0 0.1 volume 0.7
kick 14 0 0.25
hihat 14.5 0 0.1 volume 0.7
kick 15 0 0.25
snare 15 0 0.25
kick 15.5 0 0.25
hihat 15.5 0 0.1 volume 0.7
)TRACK";

constexpr std::array<std::string_view, theme_count> course_tracks{
    normal_track, water_track, ice_track, mud_track, turbo_track, speed_track, lava_track, split_track, zigzag_track, dragstrip_track, marathon_track, finale_track};

}  // namespace

std::string_view course_track(rallox_logic::TrackVariant theme) {
  const auto index = static_cast<std::size_t>(theme);
  return course_tracks[index < course_tracks.size() ? index : 0];
}

}  // namespace rallox::sound

namespace rallox::sound {

namespace {

using songloom::track::graph::SongProgram;

std::expected<SongProgram, quiredoc::ParseError> compile(std::string entry_name, std::string_view text) {
  const std::array<std::pair<std::string, std::string>, 2> sources{
      std::pair<std::string, std::string>{"sounds.track", std::string(sounds_track)},
      std::pair<std::string, std::string>{entry_name, std::string(text)}};
  return SongProgram::from_sources(entry_name, sources);
}

songloom::Jump plain_jump(std::string target) {
  songloom::Jump jump;
  jump.target = std::move(target);
  return jump;
}

}  // namespace

std::expected<SongProgram, quiredoc::ParseError> menu_program() { return compile("menu.track", menu_track); }

std::optional<SongProgram> racing_program(std::size_t theme) {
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
  for (const std::string& name : song.layers) {
    const songloom::Layer* layer = songloom::track::multisong::resolve_layer(program.document, name);
    if (layer == nullptr || !layer->loop_beats) continue;
    if (!pass || *layer->loop_beats > *pass) pass = *layer->loop_beats;
  }

  std::optional<songloom::Layer> final_lead;
  const bool has_lead = std::find(song.layers.begin(), song.layers.end(), "Lead") != song.layers.end();
  if (const songloom::Layer* lead = has_lead ? songloom::track::multisong::resolve_layer(program.document, "Lead")
                                             : nullptr) {
    final_lead = *lead;
    final_lead->name = "Final Lead";
    for (songloom::song::Note& note : final_lead->notes) {
      note.sound = "lead";
      note.pitch = note.pitch + 12.0f;
    }
    final_lead->volume = 0.8f * lead->volume;
  }

  songloom::Song final_song = song;
  if (final_lead) {
    final_song.layers.push_back("Final Lead");
    layers.push_back({"Final Lead", std::move(*final_lead), std::nullopt});
  }
  final_song.jumps = {plain_jump("final")};
  final_song.length = pass;

  songloom::Song loop_song = song;
  songloom::Jump to_final = plain_jump("final");
  to_final.condition = songloom::JumpCondition{std::string("lap"), songloom::Comparison::GreaterEqual, 1.0f};
  loop_song.jumps = {std::move(to_final), plain_jump("loop")};
  loop_song.length = pass;

  auto& songs = program.document.sections.songs.items;
  songs.push_back({"loop", std::move(loop_song), std::nullopt});
  songs.push_back({"final", std::move(final_song), std::nullopt});
  program.entry = "loop";
  return program;
}

}  // namespace rallox::sound
