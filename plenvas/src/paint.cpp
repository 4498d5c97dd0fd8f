/*
 * Builds and compares paint values and keeps the variable-font axes of a text style. Queries on a
 * PaintFlavor look into its variant and answer null or nullopt for another kind of paint. The
 * weight, slant, italic and free-tag accessors of TextSettings share one FontVariations, a small
 * unordered array whose first count_ slots are in use and whose tags are unique. Its set, remove
 * and hash rely on that, so a change to one must keep it for the others.
 */
#include "plenvas/paint.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "basis/hash.hpp"

namespace plenvas {
namespace {

constexpr std::uint32_t kWeight = FontVariations::tag_value({'w', 'g', 'h', 't'});
constexpr std::uint32_t kSlant = FontVariations::tag_value({'s', 'l', 'n', 't'});
constexpr std::uint32_t kItalic = FontVariations::tag_value({'i', 't', 'a', 'l'});

// Low byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void append_le32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xffu));
}

}  // namespace

std::strong_ordering operator<=>(const GradientStop& lhs, const GradientStop& rhs) {
  // strong_order gives floats a total order, where plain < would leave NaN unordered and -0 equal
  // to +0.
  if (auto c = std::strong_order(lhs.offset, rhs.offset); c != 0) return c;
  if (auto c = std::strong_order(lhs.color.r, rhs.color.r); c != 0) return c;
  if (auto c = std::strong_order(lhs.color.g, rhs.color.g); c != 0) return c;
  if (auto c = std::strong_order(lhs.color.b, rhs.color.b); c != 0) return c;
  return std::strong_order(lhs.color.a, rhs.color.a);
}

std::strong_ordering operator<=>(const MultiStopGradient& lhs, const MultiStopGradient& rhs) {
  const auto a = lhs.stops();
  const auto b = rhs.stops();
  if (auto c = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end()); c != 0) return c;
  return std::strong_order(lhs.alpha(), rhs.alpha());
}

std::vector<std::pair<GradientStop, GradientStop>> MultiStopGradient::pairs() const {
  std::vector<std::pair<GradientStop, GradientStop>> out;
  const auto stops = this->stops();
  // n stops make n - 1 pairs, so none or one makes an empty result. The overall alpha goes into
  // copies: a stop alpha of 0.5 with alpha_ 0.5 comes out as 0.25, and the stored stops stay as
  // they are.
  for (std::size_t i = 1; i < stops.size(); ++i) {
    GradientStop first = stops[i - 1];
    GradientStop second = stops[i];
    first.color.a *= alpha_;
    second.color.a *= alpha_;
    out.emplace_back(first, second);
  }
  return out;
}

const GradientColors* PaintFlavor::gradient_colors() const {
  return std::visit(
      [](const auto& flavor) -> const GradientColors* {
        // Chosen at compile time by the presence of a colors member. The pointer leads into this
        // flavor and is good only while value keeps that alternative.
        if constexpr (requires { flavor.colors; }) {
          return &flavor.colors;
        } else {
          return nullptr;
        }
      },
      value);
}

const MultiStopGradient* PaintFlavor::multi_stop() const {
  const GradientColors* colors = gradient_colors();
  return colors ? std::get_if<MultiStopGradient>(colors) : nullptr;
}

std::optional<ImageId> PaintFlavor::image() const {
  if (const auto* image = std::get_if<Image>(&value)) return image->id;
  return std::nullopt;
}

Paint Paint::image_tint(ImageId id, Float2 position, Float2 size, float angle, Color tint) {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  // The axes are the image's edges, turned by angle in radians. A size of 100 by 50 gives (100, 0)
  // and (0, 50) at angle 0, and about (0, 100) and (-50, 0) at a quarter turn.
  return Paint{PaintFlavor{PaintFlavor::Image{
                   id,
                   position,
                   {c * size[0], s * size[0]},
                   {-s * size[1], c * size[1]},
                   tint,
               }},
               true};
}

std::optional<float> FontVariations::get(std::uint32_t tag) const {
  for (const Axis& axis : axes()) {
    if (axis.tag == tag) return axis.value;
  }
  return std::nullopt;
}

void FontVariations::set(std::uint32_t tag, float value) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (axes_[i].tag == tag) {
      axes_[i].value = value;
      return;
    }
  }
  // Only a new tag needs room, so replacing a value still works when the array is full.
  if (count_ == max_axes) {
    std::fprintf(stderr, "FontVariations: too many axes (max %zu)\n", max_axes);
    std::abort();
  }
  axes_[count_++] = Axis{tag, value};
}

void FontVariations::remove(std::uint32_t tag) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (axes_[i].tag == tag) {
      // The last axis fills the gap, so order is not kept: taking out the first of three leaves
      // the third, then the second.
      axes_[i] = axes_[count_ - 1];
      axes_[--count_] = Axis{};
      return;
    }
  }
}

std::uint64_t FontVariations::hash() const {
  // By tag, which no two axes share. An insertion sort of the at most four axes: std::sort's
  // first pass is unrolled for 16 elements, and GCC 12 warns at -O2 that it would read past
  // this array although it never runs that far.
  std::array<Axis, max_axes> sorted = axes_;
  // Sorting frees the hash from the order of set and remove calls. Tags 3, 1, 2 become 1, 3, 2
  // after i = 1 and 1, 2, 3 after i = 2.
  for (std::size_t i = 1; i < count_; ++i) {
    for (std::size_t j = i; j > 0 && sorted[j].tag < sorted[j - 1].tag; --j) std::swap(sorted[j], sorted[j - 1]);
  }
  std::string bytes;
  for (std::size_t i = 0; i < count_; ++i) {
    append_le32(bytes, sorted[i].tag);
    append_le32(bytes, std::bit_cast<std::uint32_t>(sorted[i].value));
  }
  return basis::siphash13(bytes);
}

bool operator==(const FontVariations& lhs, const FontVariations& rhs) {
  return std::ranges::equal(lhs.axes(), rhs.axes());
}

TextSettings::TextSettings(std::span<const FontId> fonts, float size) : font_size(size) {
  // Fonts beyond the room in font_ids are dropped; with fewer, the remaining slots keep their
  // initial value.
  for (std::size_t i = 0; i < fonts.size() && i < font_ids.size(); ++i) font_ids[i] = fonts[i];
}

std::optional<float> TextSettings::font_weight() const { return font_variations.get(kWeight); }
void TextSettings::set_font_weight(float weight) { font_variations.set(kWeight, weight); }
TextSettings TextSettings::with_font_weight(float weight) const {
  TextSettings copy = *this;
  copy.set_font_weight(weight);
  return copy;
}
void TextSettings::clear_font_weight() { font_variations.remove(kWeight); }

std::optional<float> TextSettings::font_slant() const { return font_variations.get(kSlant); }
void TextSettings::set_font_slant(float slant) { font_variations.set(kSlant, slant); }
TextSettings TextSettings::with_font_slant(float slant) const {
  TextSettings copy = *this;
  copy.set_font_slant(slant);
  return copy;
}
void TextSettings::clear_font_slant() { font_variations.remove(kSlant); }

std::optional<bool> TextSettings::font_italic() const {
  const auto value = font_variations.get(kItalic);
  if (!value) return std::nullopt;
  return *value >= 0.5f;
}
// Writes both axes, so it replaces an earlier slant and may need two free slots. False stores
// zeros; only clear_font_italic removes the axes, and with them a slant from set_font_slant.
void TextSettings::set_font_italic(bool italic) {
  font_variations.set(kItalic, italic ? 1.0f : 0.0f);
  font_variations.set(kSlant, italic ? -12.0f : 0.0f);
}
TextSettings TextSettings::with_font_italic(bool italic) const {
  TextSettings copy = *this;
  copy.set_font_italic(italic);
  return copy;
}
void TextSettings::clear_font_italic() {
  font_variations.remove(kItalic);
  font_variations.remove(kSlant);
}

std::optional<float> TextSettings::font_variation(FontTag tag) const {
  return font_variations.get(FontVariations::tag_value(tag));
}
// Shares its storage with the named setters: the tag wght here replaces the value of
// set_font_weight.
void TextSettings::set_font_variation(FontTag tag, float value) {
  font_variations.set(FontVariations::tag_value(tag), value);
}
TextSettings TextSettings::with_font_variation(FontTag tag, float value) const {
  TextSettings copy = *this;
  copy.set_font_variation(tag, value);
  return copy;
}
void TextSettings::clear_font_variation(FontTag tag) { font_variations.remove(FontVariations::tag_value(tag)); }

}  // namespace plenvas
