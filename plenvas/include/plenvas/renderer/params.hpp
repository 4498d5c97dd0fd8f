#pragma once
// The per-draw record the fragment shader colours one command with.

#include <array>
#include <cstdint>

#include "plenvas/canvas/state.hpp"
#include "plenvas/image.hpp"
#include "plenvas/paint.hpp"

namespace plenvas {

enum class ShaderType : std::uint8_t {
  FillGradient = 0,
  FillImage = 1,
  Stencil = 2,
  FillImageGradient = 3,
  FilterImage = 4,
  FillColor = 5,
  TextureCopyUnclipped = 6,
  FillColorUnclipped = 7,
  FillGradientConic = 8,
  FillImageGradientConic = 9,
};

// Matrices are three columns of four floats: (a, b, 0, 0), (c, d, 0, 0), (e, f, 1, 0).
using ParamMatrix = std::array<float, 12>;

struct Params {
  ParamMatrix scissor_mat{};         // inverse scissor transform; zero without a scissor
  ParamMatrix paint_mat{};           // canvas position → the paint's own frame
  std::array<float, 4> inner_col{};  // premultiplied
  std::array<float, 4> outer_col{};  // premultiplied
  std::array<float, 2> scissor_ext{};
  std::array<float, 2> scissor_scale{};
  std::array<float, 2> extent{};
  float radius = 0.0f;
  float feather = 0.0f;
  float stroke_mult = 0.0f;
  float stroke_thr = 0.0f;  // stroke coverage below this is discarded; −1 discards nothing
  float tex_type = 0.0f;    // 0 premultiplied RGBA, 1 straight RGBA, 2 single channel
  ShaderType shader_type = ShaderType::FillGradient;
  std::uint8_t glyph_texture_type = 0;  // 0 none, 1 alpha mask, 2 colour texture
  float image_blur_filter_sigma = 0.0f;
  std::array<float, 2> image_blur_filter_direction{};
  std::array<float, 3> image_blur_filter_coeff{};

  // `image` is the description of the paint's image when the paint is an image paint whose image
  // is in the store, else none. The paint's alphas must already include the state's alpha.
  static Params make_with_image(const ImageInfo* image, const Transform2D& transform, const PaintFlavor& paint,
                                std::uint8_t glyph_texture_type, const Scissor& scissor, float stroke_width,
                                float fringe, float stroke_threshold);

  template <class Texture>
  static Params make(const ImageStore<Texture>& images, const Transform2D& transform, const PaintFlavor& paint,
                     std::uint8_t glyph_texture_type, const Scissor& scissor, float stroke_width, float fringe,
                     float stroke_threshold) {
    const ImageInfo* image = nullptr;
    if (const auto id = paint.image()) image = images.info(*id);
    return make_with_image(image, transform, paint, glyph_texture_type, scissor, stroke_width, fringe,
                           stroke_threshold);
  }

  friend bool operator==(const Params&, const Params&) = default;
};

ParamMatrix to_param_matrix(const Transform2D& t);

}  // namespace plenvas
