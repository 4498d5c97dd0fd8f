/*
 * Packs a paint, its transform, the scissor and the stroke measures into one Params value for the
 * shaders. The gradient_paint overloads first reduce linear, box and radial gradients to one form,
 * a rounded box with a soft edge, while a conic one needs only its centre. make_with_image fills
 * the scissor and stroke fields before it looks at the paint, so they are set on each return path.
 * Its matrices are inverses, leading from drawn positions back into the paint's or scissor's own
 * space.
 */
#include "plenvas/renderer/params.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace plenvas {
namespace {

std::array<float, 4> premul(const Color& c) {
  const Color p = c.premultiplied();
  return {p.r, p.g, p.b, p.a};
}

struct GradientPaint {
  Transform2D mapping;
  std::array<float, 2> extent{};
  float radius = 0.0f;
  float feather = 0.0f;
  // Points into the paint, which must outlive this value.
  const GradientColors* colors = nullptr;
  bool conic = false;
};

GradientPaint gradient_paint(const PaintFlavor::LinearGradient& g) {
  const float sx = g.start[0];
  const float sy = g.start[1];
  float dx = g.end[0] - sx;
  float dy = g.end[1] - sy;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 0.0001f) {
    dx /= len;
    dy /= len;
  } else {
    // Coinciding ends give no direction, so the y axis stands in; the feather below is then 1.
    dx = 0.0f;
    dy = 1.0f;
  }
  // A box so large that its distance field is the position along the gradient axis.
  constexpr float large = 100000.0f;
  // From (0, 0) to (200, 0) the start lies at 100000 along the box's y axis and the end at 100200.
  // The half-height is 100100, so the distance to that edge runs from -100 to 100, which the
  // feather of 200 spans.
  return {
      Transform2D{dy, -dx, dx, dy, sx - large * dx, sy - large * dy},
      {large, large + 0.5f * len},
      0.0f,
      std::fmax(len, 1.0f),
      &g.colors,
      false,
  };
}

GradientPaint gradient_paint(const PaintFlavor::BoxGradient& g) {
  return {
      Transform2D::translation(g.x + g.width / 2.0f, g.y + g.height / 2.0f),
      {g.width / 2.0f, g.height / 2.0f},
      g.radius,
      g.feather,
      &g.colors,
      false,
  };
}

GradientPaint gradient_paint(const PaintFlavor::RadialGradient& g) {
  // A circle midway between the radii: 20 and 60 give radius 40 and feather 40. Equal radii get a
  // feather of 1, not 0.
  const float r = (g.in_radius + g.out_radius) * 0.5f;
  return {
      Transform2D::translation(g.center[0], g.center[1]), {r, r},    r,
      std::fmax(g.out_radius - g.in_radius, 1.0f),        &g.colors, false,
  };
}

GradientPaint gradient_paint(const PaintFlavor::ConicGradient& g) {
  return {Transform2D::translation(g.center[0], g.center[1]), {0.0f, 0.0f}, 0.0f, 0.0f, &g.colors, true};
}

}  // namespace

ParamMatrix to_param_matrix(const Transform2D& t) {
  return {t.a, t.b, 0.0f, 0.0f, t.c, t.d, 0.0f, 0.0f, t.e, t.f, 1.0f, 0.0f};
}

Params Params::make_with_image(const ImageInfo* image, const Transform2D& transform, const PaintFlavor& paint,
                               std::uint8_t glyph_texture_type, const Scissor& scissor, float stroke_width,
                               float fringe, float stroke_threshold) {
  Params p;

  if (scissor.extent && !((*scissor.extent)[0] < -0.5f) && !((*scissor.extent)[1] < -0.5f)) {
    const Transform2D& s = scissor.transform;
    p.scissor_mat = to_param_matrix(s.inverse());
    p.scissor_ext = *scissor.extent;
    // Counted in fringes: a scale of 2 with a fringe of 0.5 gives 4.
    p.scissor_scale = {std::sqrt(s.a * s.a + s.c * s.c) / fringe, std::sqrt(s.b * s.b + s.d * s.d) / fringe};
  } else {
    p.scissor_ext = {1.0f, 1.0f};
    p.scissor_scale = {1.0f, 1.0f};
  }

  // Half the width plus half a fringe, counted in fringes: width 3 with fringe 1 gives 2.
  p.stroke_mult = (0.5f * stroke_width + 0.5f * fringe) / fringe;
  p.stroke_thr = stroke_threshold;
  p.glyph_texture_type = glyph_texture_type;

  if (const auto* color = std::get_if<PaintFlavor::Color>(&paint.value)) {
    p.inner_col = p.outer_col = premul(color->color);
    p.shader_type = ShaderType::FillColor;
    p.paint_mat = to_param_matrix(transform.inverse());
    return p;
  }

  if (const auto* img = std::get_if<PaintFlavor::Image>(&paint.value)) {
    // Without image info the paint fields keep their initial values.
    if (image == nullptr) return p;
    p.extent = {1.0f, 1.0f};
    p.inner_col = p.outer_col = premul(img->tint);
    Transform2D mapping{img->x_axis[0], img->x_axis[1], img->y_axis[0], img->y_axis[1], img->origin[0], img->origin[1]};
    if (image->flags.contains(ImageFlags::FLIP_Y)) {
      // Starts at the far end of the y axis and runs back: origin (10, 20) with y axis (0, 50)
      // becomes (10, 70) with (0, -50).
      mapping = Transform2D{img->x_axis[0],
                            img->x_axis[1],
                            -img->y_axis[0],
                            -img->y_axis[1],
                            img->origin[0] + img->y_axis[0],
                            img->origin[1] + img->y_axis[1]};
    }
    p.paint_mat = to_param_matrix(mapping.then(transform).inverse());
    p.shader_type = ShaderType::FillImage;
    switch (image->format) {
      case PixelFormat::Rgb8:
        p.tex_type = 0.0f;
        break;
      case PixelFormat::Gray8:
        p.tex_type = 2.0f;
        break;
      case PixelFormat::Rgba8:
        p.tex_type = image->flags.contains(ImageFlags::PREMULTIPLIED) ? 0.0f : 1.0f;
        break;
    }
    return p;
  }

  const GradientPaint g = std::visit(
      [](const auto& flavor) -> GradientPaint {
        if constexpr (requires { gradient_paint(flavor); }) {
          return gradient_paint(flavor);
        } else {
          // Colour and image paints have returned above, but visit must compile for each
          // alternative.
          return {};
        }
      },
      paint.value);
  p.paint_mat = to_param_matrix(g.mapping.then(transform).inverse());
  p.extent = g.extent;
  p.radius = g.radius;
  p.feather = g.feather;
  if (const auto* two = std::get_if<TwoStop>(g.colors)) {
    p.inner_col = premul(two->start_color);
    p.outer_col = premul(two->end_color);
    p.shader_type = g.conic ? ShaderType::FillGradientConic : ShaderType::FillGradient;
  } else {
    // Two colours cannot hold a longer list of stops, so inner_col and outer_col keep their
    // initial values.
    p.shader_type = g.conic ? ShaderType::FillImageGradientConic : ShaderType::FillImageGradient;
  }
  return p;
}

}  // namespace plenvas
