#pragma once

// The interface languages and the translated achievement texts.
//
// `Language` indexes every per-language table of the game (interface texts, course names,
// achievement texts), so its values and their order never change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rallox_logic {

enum class Language : std::uint8_t {
  German = 0,
  English = 1,
  French = 2,
  Spanish = 3,
  Chinese = 4,
  Japanese = 5,
};

inline constexpr std::size_t language_count = 6;

// The following language in table order; after Japanese comes German again.
Language next(Language language);

// The language of the environment: the first two bytes of LANG, compared case-sensitively
// ("de", "fr", "es", "zh", "ja"). Anything else gives English: "en", upper-case letters, a value
// shorter than two bytes, no variable, or a value that is not valid UTF-8.
Language detect_language();

struct AchievementText {
  std::string_view title;
  std::string_view description;

  friend constexpr bool operator==(const AchievementText&, const AchievementText&) = default;
};

// The translated title and description of an achievement. English has no table (the achievement
// carries its English texts itself), so English and unknown ids give none.
std::optional<AchievementText> achievement_text(Language language, std::string_view id);

}  // namespace rallox_logic
