#pragma once
// The interface's two fonts: the main font for Latin text, digits and symbols, carried inside the
// program, and a fallback for Chinese and Japanese: the first system CJK font that loads, else a
// small subset carried inside the program that has the metrics of every CJK character of the
// interface but no outlines (its text takes the right space but shows no shapes).
//
// A third font, carried inside the program, holds the few symbols the interface draws that
// neither of the two has (the scroll hints, the reversed-course mark). It is not in the pair: the
// font store falls back to every font it holds, in the order they were added, for a word that the
// pair cannot draw, and the symbols stand as words of their own.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/text/font_id.hpp"
#include "plenvas/text/textlayout.hpp"

#include "look/font_pair.hpp"

namespace rallox::fonts {

// Where distributions install CJK fonts, tried in this order (the first face of a collection).
inline constexpr std::array<std::string_view, 18> system_cjk_paths = {
    "/usr/share/fonts/TTF/ChironHeiHK[wght].ttf",
    "/usr/share/fonts/TTF/BIZUDPGothic-Regular.ttf",
    "/usr/share/fonts/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/google-noto-sans-cjk-fonts/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/OTF/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/source-han-sans/SourceHanSans-Regular.otf",
    "/usr/share/fonts/adobe-source-han-sans/SourceHanSans-Regular.otf",
    "/usr/share/fonts/OTF/SourceHanSans-Regular.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/wenquanyi/wqy-microhei/wqy-microhei.ttc",
    "/usr/share/fonts/wqy-microhei/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/TTF/DroidSansFallback.ttf",
};

// Where the fonts come from; tests give their own.
struct Sources {
  std::span<const std::uint8_t> main_font;
  std::span<const std::string_view> system_paths;
  std::span<const std::uint8_t> cjk_subset;
  std::span<const std::uint8_t> symbols;  // none when empty
};

// The fonts carried inside the program and the system paths above.
Sources program_sources();

// The bytes of the fonts carried inside the program.
std::span<const std::uint8_t> embedded_main_font();
std::span<const std::uint8_t> embedded_cjk_subset();
std::span<const std::uint8_t> embedded_symbols();

// Adds the fonts to the font store, the symbols last. Absent only when the main font cannot be
// added. Nothing is reported: an unreadable or unusable file is skipped and the next one tried,
// and unusable symbols leave their characters to the main font's missing-glyph box.
std::optional<FontPair> load(const plenvas::TextContext& text, const Sources& sources);

template <class R>
std::optional<FontPair> load(plenvas::Canvas<R>& canvas) {
  return load(canvas.text_context(), program_sources());
}

// The pair, loaded into `pair` on the first call that succeeds; every call tries again while it
// is absent, so a frame that draws text calls this first and skips its text when it gives none.
template <class R>
std::optional<FontPair> ensure_loaded(FontCache& pair, plenvas::Canvas<R>& canvas,
                                      const Sources& sources = program_sources()) {
  if (!pair) pair = load(canvas.text_context(), sources);
  return pair;
}

}  // namespace rallox::fonts
