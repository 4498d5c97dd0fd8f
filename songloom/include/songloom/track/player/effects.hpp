#pragma once

// The signal processing of a layer's effect chain, run offline over a whole rendered buffer:
// every filter and delay state starts at zero for each call.

#include "songloom/song/note.hpp"
#include "songloom/song_item.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace songloom::track::player {

// The chain with its song-dependent entries made concrete: a tempo-synchronised delay becomes
// an echo of the seconds its beats take from the song start, a named reverb the preset's reverb.
std::expected<std::vector<song::Effect>, PlayerError> apply_layer_effects(const std::vector<song::Effect>& effects,
                                                                          const song::Tempo& tempo,
                                                                          const SoundBank& bank);

// Runs the effects in order over interleaved stereo samples at `sample_rate`, in place. A
// trailing odd sample is left alone by all but the bit crusher. Parameters that are absent read
// as 0; unresolved delay_sync and named reverbs do nothing.
void apply_effects(std::span<float> buffer, const std::vector<song::Effect>& effects, float sample_rate,
                   const std::map<std::string, float>& params);

}  // namespace songloom::track::player
