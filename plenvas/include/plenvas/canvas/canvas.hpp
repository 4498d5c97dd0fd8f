#pragma once
// The retained-mode drawing surface. Drawing calls only record commands over one shared vertex
// array; nothing reaches the back end before flush_to_output.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/canvas/part.hpp"
#include "plenvas/canvas/state.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/gradient_store.hpp"
#include "plenvas/image.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"
#include "plenvas/renderer/batching.hpp"
#include "plenvas/renderer/params.hpp"
#include "plenvas/renderer/renderer.hpp"
#include "plenvas/text/atlas.hpp"
#include "plenvas/text/textlayout.hpp"

namespace plenvas {

// A back end whose memory the canvas writes its vertices into (renderer/wgpu.hpp).
template <class R>
concept KeepsVerticesInPlace = requires(R& r, const Vertex* storage) {
  { r.vertex_memory() } -> std::same_as<std::shared_ptr<VertexMemory>>;
  r.reuse_vertex_storage(storage);
};

template <Renderer R>
class Canvas {
 public:
  using Images = ImageStore<typename R::Image>;

  explicit Canvas(R renderer) : renderer_(std::move(renderer)) {
    if constexpr (KeepsVerticesInPlace<R>) {
      if (std::shared_ptr<VertexMemory> memory = renderer_.vertex_memory()) {
        verts_ = VertexArray(VertexAllocator(memory));
        spare_verts_ = VertexArray(VertexAllocator(memory));
      }
      spare_verts_.reserve(256);
    }
    states_.reserve(8);
    states_.emplace_back();
    commands_.reserve(64);
    verts_.reserve(256);
  }

  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // The moved-from canvas keeps no images, so its destructor deletes nothing twice.
  Canvas(Canvas&&) = default;
  Canvas& operator=(Canvas&&) = delete;

  // Every texture of the store goes back to the back end.
  ~Canvas() { images_.clear(renderer_); }

  // Size of the screen target in pixels and the device pixel ratio, which scales the
  // anti-aliasing fringe and the flattening tolerances. A ratio that is not a positive finite
  // number would make those tolerances infinite or zero and is ignored. Always records a switch
  // to the screen.
  void set_size(std::uint32_t width, std::uint32_t height, float dpr) {
    if constexpr (is_part) PartBackend::refuse("take a size of its own (start_part gives it the canvas's)");
    width_ = width;
    height_ = height;
    if (dpr > 0.0f && std::isfinite(dpr)) {
      fringe_width_ = 1.0f / dpr;
      device_px_ratio_ = dpr;
      tess_tol_ = 0.25f / dpr;
      dist_tol_ = 0.01f / dpr;
    }
    renderer_.set_size(width, height, device_px_ratio_);
    commands_.emplace_back(CommandType{CommandType::SetRenderTarget{RenderTarget::screen()}});
    current_render_target_ = RenderTarget::screen();
  }

  void set_render_target(RenderTarget target) {
    if (target == current_render_target_) return;
    if constexpr (is_part) PartBackend::refuse("draw into an image");
    commands_.emplace_back(CommandType{CommandType::SetRenderTarget{target}});
    current_render_target_ = target;
  }

  // Size of the current render target; 0 for an image that is no longer in the store.
  std::uint32_t width() const { return target_size().first; }
  std::uint32_t height() const { return target_size().second; }

  // The top of the state stack; drawing code may change its transform and alpha directly.
  State& state() { return top(); }
  const State& state() const { return top(); }
  std::size_t state_count() const { return states_.size(); }

  void save() { states_.push_back(states_.empty() ? State{} : top()); }
  // The last state is reset instead of popped: the stack is never empty.
  void restore() {
    if (states_.size() > 1) {
      states_.pop_back();
    } else {
      top() = State{};
    }
  }
  void reset() { top() = State{}; }

  // Translation by t followed by the current transform.
  void translate(Float2 t) {
    Transform2D& m = top().transform;
    m.e = t[0] * m.a + t[1] * m.c + m.e;
    m.f = t[0] * m.b + t[1] * m.d + m.f;
  }
  // Scaling by s followed by the current transform.
  void scale(Float2 s) {
    Transform2D& m = top().transform;
    m.a *= s[0];
    m.b *= s[0];
    m.c *= s[1];
    m.d *= s[1];
  }
  // Replaces any earlier scissor (no intersection with it); negative sizes count as 0.
  void scissor(Float2 pos, Float2 size) {
    const float w = std::fmax(size[0], 0.0f);
    const float h = std::fmax(size[1], 0.0f);
    State& s = top();
    s.scissor.transform = Transform2D::translation(pos[0] + w * 0.5f, pos[1] + h * 0.5f).then(s.transform);
    s.scissor.extent = Float2{w * 0.5f, h * 0.5f};
  }

  // Clears a rectangle in target pixels; neither the transform nor the scissor applies.
  void clear_rect(Float2 pos, Float2 size, Color color) {
    Command& cmd = start_command(std::in_place_type<CommandType::ClearRect>);
    std::get<CommandType::ClearRect>(cmd.cmd_type.value).color = color;
    cmd.depth_mode = DepthMode::Overwrite;
    cmd.composite_operation = top().composite_operation;
    cmd.triangles_verts = VertexRange{verts_.size(), 6};

    const float x = pos[0], y = pos[1];
    const float x1 = x + size[0], y1 = y + size[1];
    for (const auto& [vx, vy] :
         {Float2{x, y}, Float2{x1, y1}, Float2{x1, y}, Float2{x, y}, Float2{x, y1}, Float2{x1, y1}}) {
      Vertex v(vx, vy, 0.0f, 0.0f);
      v.z = 1.0f;
      verts_.push_back(v);
    }
    finish_command(cmd);
  }

  // Depth of a vertex from its position, for fills that follow a surface.
  using DepthFn = std::function<float(float, float)>;

  // Records a fill of the path under the current state: a direct fill for one convex contour,
  // a stencil-and-cover fill otherwise, or one unclipped textured quad for an unrotated image
  // filling an axis-aligned rectangle without anti-aliasing.
  void fill_path_internal(Path2& path, const PaintFlavor& paint, bool anti_alias, FillRule fill_rule,
                          const DepthFn& depth_fn = {});
  // Records a stroke of the path under the current state, dashed when the settings have dashes.
  void stroke_path_internal(Path2& path, const PaintFlavor& paint, bool anti_alias, const StrokeSettings& settings);

  // Records vertices already in canvas space, drawn with the paint as given (its alpha is not
  // multiplied by the state's): used for glyph quads.
  void render_triangles(std::span<const Vertex> verts, const Transform2D& transform, const PaintFlavor& paint,
                        GlyphTexture glyph_texture) {
    refuse_images_in_parts(paint);
    const State& s = top();
    Command& cmd = start_command(std::in_place_type<CommandType::Triangles>);
    std::get<CommandType::Triangles>(cmd.cmd_type.value).params =
        Params::make(images_, transform, paint, glyph_texture.number(), s.scissor, 1.0f, 1.0f, -1.0f);
    cmd.depth_mode = s.depth_mode;
    cmd.composite_operation = s.composite_operation;
    cmd.image = paint_image(paint);
    cmd.glyph_texture = glyph_texture;
    cmd.triangles_verts = VertexRange{verts_.size(), verts.size()};

    const std::size_t first = verts_.size();
    verts_.insert(verts_.end(), verts.begin(), verts.end());
    if (s.depth != 0.0f) {
      for (std::size_t i = first; i < verts_.size(); ++i) verts_[i].z = s.depth;
    }
    finish_command(cmd);
  }

  // Hands the frame to the back end and starts the next one: the vertex array keeps its
  // capacity, and gradient strips unused this frame are deleted.
  std::optional<typename R::CommandBuffer> flush_to_output(typename R::Output& output) {
    const std::size_t recorded = commands_.size();
    std::vector<Command> commands = std::exchange(commands_, {});
    // The next frame likely records as many: room for them at once instead of growing in steps.
    commands_.reserve(std::max<std::size_t>(recorded, 64));
    auto result = renderer_.render(output, images_, verts_, std::move(commands));
    start_next_frame();
    return result;
  }

  // Parts of a frame recorded on other threads (canvas/part.hpp). start_part gives the part this
  // canvas's size, tolerances and state stack, and empties it; append_part appends its commands
  // and vertices, and this canvas goes on with the part's state stack, as if the part's calls
  // had been made here. Both run on this canvas's thread while no thread draws into the part.
  void start_part(Canvas<PartBackend>& part) const;
  void append_part(Canvas<PartBackend>& part);

  // Drops the frame recorded so far without drawing it, and starts the next one as a flush
  // would: for a frame that has nowhere to go (a hidden or outdated window), whose commands,
  // vertices, gradient strips and large-glyph atlas would otherwise pile up.
  void discard_frame() {
    commands_.clear();
    start_next_frame();
  }

  // The image of an image paint, the strip of a multi-stop gradient (none when it cannot be
  // made), else none.
  std::optional<ImageId> paint_image(const PaintFlavor& paint) {
    if (auto id = paint.image()) return id;
    if (const MultiStopGradient* gradient = paint.multi_stop()) {
      auto strip = gradients_.lookup_or_add(*gradient, images_, renderer_);
      if (strip) return *strip;
    }
    return std::nullopt;
  }

  Images& images() { return images_; }
  const Images& images() const { return images_; }
  R& renderer() { return renderer_; }
  const R& renderer() const { return renderer_; }
  GradientStore& gradients() { return gradients_; }
  const GradientStore& gradients() const { return gradients_; }
  std::vector<Command>& commands() { return commands_; }
  const std::vector<Command>& commands() const { return commands_; }
  VertexArray& verts() { return verts_; }
  const VertexArray& verts() const { return verts_; }

  // Shapes and draws one line of text at (x, y); answers its metrics in canvas units.
  std::expected<TextMetrics, ErrorKind> fill_text(float x, float y, std::string_view text, const TextSettings& settings,
                                                  const Paint& paint);
  // Shapes without drawing.
  std::expected<TextMetrics, ErrorKind> measure_text(float x, float y, std::string_view text,
                                                     const TextSettings& settings);

  const TextContext& text_context() const { return text_context_; }
  const std::shared_ptr<GlyphAtlas>& glyph_atlas() const { return glyph_atlas_; }
  // Present from the first large text with bitmap glyphs until the next flush.
  const std::shared_ptr<GlyphAtlas>& ephemeral_glyph_atlas() const { return ephemeral_glyph_atlas_; }

  RenderTarget current_render_target() const { return current_render_target_; }
  float fringe_width() const { return fringe_width_; }
  float device_px_ratio() const { return device_px_ratio_; }
  float tess_tol() const { return tess_tol_; }
  float dist_tol() const { return dist_tol_; }

 private:
  template <Renderer>
  friend class Canvas;

  static constexpr bool is_part = std::same_as<R, PartBackend>;

  // A part has none of the frame canvas's images to draw with.
  void refuse_images_in_parts(const PaintFlavor& paint) const {
    if constexpr (is_part) {
      if (paint.image()) PartBackend::refuse("draw image paints");
      if (paint.multi_stop()) PartBackend::refuse("draw multi-stop gradients (their strips are images)");
    }
  }

  PartStart part_start() const {
    return {states_, width_, height_, fringe_width_, device_px_ratio_, tess_tol_, dist_tol_};
  }

  State& top() {
    if (states_.empty()) empty_stack();
    return states_.back();
  }
  const State& top() const {
    if (states_.empty()) empty_stack();
    return states_.back();
  }
  // Starts a command of the given kind at the end of the list, filled in where it lies rather
  // than built aside and copied in with its parameter records.
  template <class Kind>
  Command& start_command(std::in_place_type_t<Kind> kind) {
    return commands_.emplace_back(kind);
  }
  // Ends the command just started, over the vertices appended for it: the bounds its draws reach.
  void finish_command(Command& cmd) { cmd.bounds = command_bounds(verts_, cmd); }
  void start_next_frame() {
    verts_.clear();
    if constexpr (KeepsVerticesInPlace<R>) {
      // The GPU may still draw from this frame's vertices: the next frame writes where the frame
      // before this one was drawn from, once the back end says it is free.
      std::swap(verts_, spare_verts_);
      verts_.clear();
      renderer_.reuse_vertex_storage(verts_.data());
    }
    gradients_.release_old_gradients(images_, renderer_);
    if (std::shared_ptr<GlyphAtlas> ephemeral = std::exchange(ephemeral_glyph_atlas_, nullptr)) {
      ephemeral->clear(images_, renderer_);
    }
  }

  // True when the bounds lie wholly beyond one edge of the current render target.
  bool outside_canvas(const Bounds& bounds) const;
  void render_unclipped_image_blit(const Rect& rect, const Transform2D& transform, const PaintFlavor& paint);

  [[noreturn]] static void empty_stack() {
    std::fprintf(stderr, "Canvas: the state stack is empty\n");
    std::abort();
  }

  std::pair<std::uint32_t, std::uint32_t> target_size() const {
    if (current_render_target_.is_screen()) return {width_, height_};
    const ImageInfo* info = images_.info(*current_render_target_.image);
    if (info == nullptr) return {0, 0};
    constexpr std::size_t max = std::numeric_limits<std::uint32_t>::max();
    return {static_cast<std::uint32_t>(std::min(info->width, max)),
            static_cast<std::uint32_t>(std::min(info->height, max))};
  }

  std::vector<State> states_;
  std::vector<Command> commands_;
  VertexArray verts_;
  VertexArray spare_verts_;  // the frame before's, with a back end that keeps vertices in place
  Images images_;
  R renderer_;
  RenderTarget current_render_target_ = RenderTarget::screen();
  GradientStore gradients_;
  TextContext text_context_;
  std::shared_ptr<GlyphAtlas> glyph_atlas_ = std::make_shared<GlyphAtlas>();
  std::shared_ptr<GlyphAtlas> ephemeral_glyph_atlas_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  float fringe_width_ = 1.0f;
  float device_px_ratio_ = 1.0f;
  float tess_tol_ = 0.25f;
  float dist_tol_ = 0.01f;
  // Of a part: where it was started, none before start_part and after append_part.
  std::optional<PartStart> started_from_;
};

// A canvas that records part of a frame on another thread (canvas/part.hpp).
using CanvasPart = Canvas<PartBackend>;

namespace part_detail {

template <class T>
bool same_bits(const T& a, const T& b) {
  static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
inline bool same_bits(const Transform2D& a, const Transform2D& b) {
  return same_bits(a.a, b.a) && same_bits(a.b, b.b) && same_bits(a.c, b.c) && same_bits(a.d, b.d) &&
         same_bits(a.e, b.e) && same_bits(a.f, b.f);
}
// Bit for bit: a part started from −0 or a NaN has to meet the very same values again.
inline bool same_bits(const State& a, const State& b) {
  return same_bits(a.scissor.transform, b.scissor.transform) &&
         a.scissor.extent.has_value() == b.scissor.extent.has_value() &&
         (!a.scissor.extent || (same_bits((*a.scissor.extent)[0], (*b.scissor.extent)[0]) &&
                                same_bits((*a.scissor.extent)[1], (*b.scissor.extent)[1]))) &&
         a.composite_operation == b.composite_operation && same_bits(a.transform, b.transform) &&
         same_bits(a.alpha, b.alpha) && same_bits(a.depth, b.depth) && a.depth_mode == b.depth_mode;
}

inline void shift(std::optional<VertexRange>& range, std::size_t by) {
  if (range) range->offset += by;
}

}  // namespace part_detail

template <Renderer R>
void Canvas<R>::start_part(CanvasPart& part) const {
  if (!current_render_target_.is_screen()) PartBackend::refuse("start while the canvas draws into an image");
  part.commands_.clear();
  part.verts_.clear();
  part.states_ = states_;
  part.width_ = width_;
  part.height_ = height_;
  part.fringe_width_ = fringe_width_;
  part.device_px_ratio_ = device_px_ratio_;
  part.tess_tol_ = tess_tol_;
  part.dist_tol_ = dist_tol_;
  part.started_from_ = part_start();
}

template <Renderer R>
void Canvas<R>::append_part(CanvasPart& part) {
  if (!part.started_from_) PartBackend::refuse("be appended without being started");
  const PartStart& from = *part.started_from_;
  const PartStart now = part_start();
  const bool same_states = from.states.size() == now.states.size() &&
                           std::equal(from.states.begin(), from.states.end(), now.states.begin(),
                                      [](const State& a, const State& b) { return part_detail::same_bits(a, b); });
  if (!current_render_target_.is_screen() || !same_states || from.width != now.width || from.height != now.height ||
      !part_detail::same_bits(from.fringe_width, now.fringe_width) ||
      !part_detail::same_bits(from.device_px_ratio, now.device_px_ratio) ||
      !part_detail::same_bits(from.tess_tol, now.tess_tol) || !part_detail::same_bits(from.dist_tol, now.dist_tol)) {
    PartBackend::refuse("be appended where the canvas stands otherwise than when the part was started");
  }

  const std::size_t base = verts_.size();
  verts_.insert(verts_.end(), part.verts_.begin(), part.verts_.end());
  commands_.reserve(commands_.size() + part.commands_.size());
  for (Command& cmd : part.commands_) {
    for (Drawable& d : cmd.drawables) {
      part_detail::shift(d.fill_verts, base);
      part_detail::shift(d.stroke_verts, base);
    }
    part_detail::shift(cmd.triangles_verts, base);
    commands_.push_back(std::move(cmd));
  }
  states_ = part.states_;
  part.commands_.clear();
  part.verts_.clear();
  part.started_from_.reset();
}

}  // namespace plenvas

#include "plenvas/canvas/recording.hpp"
#include "plenvas/text/render_direct.hpp"
