/*
 * Shaped text is split into runs of one font, and each run ends up on the canvas as filled paths
 * or textured quads. Shaping works in scaled pixels: position and size are multiplied by
 * text_scale, and the results are divided by it again for drawing and for the returned metrics.
 * The atlas step uses the live canvas to rasterise glyphs it has not cached, so the caller's
 * render target and state must be back in place before the quads are recorded. Those quads are in
 * canvas units, and the current transform is applied to them only when they are recorded. An error
 * stops at the failing run; runs before it are already recorded.
 */
#pragma once
// Text drawing: glyphs through the atlas (small text) or as filled outlines (large text), and the
// canvas's fill_text and measure_text. Included at the end of canvas.hpp, whose class the canvas
// members belong to.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "basis/saturate.hpp"

#include "plenvas/canvas/recording.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"
#include "plenvas/text/atlas.hpp"
#include "plenvas/text/font.hpp"
#include "plenvas/text/textlayout.hpp"

namespace plenvas {

// Above this size (canvas units) text is filled as outlines instead of copied from the atlas.
inline constexpr float atlas_max_font_size = 92.0f;

// The transform's scale rounded to tenths and capped at 7, times the pixel ratio: text is shaped
// at this many pixels per canvas unit, so a slowly zooming transform does not reshape every frame.
inline float text_scale(const Transform2D& transform, float device_px_ratio) {
  // Adding 0.5 before truncating rounds to the nearest tenth: an average scale of 1.26 becomes
  // 13.1, then 13, then 1.3. At a pixel ratio of 2 the result is 2.6.
  const float rounded = std::trunc(transform.average_scale() / 0.1f + 0.5f) * 0.1f;
  // The cap comes before the pixel ratio, so a scale of 9 at ratio 2 gives 14, not 7.
  return std::fmin(rounded, 7.0f) * device_px_ratio;
}

namespace text_detail {

// Undoes the scaling that shaping was given, in place. It must run exactly once per result, and
// only after everything that needs shaping pixels has read them.
inline void unscale_metrics(TextMetrics& metrics, float t) {
  for (ShapedGlyph& g : metrics.glyphs) {
    g.x /= t;
    g.y /= t;
    g.width /= t;
    g.height /= t;
  }
  metrics.x /= t;
  metrics.y /= t;
  metrics.width /= t;
  metrics.height /= t;
}

// Only the lengths grow with the scale. The caller's settings stay as they are, and fill_text
// still reads the unscaled font size from them.
inline TextSettings scaled_settings(const TextSettings& settings, float t) {
  TextSettings scaled = settings;
  scaled.font_size *= t;
  scaled.letter_spacing *= t;
  return scaled;
}

// Rejects the control codes 0 to 31 and 127 to 159, so a newline (10) never reaches the
// rasteriser, while a space (32) and a no-break space (160) pass.
inline bool draws_something(char32_t codepoint) { return codepoint >= 32 && !(codepoint >= 127 && codepoint <= 159); }

// Leaves the canvas's render target and state stack as they were, on every way out.
template <class C>
class TargetAndStateGuard {
 public:
  // Remembers the depth of the state stack, not its contents, so code under the guard must save
  // before it changes the state.
  explicit TargetAndStateGuard(C& canvas)
      : canvas_(canvas), target_(canvas.current_render_target()), states_(canvas.state_count()) {}
  // An early return between save and restore leaves extra states on the stack; they are popped
  // down to the remembered depth.
  ~TargetAndStateGuard() {
    while (canvas_.state_count() > states_) canvas_.restore();
    canvas_.set_render_target(target_);
  }
  TargetAndStateGuard(const TargetAndStateGuard&) = delete;
  TargetAndStateGuard& operator=(const TargetAndStateGuard&) = delete;

 private:
  // The guard holds a reference, so the canvas must outlive it.
  C& canvas_;
  RenderTarget target_;
  std::size_t states_;
};

}  // namespace text_detail

template <class C>
std::expected<GlyphDrawCommands, ErrorKind> GlyphAtlas::render_atlas(C& canvas, FontId font_id, const Font& font,
                                                                     const FaceRef& face,
                                                                     std::span<const PositionedGlyph> glyphs,
                                                                     float font_size, float line_width, RenderMode mode,
                                                                     std::span<const std::int16_t> coords) {
  constexpr float size_f = static_cast<float>(texture_size);
  // Taken before the first change to the canvas, so the error returns inside the loop need no
  // clean-up of their own.
  const text_detail::TargetAndStateGuard guard(canvas);
  GlyphDrawCommands commands;

  // Pixels per font unit: at size 20 with 1000 units per em, k is 0.02.
  const float k = font_size / static_cast<float>(font.units_per_em());
  const std::uint16_t pixels_per_em = basis::saturating_cast<std::uint16_t>(font_size);
  // Half the stroke width, rounded up to whole pixels: the room a stroke needs on each side of the
  // outline. A width of 3 gives 2; fills need none.
  const std::uint32_t lwo =
      mode == RenderMode::Stroke ? basis::saturating_cast<std::uint32_t>(std::ceil(line_width / 2.0f)) : 0;

  for (const PositionedGlyph& positioned : glyphs) {
    const RenderedGlyphId key =
        RenderedGlyphId::make(positioned.glyph_id, font_id, font_size, line_width, mode, positioned.x, coords);
    auto known = rendered_glyphs_.find(key);
    if (known == rendered_glyphs_.end()) {
      const Glyph* glyph = font.glyph(face, positioned.glyph_id, coords);
      std::optional<GlyphRepresentation> representation =
          font.glyph_rendering_representation(face, positioned.glyph_id, pixels_per_em, coords);
      if (glyph == nullptr || !representation) {
        // An empty entry is cached too, so a glyph with nothing to draw is not looked up in the
        // font again.
        rendered_glyphs_.emplace(key, std::nullopt);
        continue;
      }
      const GlyphMetrics metrics = glyph->metrics;
      const auto* outline = std::get_if<GlyphOutline>(&*representation);
      // A picture glyph is copied as it is, so it gets no stroke margin even in stroke mode.
      const std::uint64_t margin = (outline != nullptr && mode == RenderMode::Stroke) ? lwo : 0;
      // Sizes are held in 64 bits so that a value saturated at the 32-bit limit cannot wrap when
      // the margins are added; it then fails to fit and is reported as too large.
      const std::uint64_t gw = basis::saturating_cast<std::uint32_t>(std::ceil(metrics.width * k));
      const std::uint64_t gh = basis::saturating_cast<std::uint32_t>(std::ceil(metrics.height * k));
      // Two spare pixels on each side: the outer one separates neighbouring cells, the inner one
      // belongs to the cell. A glyph 512 units wide at k = 0.02 measures 10.24, so gw is 11 and a
      // fill takes 15 pixels.
      const std::uint64_t rect_w = gw + 2 * margin + 4;
      const std::uint64_t rect_h = gh + 2 * margin + 4;

      std::optional<std::pair<std::size_t, std::size_t>> rect;
      std::size_t texture_index = 0;
      // The first texture with room wins, so gaps in older textures are used before a new one is
      // opened.
      for (; texture_index < glyph_textures_.size(); ++texture_index) {
        rect = glyph_textures_[texture_index].atlas.add_rect(rect_w, rect_h);
        if (rect) break;
      }
      if (!rect) {
        Atlas atlas(texture_size, texture_size);
        rect = atlas.add_rect(rect_w, rect_h);
        // The atlas is still empty here, so a rectangle that does not fit is larger than a whole
        // texture and no further texture would help.
        if (!rect) return std::unexpected(ErrorKind(ErrorKind::GlyphTooLarge));
        auto image = canvas.images().alloc(
            canvas.renderer(), ImageInfo{texture_size, texture_size, ImageFlags::NEAREST, PixelFormat::Rgba8});
        if (!image) return std::unexpected(std::move(image.error()));
        // The texture joins the list only once its image exists, so a failed allocation leaves no
        // entry without an image.
        glyph_textures_.push_back(FontTexture{std::move(atlas), *image});
        texture_index = glyph_textures_.size() - 1;
      }
      const auto [rx, ry] = *rect;
      const ImageId image_id = glyph_textures_[texture_index].image_id;

      RenderedGlyph cell;
      cell.texture_index = texture_index;
      // The cell is the rectangle without its outer pixel: a 15-pixel rectangle at rx = 30 gives a
      // cell of 13 pixels starting at 31.
      cell.atlas_x = static_cast<std::uint32_t>(rx + 1);
      cell.atlas_y = static_cast<std::uint32_t>(ry + 1);
      cell.width = static_cast<std::uint32_t>(rect_w - 2);
      cell.height = static_cast<std::uint32_t>(rect_h - 2);
      cell.bearing_x = basis::saturating_cast<std::int32_t>(std::round(metrics.bearing_x * k));
      cell.bearing_y = basis::saturating_cast<std::int32_t>(std::round(metrics.bearing_y * k));
      cell.color_glyph = outline == nullptr;

      // Rasterising must not inherit the caller's transform or other state, so each glyph starts
      // from a reset one.
      canvas.save();
      canvas.reset();
      if (const auto* bitmap = std::get_if<GlyphBitmap>(&*representation)) {
        // The atlas is RGBA whatever the picture's own format was, so the picture is always
        // written as four channels.
        const RgbaImage resized = resize_nearest(bitmap->image, cell.width, cell.height);
        // An empty picture is not uploaded, but its cell is still cached below.
        if (!resized.pixels.empty()) {
          const ImageSource source = ImageSource::rgba(resized.pixels, resized.width, resized.height, resized.width);
          auto updated = canvas.images().update(canvas.renderer(), image_id, source, cell.atlas_x, cell.atlas_y);
          if (!updated) return std::unexpected(std::move(updated.error()));
        }
      } else {
        const float lw = static_cast<float>(lwo);
        // Puts the outline's left edge at rx + 2 + lw, inside the spare pixels. Vertically the
        // offset counts from the far edge of the texture, because the outline keeps its upward
        // font y here and the cell's rows count the other way.
        canvas.translate({static_cast<float>(rx) - static_cast<float>(cell.bearing_x) + lw + 2.0f,
                          size_f - static_cast<float>(ry) - static_cast<float>(cell.bearing_y) - lw - 2.0f});
        canvas.set_render_target(RenderTarget::of_image(image_id));
        // The fills below add to what the texture holds, and a new texture starts uninitialised,
        // so the whole rectangle is cleared first, outer pixels included.
        canvas.clear_rect({static_cast<float>(rx), size_f - static_cast<float>(ry) - static_cast<float>(rect_h)},
                          {static_cast<float>(rect_w), static_cast<float>(rect_h)}, Color::black());
        canvas.state().composite_operation = {BlendFactor::SrcAlpha, BlendFactor::SrcAlpha, BlendFactor::One,
                                              BlendFactor::One};
        // Eight fills without anti-aliasing, each shifted by its own sub-pixel offset; each
        // adds an eighth where it covers, so the cell holds the coverage in eighths.
        constexpr std::array<std::array<float, 2>, 8> offsets = {
            {{-7, -1}, {-1, -5}, {3, -7}, {5, -3}, {7, 1}, {1, 5}, {-3, 7}, {-5, 3}}};
        // Eight times 0.125 is exactly 1, so a fully covered pixel reaches full coverage; one
        // covered by five of the fills holds 0.625.
        const PaintFlavor eighth{PaintFlavor::Color{Color::rgbaf(0.125f, 0.125f, 0.125f, 1.0f)}};
        for (const auto& [dx, dy] : offsets) {
          canvas.save();
          // The shift comes before the scale, so it is measured in pixels, from -7/16 to 7/16, and
          // not in font units.
          canvas.translate({dx / 16.0f, dy / 16.0f});
          canvas.scale({k, k});
          // Works on a copy: the outline belongs to the font's cache and is shared by later draws.
          Path2 path = *outline->glyph->path;
          if (mode == RenderMode::Stroke) {
            StrokeSettings stroke;
            // The canvas is scaled by k, so the width is divided by it: 3 pixels at k = 0.02 is
            // 150 font units, which scale back to 3.
            stroke.line_width = line_width / k;
            stroke.miter_limit = 10.0f;
            stroke.stencil_strokes = true;
            canvas.stroke_path_internal(path, eighth, false, stroke);
          } else {
            canvas.fill_path_internal(path, eighth, false, FillRule::NonZero);
          }
          canvas.restore();
        }
      }
      canvas.restore();
      // Cached only after the pixels are written, so a glyph that failed is tried again on the
      // next call. The iterator from the lookup was the end of the map and is replaced by the new
      // entry's.
      known = rendered_glyphs_.emplace(key, cell).first;
    }

    if (!known->second) continue;
    const RenderedGlyph& cell = *known->second;
    if (cell.texture_index >= glyph_textures_.size()) continue;
    // Must match the margin chosen when the cell was made, or the quad would be shifted against
    // its picture.
    const float l = cell.color_glyph ? 0.0f : static_cast<float>(lwo);
    Quad quad;
    // Steps back over the stroke margin and the cell's inner spare pixel, from a pen position
    // snapped to whole units. With x = 10.7, a bearing of 2 and no stroke, x0 is 10 + 2 - 1 = 11.
    quad.x0 = std::trunc(positioned.x) + static_cast<float>(cell.bearing_x) - l - 1.0f;
    quad.y0 = std::round(positioned.y) - static_cast<float>(cell.bearing_y) - l - 1.0f;
    quad.x1 = quad.x0 + static_cast<float>(cell.width);
    quad.y1 = quad.y0 + static_cast<float>(cell.height);
    quad.s0 = static_cast<float>(cell.atlas_x) / size_f;
    quad.t0 = static_cast<float>(cell.atlas_y) / size_f;
    quad.s1 = static_cast<float>(cell.atlas_x + cell.width) / size_f;
    quad.t1 = static_cast<float>(cell.atlas_y + cell.height) / size_f;

    const ImageId image_id = glyph_textures_[cell.texture_index].image_id;
    std::vector<DrawCommand>& list = cell.color_glyph ? commands.color_glyphs : commands.alpha_glyphs;
    // Quads sharing a texture go into one command, which later becomes one triangle list. Commands
    // keep the order in which their textures first appear, not the order of the text.
    auto command = std::find_if(list.begin(), list.end(), [&](const DrawCommand& c) { return c.image_id == image_id; });
    if (command == list.end()) {
      list.push_back(DrawCommand{{}, image_id});
      // Appending may move the list's storage, so the iterator is taken afresh.
      command = list.end() - 1;
    }
    command->quads.push_back(quad);
  }
  return commands;
}

// Fills (or strokes) the outlines of the glyphs as paths; picture glyphs are left out.
template <class C>
void render_direct(C& canvas, const Font& font, std::span<const PositionedGlyph> glyphs, const Paint& paint,
                   RenderMode mode, const StrokeSettings& stroke, float font_size, bool anti_alias,
                   std::span<const std::int16_t> coords) {
  const FaceRef face = font.face_ref_with_normalized_coords(coords);
  const std::uint16_t pixels_per_em = basis::saturating_cast<std::uint16_t>(font_size);
  const float k = font_size / static_cast<float>(font.units_per_em());
  for (const PositionedGlyph& g : glyphs) {
    const std::optional<GlyphRepresentation> representation =
        font.glyph_rendering_representation(face, g.glyph_id, pixels_per_em, coords);
    if (!representation) continue;
    const auto* outline = std::get_if<GlyphOutline>(&*representation);
    // fill_text sends glyphs without a path through an atlas instead, so nothing is lost by
    // skipping them here.
    if (outline == nullptr) continue;
    canvas.save();
    canvas.translate({g.x, g.y});
    // Font y points up.
    canvas.scale({k, -k});
    Path2 path = *outline->glyph->path;
    if (mode == RenderMode::Stroke) {
      StrokeSettings scaled = stroke;
      // The canvas scale would shrink the stroke along with the outline, so the width is converted
      // to font units first.
      scaled.line_width = stroke.line_width / k;
      canvas.stroke_path_internal(path, paint.flavor, anti_alias, scaled);
    } else {
      canvas.fill_path_internal(path, paint.flavor, anti_alias, FillRule::NonZero);
    }
    canvas.restore();
  }
}

// Records the quads, one triangle list per texture, under the current transform and alpha.
template <class C>
void draw_glyph_commands(C& canvas, const GlyphDrawCommands& commands, const Paint& paint) {
  const Transform2D transform = canvas.state().transform;
  PaintFlavor flavor = paint.flavor;
  // Changes a local copy of the flavor; the caller's paint keeps its own alpha.
  recording::multiply_alpha(flavor, canvas.state().alpha);
  VertexArray verts;
  const auto record = [&](const DrawCommand& command, GlyphTexture texture) {
    verts.clear();
    // Two triangles of three vertices for each quad, so ten glyphs need 60. The buffer is shared
    // by all commands and keeps its memory between them.
    verts.reserve(command.quads.size() * 6);
    const auto corner = [&](float x, float y, float s, float t) {
      const Float2 p = transform.transform_point({x, y});
      verts.emplace_back(p[0], p[1], s, t);
    };
    for (const Quad& q : command.quads) {
      // Both triangles share the diagonal from (x0, y0) to (x1, y1) and wind the same way. Corners
      // are transformed here, so the recorded positions are no longer in canvas units.
      corner(q.x0, q.y0, q.s0, q.t0);
      corner(q.x1, q.y1, q.s1, q.t1);
      corner(q.x1, q.y0, q.s1, q.t0);
      corner(q.x0, q.y0, q.s0, q.t0);
      corner(q.x0, q.y1, q.s0, q.t1);
      corner(q.x1, q.y1, q.s1, q.t1);
    }
    canvas.render_triangles(verts, transform, flavor, texture);
  };
  // Coverage glyphs are recorded first, so a colour glyph lies on top where the two overlap.
  for (const DrawCommand& command : commands.alpha_glyphs) record(command, GlyphTexture::alpha_mask(command.image_id));
  for (const DrawCommand& command : commands.color_glyphs) {
    record(command, GlyphTexture::color_texture(command.image_id));
  }
}

template <Renderer R>
std::expected<TextMetrics, ErrorKind> Canvas<R>::measure_text(float x, float y, std::string_view text,
                                                              const TextSettings& settings) {
  const float t = text_scale(top().transform, device_px_ratio_);
  const TextSettings scaled = text_detail::scaled_settings(settings, t);
  std::expected<TextMetrics, ErrorKind> result = [&] {
    // The mutable borrow lasts only as long as the lambda, so the context is free again once
    // shaping returns.
    const TextContext::BorrowMut context = text_context_.borrow_mut();
    return shape(x * t, y * t, *context, scaled, text, std::nullopt);
  }();
  // At a scale of 2.6 a text shaped 52 wide is reported as 20. An error passes through untouched.
  if (result) text_detail::unscale_metrics(*result, t);
  return result;
}

template <Renderer R>
std::expected<TextMetrics, ErrorKind> Canvas<R>::fill_text(float x, float y, std::string_view text,
                                                           const TextSettings& settings, const Paint& paint) {
  const float t = text_scale(top().transform, device_px_ratio_);
  const TextSettings scaled = text_detail::scaled_settings(settings, t);
  std::expected<TextMetrics, ErrorKind> shaped = [&] {
    const TextContext::BorrowMut context = text_context_.borrow_mut();
    return shape(x * t, y * t, *context, scaled, text, std::nullopt);
  }();
  if (!shaped) return shaped;

  NormalizedCoords coords;
  // Left empty without variations, which keeps the axes at their defaults. The coordinates come
  // from the first font in the settings and are used for each run below.
  if (settings.font_ids[0] && !settings.font_variations.empty()) {
    const TextContext::Borrow context = text_context_.borrow();
    coords = normalize_variations(*context, *settings.font_ids[0], settings.font_variations);
  }

  // These pointers reach into the shaped glyphs, so that vector must not grow, shrink or move
  // until the loop below is done.
  std::vector<const ShapedGlyph*> kept;
  kept.reserve(shaped->glyphs.size());
  for (const ShapedGlyph& g : shaped->glyphs) {
    if (text_detail::draws_something(g.codepoint)) kept.push_back(&g);
  }

  std::vector<PositionedGlyph> main_list;
  std::vector<PositionedGlyph> side_list;
  // A run is a stretch of neighbouring glyphs from one font: fonts A, A, B, A make three runs. The
  // first glyph always matches itself, so each pass moves on by at least one.
  for (std::size_t start = 0; start < kept.size();) {
    const FontId font_id = kept[start]->font_id;
    std::size_t end = start;
    while (end < kept.size() && kept[end]->font_id == font_id) ++end;

    // Equals t as long as drawing a run leaves the transform as it found it, which the guard and
    // the paired save and restore calls ensure.
    const float run_t = text_scale(top().transform, device_px_ratio_);
    StrokeSettings stroke;
    stroke.miter_limit = 10.0f;
    stroke.line_width = run_t;
    stroke.dash_offset = 0.0f;
    stroke.stencil_strokes = true;

    const TextContext::BorrowMut context = text_context_.borrow_mut();
    Font* font = context->font_mut(font_id);
    if (font == nullptr) return std::unexpected(ErrorKind(ErrorKind::FontNotFound));
    const FaceRef face = font->face_ref_with_normalized_coords(coords);

    main_list.clear();
    side_list.clear();
    for (std::size_t i = start; i < end; ++i) {
      // Back from shaping pixels to canvas units: 52 at a scale of 2.6 is 20.
      const PositionedGlyph positioned{kept[i]->x / run_t, kept[i]->y / run_t, kept[i]->glyph_id};
      const Glyph* glyph = font->glyph(face, positioned.glyph_id, coords);
      // A glyph with metrics but no path is a picture. A null one has nothing to draw and goes to
      // the main list, where both drawing routes skip it.
      if (glyph != nullptr && !glyph->path) {
        side_list.push_back(positioned);
      } else {
        main_list.push_back(positioned);
      }
    }

    GlyphDrawCommands commands;
    // Compares the size in canvas units, without the transform's scale; exactly 92 still uses the
    // atlas.
    if (settings.font_size > atlas_max_font_size) {
      render_direct(*this, *font, main_list, paint, RenderMode::Fill, stroke, settings.font_size, paint.anti_alias,
                    coords);
      if (!side_list.empty()) {
        // Pictures cannot be filled as paths, so large text needs an atlas for them as well. It is
        // separate from the main one and made on first use.
        if (!ephemeral_glyph_atlas_) ephemeral_glyph_atlas_ = std::make_shared<GlyphAtlas>();
        auto drawn = ephemeral_glyph_atlas_->render_atlas(*this, font_id, *font, face, side_list, settings.font_size,
                                                          run_t, RenderMode::Fill, coords);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        commands = std::move(*drawn);
      }
    } else {
      auto drawn = glyph_atlas_->render_atlas(*this, font_id, *font, face, main_list, settings.font_size, run_t,
                                              RenderMode::Fill, coords);
      if (!drawn) return std::unexpected(std::move(drawn.error()));
      commands = std::move(*drawn);
      if (!side_list.empty()) {
        auto side = glyph_atlas_->render_atlas(*this, font_id, *font, face, side_list, settings.font_size, run_t,
                                               RenderMode::Fill, coords);
        if (!side) return std::unexpected(std::move(side.error()));
        // Appended without merging, so a texture used by both lists is drawn by two commands.
        for (DrawCommand& c : side->alpha_glyphs) commands.alpha_glyphs.push_back(std::move(c));
        for (DrawCommand& c : side->color_glyphs) commands.color_glyphs.push_back(std::move(c));
      }
    }
    // For large text this holds only pictures, recorded after the outlines; with no pictures it
    // records nothing.
    draw_glyph_commands(*this, commands, paint);
    start = end;
  }

  // Has to wait until here: the loop reads the glyph positions through the kept pointers while
  // they are still in shaping pixels.
  text_detail::unscale_metrics(*shaped, t);
  return shaped;
}

}  // namespace plenvas
