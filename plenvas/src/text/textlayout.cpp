/*
 * Turns UTF-8 text into glyphs with positions, using ICU to split the text and HarfBuzz to shape
 * the pieces. `shape` first asks the run cache; on a miss a ShapeRun loads the text into the
 * context's shared Segmenter, walks the bidi runs, cuts them into words and shapes each through
 * the word cache. Cached runs hold no placement: alignment, baseline and pen positions are worked
 * out on a copy at each call. TextContext is a handle to one shared cell, whose borrow count ends
 * the process when uses conflict.
 */
#include "plenvas/text/textlayout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <system_error>

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include "basis/hash.hpp"
#include "basis/saturate.hpp"
#include "basis/whole_file.hpp"
#include "plenvas/format.hpp"

namespace plenvas {

namespace {

// Ends the process, so it is kept for broken borrow rules, a full font store and missing ICU
// objects; what a caller can handle goes back as an ErrorKind.
[[noreturn]] void fail(const char* message) {
  std::fprintf(stderr, "TextContext: %s\n", message);
  std::abort();
}

// Entries are stored in text order, so both offsets rise and the table can be binary searched by
// byte.
struct DecodedChar {
  std::size_t byte = 0;   // first byte in the text
  std::uint32_t u16 = 0;  // first UTF-16 unit
  char32_t cp = 0;
};

// One code point at `pos`; a malformed sequence counts as one byte of U+FFFD.
std::pair<char32_t, std::size_t> decode_one(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
  // below 0x80, and is refused.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte from F8 up, which starts no sequence.
    return {0xFFFD, 1};
  }
  // A sequence cut off by the end of the text gives up its lead byte alone; the bytes after it are
  // decoded on their own.
  if (pos + len > s.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogate values are refused too, so `load` never writes half a pair into the UTF-16 text.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

std::vector<char32_t> decode_chars(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < s.size();) {
    const auto [cp, len] = decode_one(s, pos);
    out.push_back(cp);
    pos += len;
  }
  return out;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }

// Also true for a word without glyphs.
bool all_white_space(const ShapedWord& word) {
  return std::ranges::all_of(word.glyphs, [](const ShapedGlyph& g) { return is_white_space(g.codepoint); });
}

// The low byte goes first whatever the machine's own order, so the hash of a width does not depend
// on it. `out` needs room for four bytes.
void append_le32(char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

// The text as ICU wants it, with maps between its UTF-16 units and the UTF-8 bytes.
struct Segmenter {
  // ICU reads the text in place and `line` refers back to `paragraph`, so u16 must not change
  // while either is in use.
  UBiDi* paragraph = nullptr;
  UBiDi* line = nullptr;
  UBreakIterator* line_breaks = nullptr;
  UBreakIterator* graphemes = nullptr;

  std::u16string u16;
  std::vector<std::size_t> u16_to_byte;  // one more than u16, the last the text's length
  std::vector<bool> boundary;            // per byte and the end: starts a character
  std::vector<DecodedChar> chars;

  Segmenter() {
    UErrorCode status = U_ZERO_ERROR;
    paragraph = ubidi_open();
    line = ubidi_open();
    // A fixed locale: the rules must not change with the environment the game runs in.
    line_breaks = ubrk_open(UBRK_LINE, "en", nullptr, 0, &status);
    // ICU calls return at once when handed a failed status, so an error from the first open must
    // not reach the second. The pointers are what gets checked.
    status = U_ZERO_ERROR;
    graphemes = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &status);
    if (!paragraph || !line || !line_breaks || !graphemes) fail("the text analysers could not be created");
  }
  ~Segmenter() {
    ubrk_close(graphemes);
    ubrk_close(line_breaks);
    ubidi_close(line);
    ubidi_close(paragraph);
  }

  // Replaces the previous text, so offsets taken from it no longer apply. A character never has
  // more UTF-16 units than bytes, so the size limit also keeps unit counts within ICU's 32-bit
  // lengths.
  bool load(std::string_view text) {
    if (text.size() >= std::size_t(std::numeric_limits<std::int32_t>::max() / 2)) return false;
    u16.clear();
    u16_to_byte.clear();
    chars.clear();
    boundary.assign(text.size() + 1, false);
    for (std::size_t pos = 0; pos < text.size();) {
      const auto [cp, len] = decode_one(text, pos);
      chars.push_back({pos, std::uint32_t(u16.size()), cp});
      boundary[pos] = true;
      // Above U+FFFF a character takes a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
      // give D83D and lower ten DE00.
      if (cp >= 0x10000) {
        u16.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
        u16.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        u16_to_byte.push_back(pos);
        u16_to_byte.push_back(pos + 1);  // inside the character: never a boundary
      } else {
        u16.push_back(char16_t(cp));
        u16_to_byte.push_back(pos);
      }
      pos += len;
    }
    // The end counts as a boundary so that a run or word reaching it passes the checks in `run`
    // and `cut`.
    boundary[text.size()] = true;
    u16_to_byte.push_back(text.size());
    return true;
  }

  // Byte offsets (relative to `from`) after which a line may break within [from, to).
  void line_break_offsets(std::uint32_t from, std::uint32_t to, std::vector<std::size_t>& out) {
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(line_breaks, reinterpret_cast<const UChar*>(u16.data()) + from, std::int32_t(to - from), &status);
    if (U_FAILURE(status)) return;
    // The iterator starts at 0, so the first step already passes the start. The end of the range
    // is reported last and closes the final piece.
    for (std::int32_t p = ubrk_next(line_breaks); p != UBRK_DONE; p = ubrk_next(line_breaks)) {
      // Units become bytes here: in "é a" the break before the a is at unit 2 but byte 3.
      out.push_back(u16_to_byte[from + std::uint32_t(p)] - u16_to_byte[from]);
    }
  }

  // Grapheme boundaries of the word at byte `start` of the loaded text, relative to the word.
  std::vector<std::size_t> grapheme_offsets(std::size_t start, std::size_t length) {
    // Needs the text loaded, with `start` on a character. An e with a combining acute, then x,
    // gives 0, 3 and 4: the accent's two bytes stay with their letter.
    std::vector<std::size_t> out;
    const auto first = std::ranges::lower_bound(chars, start, {}, &DecodedChar::byte);
    const auto last = std::ranges::lower_bound(chars, start + length, {}, &DecodedChar::byte);
    if (first == chars.end()) return out;
    const std::uint32_t from = first->u16;
    // A word that ends with the text has no character after it, so the unit count serves as its
    // end.
    const std::uint32_t to = last == chars.end() ? std::uint32_t(u16.size()) : last->u16;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(graphemes, reinterpret_cast<const UChar*>(u16.data()) + from, std::int32_t(to - from), &status);
    if (U_FAILURE(status)) return out;
    // Unlike the line breaks, this list includes 0, which `cut` has to step over.
    for (std::int32_t p = ubrk_first(graphemes); p != UBRK_DONE; p = ubrk_next(graphemes)) {
      out.push_back(u16_to_byte[from + std::uint32_t(p)] - start);
    }
    return out;
  }
};

// Builds the key for both caches. Position, alignment and baseline are left out because `shape`
// applies them after the lookup.
ShapingId ShapingId::make(const TextSettings& settings, std::string_view text, std::optional<float> max_width) {
  ShapingId id;
  // The size is kept in tenths, so 14.5 becomes 145.
  id.size = basis::saturating_cast<std::uint32_t>(settings.font_size * 10.0f);
  std::uint64_t hash = basis::fnv1a64(text);
  // FF never occurs in valid UTF-8, so the text's last bytes cannot be taken for the width's.
  const char end = char(0xFF);
  hash = basis::fnv1a64_continue(hash, {&end, 1});
  // Without a limit nothing is added, so unlimited text hashes different bytes from the same text
  // with a width.
  if (max_width) {
    char bytes[4];
    append_le32(bytes, static_cast<std::uint32_t>(basis::saturating_cast<std::int32_t>(*max_width)));
    hash = basis::fnv1a64_continue(hash, {bytes, 4});
  }
  id.text_hash = hash;
  id.font_ids = settings.font_ids;
  id.variation_hash = settings.font_variations.hash();
  return id;
}

}  // namespace plenvas

std::size_t std::hash<plenvas::ShapingId>::operator()(const plenvas::ShapingId& id) const noexcept {
  // The text hash already spreads well; the rest only needs to perturb it.
  std::uint64_t h = id.text_hash;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
  mix(id.size);
  // The added one keeps a font with version 0 and index 0 apart from an empty slot, which mixes in
  // 0. Version 1, index 2 gives 0x100000003.
  for (const auto& font : id.font_ids) mix(font ? (std::uint64_t{font->version} << 32 | font->index) + 1 : 0);
  mix(id.variation_hash);
  return static_cast<std::size_t>(h);
}

namespace plenvas {

TextContextImpl::TextContextImpl()
    : shaping_run_cache_(default_cache_capacity),
      shaped_words_cache_(default_cache_capacity),
      segmenter_(std::make_unique<Segmenter>()) {
  // The first slot holds a null pointer, so `font` answers null for its id and `debug_string`
  // starts at index 1.
  slot_order_.push_back(FontId::from_key(fonts_.insert(nullptr)));
}

// Defined here because unique_ptr needs the complete Segmenter to delete it.
TextContextImpl::~TextContextImpl() = default;

std::expected<FontId, ErrorKind> TextContextImpl::add_font_mem_with_index(std::span<const std::uint8_t> bytes,
                                                                          std::uint32_t face_index) {
  // Cached words, failures among them, were shaped with the earlier set of fonts. They are dropped
  // even if loading then fails.
  shaped_words_cache_.clear();
  // The font gets its own copy, so the caller's bytes need only last for the call.
  auto made = Font::new_with_data(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), face_index);
  if (!made) return std::unexpected(made.error());
  if (font_count() >= std::size_t{std::numeric_limits<std::uint32_t>::max()} - 1) fail("the font store is full");
  const FontId id = FontId::from_key(fonts_.insert(std::move(*made)));
  slot_order_.push_back(id);
  return id;
}

std::expected<FontId, ErrorKind> TextContextImpl::add_font_file(const std::filesystem::path& path) {
  const auto bytes = basis::read_whole_file(path);
  if (!bytes) return std::unexpected(ErrorKind::io_error(bytes.error()));
  return add_font_mem({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

// Null means an unknown id or the empty first slot. The store owns the font through a unique_ptr,
// so the font itself does not move when the store grows.
const Font* TextContextImpl::font(FontId id) const {
  const std::unique_ptr<Font>* slot = fonts_.get(id.key());
  return slot ? slot->get() : nullptr;
}

Font* TextContextImpl::font_mut(FontId id) {
  std::unique_ptr<Font>* slot = fonts_.get(id.key());
  return slot ? slot->get() : nullptr;
}

std::expected<FontMetrics, ErrorKind> TextContextImpl::measure_font(float size, FontId id,
                                                                    const FontVariations& variations) const {
  const Font* f = font(id);
  if (!f) return std::unexpected(ErrorKind::FontNotFound);
  return f->metrics_with_variations(size, variations);
}

std::expected<TextMetrics, ErrorKind> TextContextImpl::measure_text(float x, float y, std::string_view text,
                                                                    const TextSettings& settings) {
  // With no width limit the text is neither cut nor stopped early.
  return shape(x, y, *this, settings, text, std::nullopt);
}

std::string TextContextImpl::debug_string() const {
  std::string out = "TextContextImpl { fonts: [";
  bool first = true;
  for (std::size_t i = 1; i < slot_order_.size(); ++i) {
    const Font* f = font(slot_order_[i]);
    if (!f) continue;
    out += fmt::format("{}{}: {}", first ? "" : ", ", slot_order_[i], f->debug_string());
    first = false;
  }
  out += "], .. }";
  return out;
}

// An unknown font gives the same empty result as having no variations; no error is reported.
NormalizedCoords normalize_variations(const TextContextImpl& context, FontId id, const FontVariations& variations) {
  if (variations.empty()) return {};
  const Font* f = context.font(id);
  if (!f) return {};
  return f->normalize_variations(variations);
}

// Shapes one word in one font. The first result tells whether the font lacked a glyph; byte
// indexes count from the start of the word, and lengths are already scaled to `size`.
std::pair<bool, ShapedWord> shape_word(FontId id, const Font& font, std::string_view word, bool right_to_left,
                                       float size, float letter_spacing, const FontVariations& variations) {
  const FaceRef face = font.face_ref_with_variations(variations);
  const NormalizedCoords& coords = face.coords();
  hb_font_t* hb_font = font.hb_font_for(face);

  // One buffer per thread is reused between words; the reset below clears the previous word's text
  // and properties.
  static thread_local std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                                        &hb_buffer_destroy);
  hb_buffer_t* buf = buffer.get();
  hb_buffer_reset(buf);
  const int length = static_cast<int>(std::min<std::size_t>(word.size(), std::numeric_limits<int>::max()));
  hb_buffer_add_utf8(buf, word.data(), length, 0, length);
  hb_buffer_set_direction(buf, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  // Never the process locale: the same text must shape the same everywhere.
  static const hb_language_t language = hb_language_from_string("en", 2);
  hb_buffer_set_language(buf, language);
  // Fills in only what is still unset, here the script, so direction and language must be set
  // before it.
  hb_buffer_guess_segment_properties(buf);
  hb_shape(hb_font, buf, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buf, nullptr);
  const std::vector<char32_t> chars = decode_chars(word);
  // Turns font units into pixels: at size 16 with 1000 units per em, an advance of 500 becomes 8.
  const float s = size / float(font.units_per_em());

  bool missing = false;
  // Glyph 0 is .notdef, which HarfBuzz gives for a character the font has no glyph for.
  for (unsigned i = 0; i < count; ++i) missing = missing || infos[i].codepoint == 0;

  ShapedWord out;
  const std::size_t paired = std::min<std::size_t>(count, chars.size());
  out.glyphs.reserve(paired);
  for (std::size_t i = 0; i < paired; ++i) {
    ShapedGlyph g;
    g.glyph_id = infos[i].codepoint > 0xFFFF ? 0 : static_cast<std::uint16_t>(infos[i].codepoint);
    // The text went in as UTF-8, so the cluster is a byte offset within the word; `accept` shifts
    // it to the whole text.
    g.byte_index = infos[i].cluster;
    g.codepoint = chars[i];
    g.font_id = id;
    if (const Glyph* glyph = font.glyph(face, g.glyph_id, coords)) {
      g.width = glyph->metrics.width * s;
      g.height = glyph->metrics.height * s;
    }
    g.advance_x = float(positions[i].x_advance) * s;
    g.advance_y = float(positions[i].y_advance) * s;
    g.offset_x = float(positions[i].x_offset) * s;
    g.offset_y = float(positions[i].y_offset) * s;
    // Spacing follows every glyph, the last included, just as the pen moves in `shape`: three
    // advances of 8 with spacing 1 make 27.
    out.width += g.advance_x + letter_spacing;
    out.glyphs.push_back(g);
  }
  return {missing, std::move(out)};
}

// The work of one `shape` call that misses the run cache.
struct ShapeRun {
  TextContextImpl& context;
  const TextSettings& settings;
  std::string_view text;
  std::optional<float> max_width;
  Segmenter& seg;

  std::vector<ShapedGlyph> glyphs;
  // Carries over from one bidi run to the next, so the limit holds for the whole line.
  float line_width = 0.0f;
  // True until a word is placed. Only such a first word is cut when too wide; a later one is left
  // out whole.
  bool first_word = true;
  bool stopped = false;

  // The word through the word cache; a failure is cached like a success.
  std::expected<ShapedWord, ErrorKind> word(std::string_view piece, bool rtl) {
    const ShapingId key = ShapingId::make(settings, piece, max_width);
    if (auto* hit = context.shaped_words_cache_.get(key)) {
      ++context.stats_.word_hits;
      // Returned as a copy: `accept` shifts the byte indexes, and the cached word must keep
      // counting from its own start.
      return *hit;
    }
    ++context.stats_.word_misses;
    auto result = context.find_font(settings, [&](FontId id, const Font& font) {
      return shape_word(id, font, piece, rtl, settings.font_size, settings.letter_spacing, settings.font_variations);
    });
    context.shaped_words_cache_.put(key, result);
    return result;
  }

  // Places the word at the offset and moves the offset past its bytes.
  void accept(std::vector<ShapedWord>& words, ShapedWord shaped, std::size_t& offset, std::size_t length) {
    // A glyph at byte 2 of a word placed at offset 6 ends up at byte 8.
    for (ShapedGlyph& g : shaped.glyphs) g.byte_index += offset;
    words.push_back(std::move(shaped));
    offset += length;
    first_word = false;
  }

  void cut(std::vector<ShapedWord>& words, const ShapedWord& shaped, std::size_t word_start, std::size_t length,
           std::size_t& offset, bool rtl) {
    // Shortens a first word that is too wide. With room for 25 and three letters of 10 each, the
    // sum reaches 30 at the third, so the cut falls at byte 2 and the prefix is 20 wide.
    const float room = *max_width - line_width;
    float sum = 0.0f;
    std::optional<std::size_t> candidate;
    for (const ShapedGlyph& g : shaped.glyphs) {
      sum += g.advance_x + settings.letter_spacing;
      // Reaching the limit exactly counts as too wide, as in `run`. Byte 0 is passed over, since a
      // cut there would leave nothing.
      if (sum >= room && g.byte_index != 0) {
        candidate = g.byte_index;
        break;
      }
    }
    // A word of one glyph, for instance, gets here and yields 0, which the grapheme step below
    // replaces.
    if (!candidate) candidate = shaped.glyphs.empty() ? 0 : shaped.glyphs.back().byte_index;
    const std::vector<std::size_t> boundaries = seg.grapheme_offsets(word_start, length);
    std::size_t c = 0;
    // Boundaries rise, so the last one not past the candidate wins and no grapheme is split.
    for (const std::size_t b : boundaries) {
      if (b <= *candidate) c = b;
    }
    // At least one grapheme is placed even when it is wider than the line; otherwise a narrow
    // limit would give no progress. Without any boundary the whole word is taken.
    if (c == 0) {
      c = length;
      for (const std::size_t b : boundaries) {
        if (b > 0) {
          c = b;
          break;
        }
      }
    }
    if (c > length || !seg.boundary[word_start + c]) return;
    // The prefix is shaped again instead of dropping glyphs, because ligatures and joined letters
    // depend on their neighbours.
    auto prefix = word(text.substr(word_start, c), rtl);
    if (!prefix) return;
    const bool blank = all_white_space(*prefix);
    const float width = prefix->width;
    accept(words, std::move(*prefix), offset, c);
    // Blank text moves the offset but does not widen the line.
    if (!blank) line_width += width;
  }

  // Returns the offset after the run.
  std::size_t run(std::size_t start, std::size_t end, bool rtl) {
    // Expects start < end with both on character boundaries, which `shape_text` checks; `first` is
    // dereferenced on that ground. Throughout the loop the offset equals the start of the next
    // word, whatever the direction.
    std::size_t offset = start;
    const auto first = std::ranges::lower_bound(seg.chars, start, {}, &DecodedChar::byte);
    const auto last = std::ranges::lower_bound(seg.chars, end, {}, &DecodedChar::byte);
    const std::uint32_t u16_from = first->u16;
    const std::uint32_t u16_to = last == seg.chars.end() ? std::uint32_t(seg.u16.size()) : last->u16;

    std::vector<std::size_t> breaks;
    seg.line_break_offsets(u16_from, u16_to, breaks);
    // Also breaks where white space begins or ends, so spaces become words of their own. "ab cd"
    // has line breaks at 3 and 5; this adds 2 and 3, giving "ab", " " and "cd".
    for (auto it = first; it != last && std::next(it) != last; ++it) {
      if (is_white_space(it->cp) != is_white_space(std::next(it)->cp)) breaks.push_back(std::next(it)->byte - start);
    }
    // Sorted first, since unique removes only neighbouring duplicates and the loop below needs
    // rising offsets.
    std::ranges::sort(breaks);
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

    const std::size_t run_length = end - start;
    std::vector<ShapedWord> words;
    std::size_t previous = 0;
    for (const std::size_t b : breaks) {
      // A skipped break leaves `previous` alone, so its bytes join the next piece.
      if (b <= previous || b > run_length || !seg.boundary[start + previous] || !seg.boundary[start + b]) continue;
      const std::size_t word_start = start + previous;
      const std::size_t length = b - previous;
      previous = b;
      auto shaped = word(text.substr(word_start, length), rtl);
      if (!shaped) {
        // A word that could not be shaped leaves no glyphs, but its bytes are still passed so
        // later indexes stay right.
        offset += length;
        continue;
      }
      const float w = shaped->width;
      if (!max_width || line_width + w < *max_width) {
        accept(words, std::move(*shaped), offset, length);
        line_width += w;
      } else if (!first_word) {
        // Spaces that overflow stay on this line without widening it; a word that overflows is
        // left for the caller, its bytes not counted in the offset.
        if (all_white_space(*shaped)) accept(words, std::move(*shaped), offset, length);
        stopped = true;
      } else {
        cut(words, *shaped, word_start, length, offset, rtl);
        stopped = true;
      }
      if (stopped) break;
    }
    // Words were gathered in reading order, while the glyphs inside each already run left to
    // right. Reversing the words puts the whole run in screen order.
    if (rtl) std::ranges::reverse(words);
    for (ShapedWord& w : words) glyphs.insert(glyphs.end(), w.glyphs.begin(), w.glyphs.end());
    return offset;
  }

  std::expected<TextMetrics, ErrorKind> shape_text() {
    TextMetrics result;
    if (text.empty()) return result;
    if (!seg.load(text)) return std::unexpected(ErrorKind::Unspecified);
    UErrorCode status = U_ZERO_ERROR;
    // The level 0 makes left to right the base direction, even for text that starts with a
    // right-to-left letter.
    ubidi_setPara(seg.paragraph, reinterpret_cast<const UChar*>(seg.u16.data()), std::int32_t(seg.u16.size()), 0,
                  nullptr, &status);
    if (U_FAILURE(status) || ubidi_countParagraphs(seg.paragraph) < 1) return result;
    std::int32_t para_start = 0;
    std::int32_t para_limit = 0;
    // Only the first paragraph is laid out; text after its separator is not shaped.
    ubidi_getParagraphByIndex(seg.paragraph, 0, &para_start, &para_limit, nullptr, &status);
    ubidi_setLine(seg.paragraph, para_start, para_limit, seg.line, &status);
    const std::int32_t runs = ubidi_countRuns(seg.line, &status);
    if (U_FAILURE(status)) return std::unexpected(ErrorKind::Unspecified);

    // Runs come from left to right on screen, so their glyphs can simply be appended. `stopped`
    // ends this loop as well once the line is full.
    for (std::int32_t i = 0; i < runs && !stopped; ++i) {
      std::int32_t logical_start = 0;
      std::int32_t length = 0;
      ubidi_getVisualRun(seg.line, i, &logical_start, &length);
      const std::int64_t from = std::int64_t(para_start) + logical_start;
      const std::int64_t to = from + length;
      if (length <= 0 || from < 0 || to > std::int64_t(seg.u16.size())) continue;
      const std::size_t start = seg.u16_to_byte[std::size_t(from)];
      const std::size_t end = seg.u16_to_byte[std::size_t(to)];
      if (start >= end || !seg.boundary[start] || !seg.boundary[end]) continue;
      // Odd bidi levels are right to left. The paragraph object is asked, so the position is the
      // one in the whole text.
      const bool rtl = (ubidi_getLevelAt(seg.paragraph, std::int32_t(from)) & 1) != 0;
      result.final_byte_index = run(start, end, rtl);
    }
    result.glyphs = std::move(glyphs);
    result.width = line_width;
    return result;
  }
};

std::expected<TextMetrics, ErrorKind> shape(float x, float y, TextContextImpl& context, const TextSettings& settings,
                                            std::string_view text, std::optional<float> max_width) {
  // Fetches or makes the unplaced run, then places it for this x, y, alignment and baseline.
  const ShapingId key = ShapingId::make(settings, text, max_width);
  TextMetrics* cached = context.shaping_run_cache_.get(key);
  if (cached) {
    ++context.stats_.run_hits;
  } else {
    ++context.stats_.run_misses;
    ShapeRun work{context, settings, text, max_width, *context.segmenter_, {}, 0.0f, true, false};
    auto result = work.shape_text();
    if (!result) return std::unexpected(result.error());
    // The result is moved into the cache, so it has to be read back from there.
    context.shaping_run_cache_.put(key, std::move(*result));
    cached = context.shaping_run_cache_.get(key);
    if (!cached) return std::unexpected(ErrorKind::Unspecified);
  }
  // A copy, since the positions written below must not reach the cached run.
  TextMetrics metrics = *cached;

  float x0 = x;
  // With x at 100 and a width of 40, centred text starts at 80 and right-aligned text at 60.
  if (settings.text_align == Align::Center) x0 = x - metrics.width / 2.0f;
  if (settings.text_align == Align::Right) x0 = x - metrics.width;

  float ascender = 0.0f;
  float descender = 0.0f;
  // The line takes the highest ascender and lowest descender among the fonts its glyphs use, as
  // fallback may mix several.
  for (const ShapedGlyph& g : metrics.glyphs) {
    const Font* f = context.font(g.font_id);
    if (!f) return std::unexpected(ErrorKind::FontNotFound);
    const float s = settings.font_size / float(f->units_per_em());
    const float a = f->metrics().ascender * s;
    const float d = f->metrics().descender * s;
    if (!std::isnan(a)) ascender = std::max(ascender, a);
    if (!std::isnan(d)) descender = std::min(descender, d);
  }
  const auto line_font = context.find_font(settings, [&](FontId, const Font& f) {
    const float s = settings.font_size / float(f.units_per_em());
    return std::pair{false, std::pair{f.metrics().ascender * s, f.metrics().descender * s}};
  });
  // This lookup runs even for empty text, which therefore also fails when no font is found.
  if (!line_font) return std::unexpected(line_font.error());
  constexpr float epsilon = std::numeric_limits<float>::epsilon();
  // Text without glyphs leaves both at 0, so the line font's values stand in and the baseline
  // still works.
  if (std::fabs(ascender) < epsilon) ascender = line_font->first;
  if (std::fabs(descender) < epsilon) descender = line_font->second;

  float baseline = 0.0f;
  // With y pointing down, an ascender of 12 and a descender of -4 move the baseline by 12 for Top,
  // 4 for Middle and -4 for Bottom.
  switch (settings.text_baseline) {
    case Baseline::Top:
      baseline = ascender;
      break;
    case Baseline::Middle:
      baseline = float((double(ascender) + double(descender)) / 2.0);
      break;
    case Baseline::Alphabetic:
      baseline = 0.0f;
      break;
    case Baseline::Bottom:
      baseline = descender;
      break;
  }

  float pen_x = x0;
  float pen_y = y;
  // Both edges start at y, so text without glyphs gets height 0 and the box takes in y itself.
  float min_y = y;
  float max_y = y;
  for (ShapedGlyph& g : metrics.glyphs) {
    g.x = pen_x + g.offset_x;
    // Font offsets point up, the pen down; they are added as they come.
    g.y = std::round(baseline + pen_y) + g.offset_y;
    pen_x += g.advance_x + settings.letter_spacing;
    pen_y += g.advance_y;
    min_y = std::min(min_y, g.y);
    max_y = std::max(max_y, g.y + g.height);
  }
  metrics.x = x0;
  metrics.y = min_y;
  metrics.height = max_y - min_y;
  return metrics;
}

// --- TextContext -------------------------------------------------------------------------------

TextContext::TextContext() : cell_(std::make_shared<Cell>()) {}

// The count is positive for shared borrows, -1 for an exclusive one and 0 when free. Shared
// borrows may overlap each other.
TextContext::Borrow::Borrow(Cell* cell) : cell_(cell) {
  if (cell_->borrows < 0) fail("already borrowed exclusively");
  ++cell_->borrows;
}

// Needs the cell entirely free, so calling a method that borrows exclusively while holding any
// borrow ends the process.
TextContext::BorrowMut::BorrowMut(Cell* cell) : cell_(cell) {
  if (cell_->borrows != 0) fail("already borrowed");
  cell_->borrows = -1;
}

TextContext::BorrowMut TextContext::borrow_mut() const { return BorrowMut(cell_.get()); }
TextContext::Borrow TextContext::borrow() const { return Borrow(cell_.get()); }

std::expected<FontId, ErrorKind> TextContext::add_font_mem(std::span<const std::uint8_t> bytes) const {
  // The temporary borrow lasts until the inner call has returned.
  return borrow_mut()->add_font_mem(bytes);
}

std::expected<FontMetrics, ErrorKind> TextContext::measure_font(const TextSettings& settings) const {
  const BorrowMut impl = borrow_mut();
  // Only the first font id is measured; the others are not tried.
  if (!settings.font_ids[0]) return std::unexpected(ErrorKind::FontNotFound);
  return impl->measure_font(settings.font_size, *settings.font_ids[0], settings.font_variations);
}

std::expected<std::vector<VariationAxisInfo>, ErrorKind> TextContext::font_variation_axes(FontId id) const {
  // A shared borrow is enough for reading, so this may run beside other readers.
  const Borrow impl = borrow();
  const Font* f = impl->font(id);
  if (!f) return std::unexpected(ErrorKind::FontNotFound);
  return f->variation_axes();
}

void TextContext::resize_shaping_run_cache(std::size_t capacity) const {
  borrow_mut()->resize_shaping_run_cache(capacity);
}

void TextContext::resize_shaped_words_cache(std::size_t capacity) const {
  borrow_mut()->resize_shaped_words_cache(capacity);
}

}  // namespace plenvas
