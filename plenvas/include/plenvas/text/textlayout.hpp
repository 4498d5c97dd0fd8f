#pragma once
// The font store of a canvas, the fallback that picks a font for each word, the caches that make
// re-shaping the same strings cheap, and the layout of one line of text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/lru_cache.hpp"
#include "basis/slot_map.hpp"

#include "plenvas/error.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/text/font.hpp"
#include "plenvas/text/font_id.hpp"

namespace plenvas {

// The key of the run and word caches. Letter spacing, alignment, baseline and direction are
// deliberately not in it: they do not change what the shaper returns.
struct ShapingId {
  std::uint32_t size = 0;  // font size × 10, so sizes that agree to a tenth share entries
  std::uint64_t text_hash = 0;
  std::array<std::optional<FontId>, 8> font_ids{};
  std::uint64_t variation_hash = 0;

  static ShapingId make(const TextSettings& settings, std::string_view text, std::optional<float> max_width);

  friend bool operator==(const ShapingId&, const ShapingId&) = default;
};

}  // namespace plenvas

template <>
struct std::hash<plenvas::ShapingId> {
  std::size_t operator()(const plenvas::ShapingId& id) const noexcept;
};

namespace plenvas {

struct ShapedGlyph {
  std::size_t byte_index = 0;  // the glyph's cluster in the whole text
  FontId font_id;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float advance_x = 0.0f;
  float advance_y = 0.0f;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  char32_t codepoint = 0;
  std::uint16_t glyph_id = 0;

  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

struct ShapedWord {
  std::vector<ShapedGlyph> glyphs;
  float width = 0.0f;
};

struct TextMetrics {
  std::vector<ShapedGlyph> glyphs;
  std::size_t final_byte_index = 0;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// How often each cache answered; for tests and tuning.
struct TextCacheStats {
  std::size_t run_hits = 0;
  std::size_t run_misses = 0;
  std::size_t word_hits = 0;
  std::size_t word_misses = 0;
};

struct Segmenter;  // the bidi and break analysers, kept between calls

class TextContextImpl {
 public:
  static constexpr std::size_t default_cache_capacity = 1000;

  TextContextImpl();
  ~TextContextImpl();
  TextContextImpl(const TextContextImpl&) = delete;
  TextContextImpl& operator=(const TextContextImpl&) = delete;

  std::expected<FontId, ErrorKind> add_font_mem(std::span<const std::uint8_t> bytes) {
    return add_font_mem_with_index(bytes, 0);
  }
  std::expected<FontId, ErrorKind> add_font_mem_with_index(std::span<const std::uint8_t> bytes,
                                                           std::uint32_t face_index);
  std::expected<FontId, ErrorKind> add_font_file(const std::filesystem::path& path);

  const Font* font(FontId id) const;
  Font* font_mut(FontId id);
  std::size_t font_count() const { return fonts_.size() - 1; }

  std::expected<FontMetrics, ErrorKind> measure_font(float size, FontId id, const FontVariations& variations) const;
  std::expected<TextMetrics, ErrorKind> measure_text(float x, float y, std::string_view text,
                                                     const TextSettings& settings);

  void clear_caches() { shaped_words_cache_.clear(); }
  void resize_shaping_run_cache(std::size_t capacity) { shaping_run_cache_.resize(capacity); }
  void resize_shaped_words_cache(std::size_t capacity) { shaped_words_cache_.resize(capacity); }

  const TextCacheStats& cache_stats() const { return stats_; }
  std::size_t shaping_run_cache_size() const { return shaping_run_cache_.size(); }
  std::size_t shaped_words_cache_size() const { return shaped_words_cache_.size(); }

  // The font fallback. `callback(FontId, const Font&)` answers {some glyph missing, value}:
  // the listed fonts up to the first empty entry, then every font in the order of addition,
  // and when all miss something, the first font of the store anyway.
  template <class Callback>
  auto find_font(const TextSettings& settings, Callback&& callback) const
      -> std::expected<typename std::invoke_result_t<Callback&, FontId, const Font&>::second_type, ErrorKind> {
    for (const std::optional<FontId>& listed : settings.font_ids) {
      if (!listed) break;
      if (const Font* f = font(*listed)) {
        auto [missing, value] = callback(*listed, *f);
        if (!missing) return std::move(value);
      }
    }
    std::optional<FontId> first;
    for (std::uint32_t i = 1; i < slot_order_.size(); ++i) {
      const FontId id = slot_order_[i];
      const Font* f = font(id);
      if (!f) continue;
      if (!first) first = id;
      auto [missing, value] = callback(id, *f);
      if (!missing) return std::move(value);
    }
    if (!first) return std::unexpected(ErrorKind::FontNotFound);
    return std::move(callback(*first, *font(*first)).second);
  }

  std::string debug_string() const;

 private:
  friend std::expected<TextMetrics, ErrorKind> shape(float x, float y, TextContextImpl& context,
                                                     const TextSettings& settings, std::string_view text,
                                                     std::optional<float> max_width);
  friend struct ShapeRun;

  // Slot 0 holds no font, so no id of a real font is all zeros.
  basis::SlotMap<std::unique_ptr<Font>> fonts_;
  basis::LruCache<ShapingId, TextMetrics> shaping_run_cache_;
  basis::LruCache<ShapingId, std::expected<ShapedWord, ErrorKind>> shaped_words_cache_;
  std::vector<FontId> slot_order_;  // ids in slot order, index 0 the empty slot
  std::unique_ptr<Segmenter> segmenter_;
  TextCacheStats stats_;
};

// Lays out the first paragraph of `text` on one line at (x, y); with max_width, the line stops
// at the last word that fits (a lone word too wide is cut at a grapheme boundary).
std::expected<TextMetrics, ErrorKind> shape(float x, float y, TextContextImpl& context, const TextSettings& settings,
                                            std::string_view text, std::optional<float> max_width);

// Shapes one word with one font; `first` tells whether some glyph is missing from the font.
std::pair<bool, ShapedWord> shape_word(FontId id, const Font& font, std::string_view word, bool right_to_left,
                                       float size, float letter_spacing, const FontVariations& variations);

// The font's normalized coordinates for the variations; empty for no variations or no font.
NormalizedCoords normalize_variations(const TextContextImpl& context, FontId id, const FontVariations& variations);

// A shared, single-thread handle to one text context. Every operation borrows the context for
// its own duration; borrowing it while it is borrowed exclusively stops the program.
class TextContext {
 public:
  class Borrow;
  class BorrowMut;

  TextContext();

  BorrowMut borrow_mut() const;
  Borrow borrow() const;

  std::expected<FontId, ErrorKind> add_font_mem(std::span<const std::uint8_t> bytes) const;
  // The metrics of the settings' first font at their size and variations.
  std::expected<FontMetrics, ErrorKind> measure_font(const TextSettings& settings) const;
  std::expected<std::vector<VariationAxisInfo>, ErrorKind> font_variation_axes(FontId id) const;
  void resize_shaping_run_cache(std::size_t capacity) const;
  void resize_shaped_words_cache(std::size_t capacity) const;

 private:
  struct Cell {
    TextContextImpl impl;
    int borrows = 0;  // > 0 shared borrows, -1 exclusive
  };
  std::shared_ptr<Cell> cell_;
};

class TextContext::Borrow {
 public:
  ~Borrow() { --cell_->borrows; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  const TextContextImpl& operator*() const { return cell_->impl; }
  const TextContextImpl* operator->() const { return &cell_->impl; }

 private:
  friend class TextContext;
  explicit Borrow(Cell* cell);
  Cell* cell_;
};

class TextContext::BorrowMut {
 public:
  ~BorrowMut() { cell_->borrows = 0; }
  BorrowMut(const BorrowMut&) = delete;
  BorrowMut& operator=(const BorrowMut&) = delete;
  TextContextImpl& operator*() const { return cell_->impl; }
  TextContextImpl* operator->() const { return &cell_->impl; }

 private:
  friend class TextContext;
  explicit BorrowMut(Cell* cell);
  Cell* cell_;
};

}  // namespace plenvas
