#pragma once

// The renderers' look-ups into the merged music document, and the resolution of a note's sound
// and wave tables through them.

#include "songloom/layer.hpp"
#include "songloom/song.hpp"
#include "songloom/song/sound.hpp"
#include "songloom/track/multisong/reverb.hpp"
#include "songloom/track/player/player_error.hpp"
#include "songloom/track_sections.hpp"

#include "quiredoc/document.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::track::player {

// The renderer's view of the merged music document. Every look-up returns the first item of
// the name, compared byte for byte, or nothing; the items are borrowed from the bank.
class SoundBank {
 public:
  virtual ~SoundBank() = default;
  virtual const song::Sound* sound(std::string_view name) const = 0;
  virtual const Layer* layer(std::string_view name) const = 0;
  virtual const std::vector<song::Note>* motif(std::string_view name) const = 0;
  virtual const std::vector<song::WavePoint>* wave(std::string_view name) const = 0;
  virtual const song::Tuning* tuning(std::string_view name) const = 0;
  virtual const multisong::ReverbPreset* reverb_preset(std::string_view name) const = 0;
};

using MusicDocument = quiredoc::Document<TrackSections>;

// The look-ups over a shared read-only music document.
class DocumentBank final : public SoundBank {
 public:
  explicit DocumentBank(std::shared_ptr<const MusicDocument> document) : document_(std::move(document)) {}

  const song::Sound* sound(std::string_view name) const override;
  const Layer* layer(std::string_view name) const override;
  const std::vector<song::Note>* motif(std::string_view name) const override;
  const std::vector<song::WavePoint>* wave(std::string_view name) const override;
  const song::Tuning* tuning(std::string_view name) const override;
  const multisong::ReverbPreset* reverb_preset(std::string_view name) const override;

  const MusicDocument& document() const { return *document_; }

 private:
  std::shared_ptr<const MusicDocument> document_;
};

// Every wave table of the renderer has this many points.
inline constexpr std::size_t table_size = 256;

// Twelve equal steps of the octave.
const song::Tuning& default_tuning();

// The document's sound of the name, else the standard instrument of a wave name.
std::expected<song::Sound, PlayerError> resolve_sound(const SoundBank& bank, std::string_view name);
// The document's wave of the name sampled to a table, else the standard wave of the name.
std::expected<std::vector<float>, PlayerError> resolve_table(const SoundBank& bank, std::string_view name);
// One table per harmonic, in harmonic order: a pulse for a harmonic with a duty, else its wave.
std::expected<std::vector<std::vector<float>>, PlayerError> resolve_waves(const song::Sound& sound,
                                                                          const SoundBank& bank);
// +1 where i/n < duty, else -1.
std::vector<float> pulse_table(float duty, std::size_t n);

}  // namespace songloom::track::player
