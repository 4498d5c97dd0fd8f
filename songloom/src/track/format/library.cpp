/*
 * Holds the built-in sound texts as compile-time strings and looks them up by their import name.
 * Five texts define sounds, and a sixth only imports those five. std_source searches the table and
 * hands back the raw text, so imports inside it are still unresolved. A new text needs its
 * constant, a row in the table and, to be part of the full set, an import line in
 * instruments_text.
 */
#include "songloom/track/format/source.hpp"

#include <array>
#include <utility>

// The built-in instrument library, held as the exact document texts that imports of "std:" names read.

namespace songloom::track::format {

namespace {

// Each import here must be spelled exactly like a key in the table below. No sound name occurs in
// two of the five texts, so importing them all brings no clash; keep that so when adding sounds.
constexpr std::string_view instruments_text = R"(@import std:orchestral
@import std:chiptune
@import std:drums
@import std:electronic
@import std:japanese
)";

// Everything between the raw string's parentheses is data, so a C++ comment placed there would
// become part of the document. In a sound, "sine@2 0.5" is a sine at multiplier 2 with weight 0.5,
// and "@attack 0.5 ease-in" is a time followed by a curve.
constexpr std::string_view orchestral_text = R"(# Meta
@title Orchestral Sounds

## Description
Acoustic-style instrument palette: mallets, winds, reed/sax, piano and pads

## Tags
orchestral

# Sounds

## lead
sine 1
sine@2 0.5
sine@1.5 0.15
@attack 0.01
@decay 0.8 ease-out
@volume 0.42

## marimba
sine 1
sine@2 0.4
@attack 0.004
@decay 0.5 ease-out
@volume 0.5

## glock
sine 1
sine@2 0.6
sine@4 0.25
@attack 0.002
@decay 1.8 ease-out
@volume 0.26

## pluck
triangle 1
sine@2 0.3
@attack 0.005
@decay 0.7 ease-out
@volume 0.4

## pad
sine 1
triangle@0.5 0.5
triangle 0.2
@attack 0.5 ease-in
@decay 3 ease-out
@volume 0.2

## bass
triangle 1
triangle@0.5 0.6
@attack 0.01
@decay 0.6 ease-out
@volume 0.5

## drone
triangle 1
triangle@0.5 0.7
soft_square 0.15
@distortion 1.5
@attack 0.3 ease-in
@decay 2.5 ease-out
@volume 0.3

## reed
soft_square 1
sine@2 0.3
sine@1.5 0.2
@distortion 1.2
@attack 0.04
@decay 1 ease-out
@volume 0.3

## flute
sine 1
sine@2 0.12
@attack 0.04
@decay 0.5 ease-out
@volume 0.4

## sax
sine 0.55
soft_square 0.3
sine@2 0.12
sine@1.5 0.12
@attack 0.05
@decay 0.7 ease-out
@volume 0.32

## piano
sine 0.7
triangle 0.2
sine@2 0.12
@attack 0.002
@decay 1.2 ease-out
@volume 0.4

## panflute
sine 1
sine@2 0.12
sine@3 0.06
@attack 0.03
@decay 0.3 ease-out
@volume 0.42

## horn
soft_square 0.8
sine@2 0.25
triangle@0.5 0.4
@distortion 1.4
@attack 0.08
@decay 0.4 ease-out
@sustain 0.85
@volume 0.38

## strings
saw 0.35
triangle 0.5
sine@2 0.2
@attack 0.25 ease-in
@decay 1.2 ease-out
@sustain 0.6
@volume 0.25

## timpani
sine@0.5 1
@attack 0.001
@decay 0.5 ease-out
@noise 0.15
@slide 8 0.12
@volume 0.8
)";

// Settings left out of a sound keep the defaults of Sound: tri_bass gives only its waves and a
// volume, so its envelope is entirely default.
constexpr std::string_view chiptune_text = R"(# Meta
@title Chiptune Sounds

## Description
8-bit style square/saw leads, bass and blips for retro or action tracks

## Tags
chiptune

# Sounds

## pulse1
soft_square 1
@decay 0.4 ease-out
@volume 0.3

## pulse2
soft_square 1
sine@2 0.2
@decay 0.3 ease-out
@volume 0.28

## tri_bass
triangle 1
triangle@0.5 0.5
@volume 0.5

## blip
soft_square 1
@decay 0.12 ease-out
@volume 0.3

## arp
saw 1
@decay 0.2 ease-out
@volume 0.25

## lead_saw
saw 1
sine@1.5 0.2
@decay 0.5 ease-out
@volume 0.28

## noise_hit
soft_square 0.2
@decay 0.1 ease-out
@noise 0.8
@volume 0.3
)";

// kick and tom use "@slide", an amount and then a time, while the other five mix in "@noise".
// hihat and openhat differ only in decay, 0.05 against 0.3, and in volume.
constexpr std::string_view drums_text = R"(# Meta
@title Drum Sounds

## Description
Synthesized percussion kit: kick, snare, toms, hats, claps and rim

## Tags
drums

# Sounds

## kick
sine 1
@decay 0.25 ease-out
@slide 5 0.04
@volume 0.9

## tom
sine 1
@decay 0.35 ease-out
@slide 12 0.15
@volume 0.7

## snare
soft_square 0.5
@decay 0.18 ease-out
@noise 0.9
@volume 0.6

## clap
soft_square 0.2
@decay 0.14 ease-out
@noise 1
@volume 0.5

## rim
soft_square 0.4
@decay 0.06 ease-out
@noise 0.5
@volume 0.4

## hihat
soft_square 0.1
@decay 0.05 ease-out
@noise 1
@volume 0.35

## openhat
soft_square 0.1
@decay 0.3 ease-out
@noise 1
@volume 0.3
)";

// The vibrato of razor, "6 0.06", is rate 6 and depth 0.06 with no shape named.
constexpr std::string_view electronic_text = R"(# Meta
@title Electronic Sounds

## Description
Dark synth palette: pulse and grit bass, stabs, a razor lead, ping, sub boom and a riser

## Tags
electronic

# Sounds

## pulse
triangle 0.9
triangle@0.5 0.5
@attack 0.004
@decay 0.08 ease-out
@sustain 0.9
@volume 0.5

## grit
saw 0.85
triangle@0.5 0.4
@distortion 1.3
@attack 0.003
@decay 0.05 ease-out
@sustain 0.9
@volume 0.45

## stab
soft_square 0.7
saw 0.4
sine@2 0.2
@distortion 1.1
@attack 0.002
@decay 0.12 ease-out
@volume 0.42

## razor
saw 0.7
soft_square 0.25
sine@2 0.15
@distortion 0.6
@attack 0.01
@decay 0.3 ease-out
@sustain 0.8
@vibrato 6 0.06
@volume 0.38

## ping
sine 0.6
triangle 0.4
sine@2 0.25
@attack 0.001
@decay 0.16 ease-out
@volume 0.3

## boom
sine@0.5 1
triangle@0.5 0.45
@attack 0.005
@decay 1.4 ease-out
@noise 0.08
@volume 0.5

## riser
saw 0.3
@attack 3.2 ease-in
@decay 0.4 ease-out
@noise 0.8
@volume 0.32
)";

// Multipliers need not be whole numbers: furin uses 2.67 and 4.2, and taiko has a single sine at
// 0.2.
constexpr std::string_view japanese_text = R"(# Meta
@title Japanese Sounds

## Description
Koto, shamisen, shakuhachi, wind bell and taiko

## Tags
japanese

# Sounds

## koto
triangle 0.7
sine 0.4
sine@2 0.25
sine@4 0.08
@attack 0.002
@decay 1.1 ease-out
@volume 0.42

## shamisen
saw 0.5
soft_square 0.2
sine@2 0.2
@distortion 0.4
@attack 0.001
@decay 0.28 ease-out
@volume 0.4

## shaku
sine 1
sine@2 0.12
@attack 0.09
@decay 0.5 ease-out
@sustain 0.85
@noise 0.18
@vibrato 4.5 0.18
@volume 0.42

## furin
sine 1
sine@2.67 0.35
sine@4.2 0.18
@attack 0.001
@decay 3 ease-out
@volume 0.3

## taiko
sine@0.2 1
@attack 0.001
@decay 0.3 ease-out
@noise 0.1
@slide 10 0.09
@volume 0.85
)";

// The size is written out, so change it together with the rows: an extra row does not compile, and
// a missing one leaves a blank pair at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> library = {{
    {"std:orchestral", orchestral_text},
    {"std:chiptune", chiptune_text},
    {"std:drums", drums_text},
    {"std:electronic", electronic_text},
    {"std:japanese", japanese_text},
    {"std:instruments", instruments_text},
}};

}  // namespace

// The name must match in full, with its "std:" prefix and in the same case. The view returned
// points at static text, so it stays valid for the whole run.
std::optional<std::string_view> std_source(std::string_view name) {
  for (const auto& [known, text] : library) {
    if (known == name) return text;
  }
  // An unknown name is not an error here; the caller decides what the empty result means.
  return std::nullopt;
}

}  // namespace songloom::track::format
