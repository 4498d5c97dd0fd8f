#pragma once
// How something is drawn: paints (solid colour, image, four gradients), stroke settings and text
// settings. All are small copyable values; a multi-stop gradient shares its immutable stop list.

#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/image.hpp"
#include "plenvas/text/font_id.hpp"

namespace plenvas {

struct GradientStop {
  float offset = 0.0f;
  Color color;

  // offset, then r, g, b, a, each by the IEEE-754 total order (−0 before +0, NaNs at the ends).
  friend std::strong_ordering operator<=>(const GradientStop& lhs, const GradientStop& rhs);
  friend bool operator==(const GradientStop& lhs, const GradientStop& rhs) { return (lhs <=> rhs) == 0; }
};

class MultiStopGradient {
 public:
  explicit MultiStopGradient(std::vector<GradientStop> stops, float alpha = 1.0f)
      : stops_(std::make_shared<const std::vector<GradientStop>>(std::move(stops))), alpha_(alpha) {}
  MultiStopGradient(std::initializer_list<GradientStop> stops, float alpha = 1.0f)
      : MultiStopGradient(std::vector<GradientStop>(stops), alpha) {}

  std::span<const GradientStop> stops() const { return *stops_; }
  float alpha() const { return alpha_; }
  // The canvas's alpha multiplications collect here instead of touching the shared stops.
  void multiply_alpha(float factor) { alpha_ *= factor; }
  // How many gradients share this stop list.
  long share_count() const { return stops_.use_count(); }

  // Consecutive stops (first and second, second and third, …), each with its alpha scaled by alpha().
  std::vector<std::pair<GradientStop, GradientStop>> pairs() const;

  // Stop lists element by element (a prefix is smaller), then alpha by the IEEE-754 total order.
  // Equal gradients share one strip texture.
  friend std::strong_ordering operator<=>(const MultiStopGradient& lhs, const MultiStopGradient& rhs);
  friend bool operator==(const MultiStopGradient& lhs, const MultiStopGradient& rhs) { return (lhs <=> rhs) == 0; }

 private:
  std::shared_ptr<const std::vector<GradientStop>> stops_;
  float alpha_;
};

struct TwoStop {
  Color start_color;
  Color end_color;

  friend bool operator==(const TwoStop&, const TwoStop&) = default;
};

using GradientColors = std::variant<TwoStop, MultiStopGradient>;

struct PaintFlavor {
  struct Color {
    plenvas::Color color;
    friend bool operator==(const Color&, const Color&) = default;
  };
  struct Image {
    ImageId id;
    Float2 origin{};  // top-left corner of the image
    Float2 x_axis{};  // the image's top edge
    Float2 y_axis{};  // the image's left edge
    plenvas::Color tint;
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct LinearGradient {
    Float2 start{};
    Float2 end{};
    GradientColors colors;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
  };
  struct BoxGradient {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float radius = 0.0f;   // corner radius
    float feather = 0.0f;  // transition width
    GradientColors colors;
    friend bool operator==(const BoxGradient&, const BoxGradient&) = default;
  };
  struct RadialGradient {
    Float2 center{};
    float in_radius = 0.0f;
    float out_radius = 0.0f;
    GradientColors colors;
    friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
  };
  struct ConicGradient {
    Float2 center{};
    GradientColors colors;
    friend bool operator==(const ConicGradient&, const ConicGradient&) = default;
  };

  using Variant = std::variant<Color, Image, LinearGradient, BoxGradient, RadialGradient, ConicGradient>;
  Variant value;

  // The colours of a gradient flavour, none for a colour or an image.
  const GradientColors* gradient_colors() const;
  // The stop list of a multi-stop gradient flavour, none otherwise.
  const MultiStopGradient* multi_stop() const;
  // The image of an image flavour, none otherwise.
  std::optional<ImageId> image() const;

  friend bool operator==(const PaintFlavor&, const PaintFlavor&) = default;
};

struct Paint {
  PaintFlavor flavor;
  bool anti_alias = true;

  static Paint color(Color color) { return Paint{PaintFlavor{PaintFlavor::Color{color}}, true}; }
  static Paint with_flavor(PaintFlavor flavor) { return Paint{std::move(flavor), true}; }
  static Paint linear_gradient(Float2 start, Float2 end, Color start_color, Color end_color) {
    return Paint{PaintFlavor{PaintFlavor::LinearGradient{start, end, TwoStop{start_color, end_color}}}, true};
  }
  static Paint radial_gradient(Float2 center, float in_radius, float out_radius, Color in_color, Color out_color) {
    return Paint{PaintFlavor{PaintFlavor::RadialGradient{center, in_radius, out_radius, TwoStop{in_color, out_color}}},
                 true};
  }
  // The image rectangle at `position` of `size`, rotated by `angle` radians about its corner.
  static Paint image_tint(ImageId id, Float2 position, Float2 size, float angle, Color tint);

  // Keeps anti_alias.
  void set_color(Color color) { flavor.value.emplace<PaintFlavor::Color>(PaintFlavor::Color{color}); }
};

enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

struct StrokeSettings {
  std::vector<float> dashes;  // alternating on and off lengths; empty = solid
  float miter_limit = 10.0f;
  float line_width = 1.0f;
  float dash_offset = 0.0f;
  bool stencil_strokes = true;  // overlapping parts of the stroke are covered once
  LineCap line_cap_start = LineCap::Butt;
  LineCap line_cap_end = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;

  StrokeSettings with_dash(std::span<const float> dash_values) const {
    StrokeSettings copy = *this;
    copy.dashes.assign(dash_values.begin(), dash_values.end());
    return copy;
  }
};

enum class Baseline : std::uint8_t { Top = 0, Middle = 1, Alphabetic = 2, Bottom = 3 };
enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

using FontTag = std::array<char, 4>;

// Up to four font variation axes in insertion order.
class FontVariations {
 public:
  static constexpr std::size_t max_axes = 4;

  struct Axis {
    std::uint32_t tag = 0;  // first character in the most significant byte
    float value = 0.0f;
    friend bool operator==(const Axis&, const Axis&) = default;
  };

  static constexpr std::uint32_t tag_value(FontTag tag) {
    return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16) |
           (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
  }

  std::optional<float> get(std::uint32_t tag) const;
  // Overwrites a present axis, else appends; a fifth axis stops the program.
  void set(std::uint32_t tag, float value);
  // Moves the last axis into the removed one's place.
  void remove(std::uint32_t tag);

  std::span<const Axis> axes() const { return {axes_.data(), count_}; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // SipHash-1-3 with zero keys over the axes sorted by tag, each as its tag and its value's bits
  // (four little-endian bytes each): independent of insertion order, stable across runs.
  std::uint64_t hash() const;

  friend bool operator==(const FontVariations& lhs, const FontVariations& rhs);

 private:
  std::array<Axis, max_axes> axes_{};
  std::size_t count_ = 0;
};

struct TextSettings {
  std::array<std::optional<FontId>, 8> font_ids{};  // fallback order
  float font_size = 16.0f;
  float letter_spacing = 0.0f;  // added to every glyph advance
  FontVariations font_variations;
  Baseline text_baseline = Baseline::Alphabetic;
  Align text_align = Align::Left;

  TextSettings() = default;
  // Keeps the first eight fonts.
  TextSettings(std::span<const FontId> fonts, float size);

  std::optional<float> font_weight() const;
  void set_font_weight(float weight);
  TextSettings with_font_weight(float weight) const;
  void clear_font_weight();

  std::optional<float> font_slant() const;
  void set_font_slant(float slant);
  TextSettings with_font_slant(float slant) const;
  void clear_font_slant();

  // True when "ital" ≥ 0.5, false when smaller, none when absent.
  std::optional<bool> font_italic() const;
  // Writes "ital" (1 or 0) and then "slnt" (−12 or 0).
  void set_font_italic(bool italic);
  TextSettings with_font_italic(bool italic) const;
  void clear_font_italic();

  std::optional<float> font_variation(FontTag tag) const;
  void set_font_variation(FontTag tag, float value);
  TextSettings with_font_variation(FontTag tag, float value) const;
  void clear_font_variation(FontTag tag);
};

}  // namespace plenvas
