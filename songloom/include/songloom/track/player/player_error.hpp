/*
 * Carries a failure as a plain value, the error side of the std::expected results that rendering
 * and playback return. A kind tag says which of the shared fields hold anything; the rest stay
 * empty, 0 or absent. The static factories pair each kind with its fields, and all of them go
 * through one private builder.
 */
#pragma once

// The one error of song rendering and playback: what failed and the name it failed on.

#include "quiredoc/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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
    // A further kind takes 17, so that the numbers above keep their meaning.
    Parse = 16,
  };

  // A default-constructed error equals sink(); no kind stands for success, which is the expected's
  // value side.
  Kind kind = Kind::Sink;
  std::string name;    // the sound, song, layer, motif, reverb, wave or voice name; the path of a file error
  std::string detail;  // the note-text detail, the system or decoder error text
  // Filled only by jump_index(); 0 is also a possible index there, so test the kind, not this
  // value.
  std::uint64_t index = 0;
  std::optional<quiredoc::ParseError> parse;

  static PlayerError sink() { return make(Kind::Sink); }
  static PlayerError unknown_sound(std::string name) { return make(Kind::UnknownSound, std::move(name)); }
  static PlayerError unknown_song(std::string name) { return make(Kind::UnknownSong, std::move(name)); }
  static PlayerError unknown_layer(std::string name) { return make(Kind::UnknownLayer, std::move(name)); }
  // The empty braces skip name and detail: jump_index(3) gives JumpIndex with index 3 and no text.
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
  // Both arguments are strings, so swapping path and error would still compile; the path comes
  // first and lands in name.
  static PlayerError file_open(std::string path, std::string error) {
    return make(Kind::FileOpen, std::move(path), std::move(error));
  }
  static PlayerError file_decode(std::string path, std::string error) {
    return make(Kind::FileDecode, std::move(path), std::move(error));
  }
  static PlayerError read(std::string error) { return make(Kind::Read, {}, std::move(error)); }
  // The only factory that fills parse; the 0 merely holds the index's place.
  static PlayerError document(quiredoc::ParseError error) {
    return make(Kind::Parse, {}, {}, 0, std::optional<quiredoc::ParseError>(std::move(error)));
  }

  std::string message() const;

 private:
  // Takes its arguments by value and moves them on, so the factories' strings are not copied.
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

}  // namespace songloom::track::player
