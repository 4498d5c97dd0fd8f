#include "look/fonts.hpp"

#include "embedded/cjk_subset.hpp"
#include "embedded/dejavu_sans.hpp"
#include "embedded/symbol_subset.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rallox::fonts {

namespace {

// C stdio rather than a stream: a stream's iterators throw on a read error such as a folder
// standing where a font is looked for, and a missing font must never stop the game.
std::optional<std::vector<std::uint8_t>> read_whole_file(std::string_view path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(std::string(path).c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

// The first system font that the store accepts; the read buffer goes as soon as the store has
// its own copy (a CJK collection is tens of megabytes).
std::optional<plenvas::FontId> first_system_font(const plenvas::TextContext& text,
                                                 std::span<const std::string_view> paths) {
  for (std::string_view path : paths) {
    auto bytes = read_whole_file(path);
    if (!bytes) continue;
    if (auto id = text.add_font_mem(*bytes)) return *id;
  }
  return std::nullopt;
}

// The first system font, else the subset carried inside the program, else the main font again.
FontPair cjk_fallback_for(const plenvas::TextContext& text, plenvas::FontId main, const Sources& sources) {
  if (auto system = first_system_font(text, sources.system_paths)) return FontPair{main, *system};
  if (auto subset = text.add_font_mem(sources.cjk_subset)) return FontPair{main, *subset};
  return FontPair{main, main};
}

}  // namespace

std::span<const std::uint8_t> embedded_main_font() { return rallox_embedded::dejavu_sans(); }
std::span<const std::uint8_t> embedded_cjk_subset() { return rallox_embedded::cjk_subset(); }
std::span<const std::uint8_t> embedded_symbols() { return rallox_embedded::symbol_subset(); }

Sources program_sources() {
  return {embedded_main_font(), system_cjk_paths, embedded_cjk_subset(), embedded_symbols()};
}

std::optional<FontPair> load(const plenvas::TextContext& text, const Sources& sources) {
  auto main = text.add_font_mem(sources.main_font);
  if (!main) return std::nullopt;
  const FontPair pair = cjk_fallback_for(text, *main, sources);
  if (!sources.symbols.empty()) (void)text.add_font_mem(sources.symbols);
  return pair;
}

}  // namespace rallox::fonts
