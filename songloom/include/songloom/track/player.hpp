#pragma once

// The common ground of song rendering and playback: the one error type, the look-ups into the
// merged music document, and the pieces every note renderer shares (sound and wave-table
// resolution, envelopes, per-note variation).

#include <songloom/song.hpp>
#include <songloom/song/note.hpp>
#include <songloom/song/sound.hpp>
#include <songloom/track/multisong/layer.hpp>
#include <songloom/track/multisong/motif.hpp>
#include <songloom/track/multisong/reverb.hpp>

#include <quiredoc/error.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::track::player {

struct PlayerError {
  // Fixed order; the values travel nowhere but keep their numbers.
  enum class Kind : std::uint8_t {
    Sink = 0,
    UnknownSound = 1,
    UnknownSong = 2,
    UnknownLayer = 3,
    JumpIndex = 4,
    UnknownMotif = 5,
    CyclicSubtrack = 6,
    UnknownReverb = 7,
    UnknownWave = 8,
    UnknownVoice = 9,
    InvalidNoteText = 10,
    NoteWithoutText = 11,
    SpeechDisabled = 12,
    FileOpen = 13,
    FileDecode = 14,
    Read = 15,
    Parse = 16,
  };

  Kind kind = Kind::Sink;
  std::string name;    // the sound, song, layer, motif, reverb, wave or voice name; the path of a file error
  std::string detail;  // the note-text detail, the system or decoder error text
  std::uint64_t index = 0;
  std::optional<quiredoc::ParseError> parse;

  static PlayerError sink() { return make(Kind::Sink); }
  static PlayerError unknown_sound(std::string name) { return make(Kind::UnknownSound, std::move(name)); }
  static PlayerError unknown_song(std::string name) { return make(Kind::UnknownSong, std::move(name)); }
  static PlayerError unknown_layer(std::string name) { return make(Kind::UnknownLayer, std::move(name)); }
  static PlayerError jump_index(std::uint64_t index) { return make(Kind::JumpIndex, {}, {}, index); }
  static PlayerError unknown_motif(std::string name) { return make(Kind::UnknownMotif, std::move(name)); }
  static PlayerError cyclic_subtrack(std::string name) { return make(Kind::CyclicSubtrack, std::move(name)); }
  static PlayerError unknown_reverb(std::string name) { return make(Kind::UnknownReverb, std::move(name)); }
  static PlayerError unknown_wave(std::string name) { return make(Kind::UnknownWave, std::move(name)); }
  static PlayerError unknown_voice(std::string name) { return make(Kind::UnknownVoice, std::move(name)); }
  static PlayerError invalid_note_text(std::string detail) {
    return make(Kind::InvalidNoteText, {}, std::move(detail));
  }
  static PlayerError note_without_text(std::string sound) { return make(Kind::NoteWithoutText, std::move(sound)); }
  static PlayerError speech_disabled(std::string sound) { return make(Kind::SpeechDisabled, std::move(sound)); }
  static PlayerError file_open(std::string path, std::string error) {
    return make(Kind::FileOpen, std::move(path), std::move(error));
  }
  static PlayerError file_decode(std::string path, std::string error) {
    return make(Kind::FileDecode, std::move(path), std::move(error));
  }
  static PlayerError read(std::string error) { return make(Kind::Read, {}, std::move(error)); }
  static PlayerError document(quiredoc::ParseError error) {
    return make(Kind::Parse, {}, {}, 0, std::optional<quiredoc::ParseError>(std::move(error)));
  }

  std::string message() const;

 private:
  static PlayerError make(Kind kind, std::string name = {}, std::string detail = {}, std::uint64_t index = 0,
                          std::optional<quiredoc::ParseError> parse = std::nullopt) {
    PlayerError error;
    error.kind = kind;
    error.name = std::move(name);
    error.detail = std::move(detail);
    error.index = index;
    error.parse = std::move(parse);
    return error;
  }
};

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

// n copies of the points squeezed one after the other into 0..1; unchanged when n < 2.
std::vector<song::WavePoint> repeat_envelope(const std::vector<song::WavePoint>& points, std::uint32_t n);
std::vector<song::WavePoint> volume_envelope(const song::Note& note, float gain);
std::vector<song::WavePoint> frequency_envelope(const song::Note& note, const song::Tuning& tuning, float root,
                                                float detune);

// Two numbers in -1..1 that vary a note's detune and level, reproducible from the key.
struct Variation {
  float r1 = 0.0f;
  float r2 = 0.0f;
};
Variation variation_of(std::uint32_t key);
// The key of a note: its sound name hashed, mixed with its pitch and start.
std::uint32_t variation_key(std::string_view sound, float pitch, float start);

}  // namespace songloom::track::player
