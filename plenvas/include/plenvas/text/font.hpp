#pragma once
// One face of a TrueType or OpenType font held in memory, with its metrics, its variation axes
// and a cache of glyph outlines.
//
// A Font parses its bytes once into one FreeType face (outlines, tables, raster strikes) and one
// HarfBuzz font (shaping). A FaceRef names a set of normalized variation coordinates; whoever
// uses a FaceRef gets those coordinates applied to the shared face first, so faces "made" for
// different variations never disturb each other even though no face is parsed twice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "plenvas/error.hpp"
#include "plenvas/image.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"

struct hb_font_t;  // the shaper's font object

namespace plenvas {

class FontFlags {
 public:
  static const FontFlags REGULAR;
  static const FontFlags ITALIC;
  static const FontFlags BOLD;
  static const FontFlags OBLIQUE;
  static const FontFlags VARIABLE;

  constexpr FontFlags() = default;
  static constexpr FontFlags from_bits(std::uint8_t bits) { return FontFlags(bits); }

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool contains(FontFlags other) const { return (bits_ & other.bits_) == other.bits_; }
  constexpr FontFlags operator|(FontFlags o) const { return FontFlags(std::uint8_t(bits_ | o.bits_)); }
  constexpr FontFlags& operator|=(FontFlags o) {
    bits_ = std::uint8_t(bits_ | o.bits_);
    return *this;
  }
  friend constexpr bool operator==(FontFlags, FontFlags) = default;

 private:
  constexpr explicit FontFlags(std::uint8_t bits) : bits_(bits) {}
  std::uint8_t bits_ = 0;
};

inline constexpr FontFlags FontFlags::REGULAR = FontFlags(1);
inline constexpr FontFlags FontFlags::ITALIC = FontFlags(2);
inline constexpr FontFlags FontFlags::BOLD = FontFlags(4);
inline constexpr FontFlags FontFlags::OBLIQUE = FontFlags(8);
inline constexpr FontFlags FontFlags::VARIABLE = FontFlags(16);

// In font units as the font stores them, or in pixels once scaled.
struct FontMetrics {
  float ascender = 0.0f;
  float descender = 0.0f;  // negative below the baseline
  float height = 0.0f;
  std::uint16_t weight = 400;
  std::uint16_t width = 5;
  FontFlags flags;

  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

// Font units; bearing_x is the box's left edge from the pen, bearing_y its top above the baseline.
struct GlyphMetrics {
  float width = 0.0f;
  float height = 0.0f;
  float bearing_x = 0.0f;
  float bearing_y = 0.0f;

  friend bool operator==(const GlyphMetrics&, const GlyphMetrics&) = default;
};

struct Glyph {
  std::optional<Path<2>> path;  // font units, y up; absent for a bitmap glyph
  GlyphMetrics metrics;
};

struct VariationAxisInfo {
  std::array<char, 4> tag{};  // in reading order: "wght" is 'w', 'g', 'h', 't'
  float min_value = 0.0f;
  float default_value = 0.0f;
  float max_value = 0.0f;
  std::uint16_t name_id = 0;
  bool hidden = false;

  friend bool operator==(const VariationAxisInfo&, const VariationAxisInfo&) = default;
};

// Normalized variation coordinates, 2.14 fixed point, one per axis in the face's order.
using NormalizedCoords = std::vector<std::int16_t>;
inline constexpr std::size_t max_normalized_coords = 64;

// A raster image of a glyph as the font stores it (not decoded).
struct RasterGlyphImage {
  std::int16_t x = 0;  // left edge from the pen, pixels of the strike
  std::int16_t y = 0;  // bottom edge above the baseline, pixels of the strike
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t pixels_per_em = 0;
  bool is_png = false;
  std::span<const std::uint8_t> data;  // borrowed from the font's bytes
};

struct GlyphOutline {
  const Glyph* glyph;  // cached in the Font; its path is present
};
struct GlyphBitmap {
  RgbaImage image;
};
using GlyphRepresentation = std::variant<GlyphOutline, GlyphBitmap>;

class Font;

// The face of a Font under one set of variation coordinates.
class FaceRef {
 public:
  const Font& font() const { return *font_; }
  const NormalizedCoords& coords() const { return coords_; }

 private:
  friend class Font;
  FaceRef(const Font* font, NormalizedCoords coords) : font_(font), coords_(std::move(coords)) {}
  const Font* font_;
  NormalizedCoords coords_;
};

struct GlyphKey {
  std::uint16_t glyph_id = 0;
  std::uint64_t coords_hash = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& key) const noexcept;
};

class Font {
 public:
  // FontUnreadable when the bytes hold no face at that index.
  static std::expected<std::unique_ptr<Font>, ErrorKind> new_with_data(std::vector<std::uint8_t> data,
                                                                       std::uint32_t face_index);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  std::span<const std::uint8_t> data() const { return data_; }
  std::uint32_t face_index() const { return face_index_; }
  const FontMetrics& metrics() const { return metrics_; }
  std::uint16_t units_per_em() const { return units_per_em_; }
  std::size_t glyph_cache_size() const { return glyphs_.size(); }

  std::vector<VariationAxisInfo> variation_axes() const;
  // Each (tag, value) in order; tags the face lacks are ignored, values clamp to the axis.
  FaceRef face_ref_with_variations(const FontVariations& variations) const;
  // Missing trailing coordinates leave their axes at the default; extra ones are ignored.
  FaceRef face_ref_with_normalized_coords(std::span<const std::int16_t> coords) const;
  NormalizedCoords normalize_variations(const FontVariations& variations) const;
  FontMetrics metrics_with_variations(float size, const FontVariations& variations) const;

  // The outline (or PNG strike's box) of a glyph, cached under (glyph id, coordinates); none
  // for a glyph with nothing to draw. `face` must come from this font with `coords`.
  const Glyph* glyph(const FaceRef& face, std::uint16_t glyph_id, std::span<const std::int16_t> coords) const;
  std::optional<GlyphRepresentation> glyph_rendering_representation(const FaceRef& face, std::uint16_t glyph_id,
                                                                    std::uint16_t pixels_per_em,
                                                                    std::span<const std::int16_t> coords) const;
  // The raster strike image of a glyph: the smallest strike of at least pixels_per_em pixels,
  // else the largest.
  std::optional<RasterGlyphImage> raster_image(std::uint16_t glyph_id, std::uint16_t pixels_per_em) const;

  // For the shaper: the shaping font with the face's coordinates applied.
  hb_font_t* hb_font_for(const FaceRef& face) const;

  std::string debug_string() const;

 private:
  struct Handles;
  Font(std::vector<std::uint8_t> data, std::uint32_t face_index);
  void apply_coords(const NormalizedCoords& coords) const;
  std::span<const std::uint8_t> table(std::uint32_t tag) const;

  std::vector<std::uint8_t> data_;
  mutable std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs_;
  mutable bool glyphs_borrowed_ = false;
  std::uint32_t face_index_ = 0;
  FontMetrics metrics_;
  std::uint16_t units_per_em_ = 0;
  std::unique_ptr<Handles> handles_;
};

// FNV-1a over the count as eight little-endian bytes and each coordinate as two.
std::uint64_t coords_hash(std::span<const std::int16_t> coords);

}  // namespace plenvas
