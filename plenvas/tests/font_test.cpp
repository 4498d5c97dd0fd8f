/*
 * Loads font files and checks what is read from them: metrics and flags, outlines, variation axes,
 * embedded pictures and the diagnostic text. Each test reads the bytes of a file, builds a font
 * from them and, where glyphs are needed, asks the font for a face reference that carries
 * normalized axis coordinates. Glyph lookups then take that face, a glyph id and the coordinates,
 * and go through a cache owned by the font, so several tests compare pointers and the cache size.
 * Some expectations rest on DejaVu files from the system, the others on small fixtures whose
 * glyphs are known.
 */
#include "plenvas/text/font.hpp"
#include "plenvas/format.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

// An absolute system path: tests that use it need the DejaVu fonts installed there.
constexpr const char* dejavu_dir = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened records a failure and yields an empty vector, which the font
// constructor then refuses as unreadable.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// GoogleTest's fatal assertions need a function returning void, so a failed load is recorded with
// EXPECT and handed back as a null pointer.
std::unique_ptr<Font> load(const std::string& path, std::uint32_t face_index = 0) {
  auto font = Font::new_with_data(read_bytes(path), face_index);
  EXPECT_TRUE(font.has_value()) << path;
  return font ? std::move(*font) : nullptr;
}

// PLENVAS_TEST_FONTS has to be defined by the build as a string literal, since it is joined to "/"
// at compile time.
std::string fixture(const char* name) { return std::string(PLENVAS_TEST_FONTS "/") + name; }

// Glyph ids of the fixtures: .notdef, space, A, B.
constexpr std::uint16_t fixture_space = 1;
constexpr std::uint16_t fixture_a = 2;
constexpr std::uint16_t fixture_b = 3;

// The count comes back as a signed difference; the cast lets callers compare it with unsigned
// literals without sign warnings.
std::size_t count_verbs(const Path<2>& path, PackedVerb verb) {
  return static_cast<std::size_t>(std::ranges::count(path.verbs(), verb));
}

TEST(Font, MetricsAndFlags) {
  const FontFlags R = FontFlags::REGULAR, I = FontFlags::ITALIC, B = FontFlags::BOLD, O = FontFlags::OBLIQUE,
                  V = FontFlags::VARIABLE;
  struct Case {
    std::string path;
    std::uint16_t units_per_em;
    float ascender, descender, height;
    std::uint16_t weight, width;
    FontFlags flags;
  };
  const std::string dv = dejavu_dir;
  // Ascender, descender and height are in font units, unscaled. Weight and flags are independent:
  // oblique_v3.ttf has weight 700 but is not flagged BOLD. REGULAR can also stand beside ITALIC,
  // as the file without an OS/2 table shows.
  const Case cases[] = {
      {dv + "DejaVuSans.ttf", 2048, 1901, -483, 2384, 400, 5, R},
      {dv + "DejaVuSans-Bold.ttf", 2048, 1901, -483, 2384, 700, 5, R | B},
      {dv + "DejaVuSans-Oblique.ttf", 2048, 1901, -483, 2384, 400, 5, I},
      {dv + "DejaVuSansCondensed.ttf", 2048, 1901, -483, 2384, 400, 4, R},
      // No OS/2 table: weight 400, width 5, regular, and italic from the post table's angle.
      {fixture("no_os2_italic.ttf"), 1000, 800, -200, 1000, 400, 5, R | I},
      // The oblique bit only counts from OS/2 version 4; width classes 0 and 10 become 5.
      {fixture("oblique_v3.ttf"), 1000, 800, -200, 1000, 700, 5, R},
      {fixture("oblique_v4.ttf"), 1000, 800, -200, 1000, 700, 5, O},
      {fixture("bold_italic.ttf"), 1000, 800, -200, 1000, 700, 3, I | B},
      // An OS/2 table too short to hold the selection bits: regular, whatever the bits say.
      {fixture("short_os2.ttf"), 1000, 800, -200, 1000, 400, 5, R},
      {fixture("variable.ttf"), 1000, 800, -200, 1000, 400, 5, R | V},
      {fixture("empty_cff.otf"), 1000, 800, -200, 1000, 400, 5, R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto font = load(c.path);
    // Stops this test on a null font, because the lines below dereference it.
    ASSERT_TRUE(font);
    EXPECT_EQ(font->units_per_em(), c.units_per_em);
    EXPECT_EQ(font->metrics(), (FontMetrics{c.ascender, c.descender, c.height, c.weight, c.width, c.flags}))
        << fmt::format("{}", font->metrics());
    EXPECT_EQ(font->face_index(), 0u);
  }
}

TEST(Font, UnreadableBytes) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {0x00, 0x01, 0x00, 0x00, 0x00},
      std::vector<std::uint8_t>(4096, 0xAB),
  };
  for (const auto& bytes : inputs) {
    const auto font = Font::new_with_data(bytes, 0);
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error().kind(), ErrorKind::FontUnreadable);
  }
  // A single-face file has no second face, and the upper half of an index is no face at all.
  for (const std::uint32_t index : {1u, 0x10000u}) {
    // The low 16 bits of 0x10000 are zero, so looking at those alone would open face 0 and hide
    // the error.
    const auto font = Font::new_with_data(read_bytes(fixture("variable.ttf")), index);
    ASSERT_FALSE(font.has_value()) << index;
    EXPECT_EQ(font.error().kind(), ErrorKind::FontUnreadable);
  }
}

TEST(Font, ScaledMetrics) {
  const auto font = load(fixture("oblique_v3.ttf"));
  // The scale is size over units per em: 16 / 1000 = 0.016, so 800 becomes 12.8, −200 becomes −3.2
  // and 1000 becomes 16. Weight, width and flags are not lengths and stay as they are.
  const FontMetrics m = font->metrics_with_variations(16.0f, {});
  EXPECT_FLOAT_EQ(m.ascender, 12.8f);
  EXPECT_FLOAT_EQ(m.descender, -3.2f);
  EXPECT_FLOAT_EQ(m.height, 16.0f);
  EXPECT_EQ(m.weight, 700);
  EXPECT_EQ(m.width, 5);
  EXPECT_EQ(m.flags, FontFlags::REGULAR);

  // Variations without metric variations in the font give the same values.
  const auto variable = load(fixture("variable.ttf"));
  FontVariations heavy;
  heavy.set(FontVariations::tag_value({'w', 'g', 'h', 't'}), 900.0f);
  const FontMetrics mv = variable->metrics_with_variations(16.0f, heavy);
  EXPECT_FLOAT_EQ(mv.ascender, 12.8f);
  EXPECT_FLOAT_EQ(mv.descender, -3.2f);
  EXPECT_FLOAT_EQ(mv.height, 16.0f);
  EXPECT_EQ(mv.flags, FontFlags::REGULAR | FontFlags::VARIABLE);
}

TEST(Font, OutlinesAreCachedAndSpacesAreNot) {
  const auto font = load(fixture("oblique_v3.ttf"));
  const FaceRef face = font->face_ref_with_normalized_coords({});

  // A null result must leave no entry behind, so the cache size is checked after each of the two
  // misses.
  EXPECT_EQ(font->glyph(face, fixture_space, {}), nullptr);
  EXPECT_EQ(font->glyph_cache_size(), 0u);
  EXPECT_EQ(font->glyph(face, 999, {}), nullptr);  // beyond the glyph count
  EXPECT_EQ(font->glyph_cache_size(), 0u);

  const Glyph* a = font->glyph(face, fixture_a, {});
  ASSERT_NE(a, nullptr);
  // The order is width, height, left bearing, top bearing, in font units. The outline therefore
  // spans x from 100 to 500 and y from 0 to 700, which agrees with the extreme coordinates checked
  // below.
  EXPECT_EQ(a->metrics, (GlyphMetrics{400, 700, 100, 700}));
  ASSERT_TRUE(a->path.has_value());
  EXPECT_EQ(a->path->verbs().front(), PackedVerb::MoveTo);
  EXPECT_EQ(a->path->verbs().back(), PackedVerb::Close);
  EXPECT_EQ(count_verbs(*a->path, PackedVerb::Close), 1u);
  EXPECT_FLOAT_EQ(a->path->dist_tol(), 0.01f);
  const auto xs = a->path->coords();
  // The projection picks the point with the smallest x, and the index then reads that x from the
  // returned point.
  EXPECT_EQ(std::ranges::min(xs, {}, [](const Float2& p) { return p[0]; })[0], 100.0f);
  EXPECT_EQ(std::ranges::max(xs, {}, [](const Float2& p) { return p[1]; })[1], 700.0f);

  // The same pointer and an unchanged size show that the second lookup was served from the cache.
  EXPECT_EQ(font->glyph(face, fixture_a, {}), a);
  EXPECT_EQ(font->glyph_cache_size(), 1u);
}

TEST(Font, DejaVuOutlines) {
  const auto font = load(std::string(dejavu_dir) + "DejaVuSans.ttf");
  const FaceRef face = font->face_ref_with_variations({});
  EXPECT_TRUE(face.coords().empty());
  EXPECT_TRUE(font->variation_axes().empty());
  // "o" has an outer and an inner contour, each closed; quadratic pieces become cubics.
  const std::uint16_t o = 82;
  const Glyph* glyph = font->glyph(face, o, {});
  ASSERT_NE(glyph, nullptr);
  ASSERT_TRUE(glyph->path.has_value());
  EXPECT_EQ(count_verbs(*glyph->path, PackedVerb::MoveTo), 2u);
  EXPECT_EQ(count_verbs(*glyph->path, PackedVerb::Close), 2u);
  EXPECT_GT(count_verbs(*glyph->path, PackedVerb::BezierTo), 0u);
  EXPECT_GT(glyph->metrics.width, 0.0f);
  EXPECT_GT(glyph->metrics.bearing_y, 0.0f);
  EXPECT_FALSE(font->raster_image(o, 0xFFFF).has_value());
  const auto representation = font->glyph_rendering_representation(face, o, 32, {});
  ASSERT_TRUE(representation.has_value());
  ASSERT_TRUE(std::holds_alternative<GlyphOutline>(*representation));
  // The outline form refers to the cached glyph itself, not to a copy, hence the pointer
  // comparison.
  EXPECT_EQ(std::get<GlyphOutline>(*representation).glyph, glyph);
}

TEST(Font, VariationAxesAndCoordinates) {
  const auto font = load(fixture("variable.ttf"));
  const std::vector<VariationAxisInfo> axes = font->variation_axes();
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes[0].tag, (std::array<char, 4>{'w', 'g', 'h', 't'}));
  EXPECT_EQ(axes[0].min_value, 100.0f);
  EXPECT_EQ(axes[0].default_value, 400.0f);
  EXPECT_EQ(axes[0].max_value, 900.0f);
  EXPECT_FALSE(axes[0].hidden);
  // OpenType reserves name ids below 256 for predefined names, so an axis name defined by the font
  // starts at 256.
  EXPECT_GE(axes[0].name_id, 256);
  EXPECT_EQ(axes[1].tag, (std::array<char, 4>{'w', 'd', 't', 'h'}));
  EXPECT_EQ(axes[1].min_value, 50.0f);
  EXPECT_EQ(axes[1].max_value, 200.0f);
  EXPECT_TRUE(axes[1].hidden);

  const std::uint32_t wght = FontVariations::tag_value({'w', 'g', 'h', 't'});
  const std::uint32_t wdth = FontVariations::tag_value({'w', 'd', 't', 'h'});
  const std::uint32_t slnt = FontVariations::tag_value({'s', 'l', 'n', 't'});
  struct Case {
    std::vector<std::pair<std::uint32_t, float>> variations;
    NormalizedCoords expected;
  };
  // Coordinates are fixed point with 16384 as 1.0, and the default value maps to 0. Weight 250
  // lies halfway between default 400 and minimum 100: (250 − 400) / (400 − 100) = −0.5, which is
  // −8192. Results follow the font's axis order, weight then width, even when width is set first.
  const Case cases[] = {
      {{}, {0, 0}},
      {{{wght, 900}}, {16384, 0}},
      {{{wght, 250}}, {-8192, 0}},
      {{{wght, 5000}}, {16384, 0}},  // clamped to the axis
      {{{wdth, 200}, {wght, 100}}, {-16384, 16384}},
      {{{slnt, -10}}, {0, 0}},  // an axis the font lacks is ignored
  };
  for (const Case& c : cases) {
    FontVariations v;
    for (const auto& [tag, value] : c.variations) v.set(tag, value);
    // Both routes from variations to coordinates have to agree, as the coordinates are also passed
    // to glyph lookups.
    EXPECT_EQ(font->normalize_variations(v), c.expected);
    EXPECT_EQ(font->face_ref_with_variations(v).coords(), c.expected);
  }

  // Too few coordinates leave the other axes at their defaults; extra ones are ignored.
  EXPECT_EQ(font->face_ref_with_normalized_coords(std::vector<std::int16_t>{16384}).coords(),
            (NormalizedCoords{16384, 0}));
  EXPECT_EQ(font->face_ref_with_normalized_coords(std::vector<std::int16_t>{-8192, 16384, 77, 5}).coords(),
            (NormalizedCoords{-8192, 16384}));
  // A font without axes has no coordinates at all.
  const auto plain = load(fixture("oblique_v3.ttf"));
  // The result is empty rather than a list of zeros, even when a coordinate is supplied as in the
  // next check.
  EXPECT_TRUE(plain->normalize_variations(FontVariations{}).empty());
  EXPECT_TRUE(plain->face_ref_with_normalized_coords(std::vector<std::int16_t>{100}).coords().empty());
}

TEST(Font, GlyphCachePerCoordinates) {
  const auto font = load(fixture("variable.ttf"));
  const NormalizedCoords light{0, 0};
  const NormalizedCoords heavy{16384, 0};
  const FaceRef light_face = font->face_ref_with_normalized_coords(light);
  const FaceRef heavy_face = font->face_ref_with_normalized_coords(heavy);

  // Interleaved on purpose: each face must bring its own coordinates to the shared face.
  const Glyph* a_heavy = font->glyph(heavy_face, fixture_a, heavy);
  const Glyph* a_light = font->glyph(light_face, fixture_a, light);
  ASSERT_NE(a_heavy, nullptr);
  ASSERT_NE(a_light, nullptr);
  EXPECT_NE(a_heavy, a_light);
  EXPECT_EQ(a_light->metrics, (GlyphMetrics{400, 700, 100, 700}));
  // Only the width differs from the light form, 600 against 400, so swapped coordinates would show
  // up here.
  EXPECT_EQ(a_heavy->metrics, (GlyphMetrics{600, 700, 100, 700}));
  EXPECT_EQ(font->glyph_cache_size(), 2u);

  EXPECT_EQ(font->glyph(heavy_face, fixture_a, heavy), a_heavy);
  EXPECT_EQ(font->glyph(light_face, fixture_a, light), a_light);
  EXPECT_EQ(font->glyph_cache_size(), 2u);

  // Glyphs without variations are separate entries per coordinate list all the same.
  const Glyph* b_light = font->glyph(light_face, fixture_b, light);
  const Glyph* b_heavy = font->glyph(heavy_face, fixture_b, heavy);
  ASSERT_NE(b_light, nullptr);
  ASSERT_NE(b_heavy, nullptr);
  EXPECT_EQ(b_light->metrics, b_heavy->metrics);
  EXPECT_EQ(font->glyph_cache_size(), 4u);

  EXPECT_NE(coords_hash(light), coords_hash(heavy));
  // An empty list and a single default coordinate must hash differently, although neither moves an
  // axis.
  EXPECT_NE(coords_hash(NormalizedCoords{}), coords_hash(NormalizedCoords{0}));
}

// The two fixtures hold the same pictures of "A": 4×4 red at 20 ppem and 8×8 blue at 100 ppem,
// both with their bottom-left corner at (2, -1) pixels of the large strike.
class PngStrikes : public ::testing::TestWithParam<const char*> {};

TEST_P(PngStrikes, LargestStrikeSetsTheBoxAndEachSizeItsPicture) {
  const auto font = load(fixture(GetParam()));
  const FaceRef face = font->face_ref_with_normalized_coords({});

  // 0xFFFF is the largest size the parameter can hold; no strike reaches it, so the largest one is
  // returned.
  const auto largest = font->raster_image(fixture_a, 0xFFFF);
  ASSERT_TRUE(largest.has_value());
  EXPECT_TRUE(largest->is_png);
  EXPECT_EQ(largest->pixels_per_em, 100);
  EXPECT_EQ(largest->width, 8);
  EXPECT_EQ(largest->height, 8);
  EXPECT_EQ(largest->x, 2);
  EXPECT_EQ(largest->y, -1);
  const Glyph* a = font->glyph(face, fixture_a, {});
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->path.has_value());
  // Pixels become font units by 1000 / 100 = 10 per pixel: 8 pixels give 80 for width and height,
  // and x = 2 gives 20. The top bearing is the bottom edge plus the height, (−1 + 8) · 10 = 70.
  EXPECT_EQ(a->metrics, (GlyphMetrics{80, 80, 20, 70}));

  struct Case {
    std::uint16_t ppem;
    std::size_t size;
    std::array<std::uint8_t, 4> colour;
  };
  const Case cases[] = {
      {10, 4, {255, 0, 0, 255}},  // smallest strike of at least the size
      {20, 4, {255, 0, 0, 255}},
      {21, 8, {0, 0, 255, 255}},
      {500, 8, {0, 0, 255, 255}},  // nothing that large: the largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppem);
    // The picture keeps the pixel size of its strike instead of being scaled to the request:
    // asking for 10 still gives the 4×4 image made for 20.
    const auto representation = font->glyph_rendering_representation(face, fixture_a, c.ppem, {});
    ASSERT_TRUE(representation.has_value());
    ASSERT_TRUE(std::holds_alternative<GlyphBitmap>(*representation));
    const RgbaImage& image = std::get<GlyphBitmap>(*representation).image;
    EXPECT_EQ(image.width, c.size);
    EXPECT_EQ(image.height, c.size);
    // Four bytes per pixel, so 64 or 256 in total. This must hold before the first pixel is
    // compared, or the range could run past the end.
    ASSERT_EQ(image.pixels.size(), c.size * c.size * 4);
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.begin() + 4, c.colour.begin()));
  }

  EXPECT_EQ(font->units_per_em(), 1000);
  EXPECT_EQ(font->metrics(), (FontMetrics{800, -200, 1000, 400, 5, FontFlags::REGULAR}));
  // "B" has no usable picture (none, or bytes that are no PNG): its outline is used instead,
  // where the font reader offers outlines beside colour strikes at all.
  EXPECT_FALSE(font->raster_image(fixture_b, 0xFFFF).has_value());
  const auto b = font->glyph_rendering_representation(face, fixture_b, 100, {});
  // Only sbix.ttf has to deliver the outline; for the other fixture the result is not checked.
  if (std::string_view(GetParam()) == "sbix.ttf") {
    ASSERT_TRUE(b.has_value());
    ASSERT_TRUE(std::holds_alternative<GlyphOutline>(*b));
    EXPECT_EQ(std::get<GlyphOutline>(*b).glyph->metrics, (GlyphMetrics{300, 700, 100, 700}));
  }
  // The space has neither picture nor outline.
  EXPECT_FALSE(font->glyph_rendering_representation(face, fixture_space, 100, {}).has_value());
}

// Runs the test once per file name, which GetParam returns inside the test body.
INSTANTIATE_TEST_SUITE_P(Font, PngStrikes, ::testing::Values("sbix.ttf", "cbdt.ttf"));

TEST(Font, FaceWithoutOutlines) {
  const auto font = load(fixture("empty_cff.otf"));
  const FaceRef face = font->face_ref_with_normalized_coords({});
  // The font itself loads, since its metrics are checked above, but each of its first four glyph
  // ids must come back empty and uncached.
  for (std::uint16_t id = 0; id < 4; ++id) {
    EXPECT_EQ(font->glyph(face, id, {}), nullptr) << id;
    EXPECT_FALSE(font->glyph_rendering_representation(face, id, 16, {}).has_value()) << id;
  }
  EXPECT_EQ(font->glyph_cache_size(), 0u);
}

TEST(Font, DiagnosticForms) {
  // The number is the sum of the flag bits: REGULAR is 1, as the next check shows, so VARIABLE
  // contributes 16.
  EXPECT_EQ(fmt::format("{}", FontFlags::REGULAR | FontFlags::VARIABLE), "FontFlags(17)");
  EXPECT_EQ(fmt::format("{}", FontMetrics{800, -200, 1000, 400, 5, FontFlags::REGULAR}),
            "FontMetrics { ascender: 800, descender: -200, height: 1000, weight: 400, width: 5, flags: FontFlags(1) }");
  const auto font = load(fixture("oblique_v3.ttf"));
  const std::string text = font->debug_string();
  // Only the beginning and the end are compared, which leaves the fields between them free to
  // change.
  EXPECT_TRUE(text.starts_with("Font { data: .., face_index: 0, units_per_em: 1000, metrics: FontMetrics {")) << text;
  EXPECT_TRUE(text.ends_with(", .. }")) << text;
}

}  // namespace
}  // namespace plenvas
