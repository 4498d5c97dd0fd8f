/*
 * Picks the constant table for a language and hands it back by reference, copying nothing.
 */
#include "texts/texts.hpp"

#include "texts/texts.hpp"

namespace rallox::game {

const Texts& texts_of(rallox_logic::Language language) {
  using rallox_logic::Language;
  // There is no default case, so compiler switch warnings can flag a newly added language that
  // lacks one.
  switch (language) {
    case Language::German:
      return german_texts();
    case Language::English:
      return english_texts();
    case Language::French:
      return french_texts();
    case Language::Spanish:
      return spanish_texts();
    case Language::Chinese:
      return chinese_texts();
    case Language::Japanese:
      return japanese_texts();
  }
  return english_texts();
}

}  // namespace rallox::game
