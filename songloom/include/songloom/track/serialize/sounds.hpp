#pragma once

// Writers of sound bodies and effect texts, in the form their readers take back.

#include "songloom/song.hpp"
#include "songloom/song/note.hpp"
#include "songloom/song/sound.hpp"

#include <string>
#include <string_view>

namespace songloom::track::serialize {

// " linear", " ease-in", " ease-out", or nothing for "ease".
std::string_view curve_suffix(song::Curve curve);

// The canonical body text: values at their defaults are left out. A harmonic whose wave name the
// plain form would rewrite or split ("tri", "square", "wave", names with "@") is written in the
// custom wave form, which has no duty; shorthand names keep an explicit "@1".
std::string format_sound(const song::Sound& sound);
void serialize_sound(const song::Sound& sound, std::string& out);

// "<name> <time>[ <curve>]".
std::string format_envelope(std::string_view name, const song::EnvelopeStage& stage);
// "<name> <rate> <depth>[ <shape>]".
std::string format_modulation(std::string_view name, const song::Modulation& modulation);

// The text after "@effect", every argument written.
std::string format_effect(const song::Effect& effect);

}  // namespace songloom::track::serialize
