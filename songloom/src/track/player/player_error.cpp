/*
 * Turns a player error into one line of readable text: the kind picks the wording, and the name,
 * index, detail or nested parse error fills it in.
 */
#include "songloom/track/player/player_error.hpp"

#include <fmt/format.h>

namespace songloom::track::player {

std::string PlayerError::message() const {
  switch (kind) {
    case Kind::Sink:
      return "could not create sink";
    case Kind::UnknownSound:
      return fmt::format("unknown sound '{}'", name);
    case Kind::UnknownSong:
      return fmt::format("unknown song '{}'", name);
    case Kind::UnknownLayer:
      return fmt::format("unknown layer '{}'", name);
    case Kind::JumpIndex:
      return fmt::format("no jump at index {}", index);
    case Kind::UnknownMotif:
      return fmt::format("unknown motif '{}'", name);
    case Kind::CyclicSubtrack:
      return fmt::format("cyclic subtrack '{}'", name);
    case Kind::UnknownReverb:
      return fmt::format("unknown reverb '{}'", name);
    case Kind::UnknownWave:
      return fmt::format("unknown wave '{}'", name);
    case Kind::UnknownVoice:
      return fmt::format("unknown voice '{}'", name);
    case Kind::InvalidNoteText:
      return fmt::format("invalid note text: {}", detail);
    case Kind::NoteWithoutText:
      return fmt::format("note on voice sound '{}' has no text", name);
    case Kind::SpeechDisabled:
      return fmt::format("sound '{}' is a voice sound; enable the 'speech' feature", name);
    case Kind::FileOpen:
      return fmt::format("could not open audio file '{}': {}", name, detail);
    case Kind::FileDecode:
      return fmt::format("could not decode audio file '{}': {}", name, detail);
    case Kind::Read:
      return fmt::format("read error: {}", detail);
    case Kind::Parse:
      // The nested parse error can be absent. It is checked before use, and without it the text
      // simply ends after the colon.
      return fmt::format("document error: {}", parse ? parse->message() : std::string());
  }
  // Reached when kind holds a value that has no case above. With no default in the switch,
  // compilers that check enum switches can report a new kind that still lacks its text.
  return {};
}

}  // namespace songloom::track::player
