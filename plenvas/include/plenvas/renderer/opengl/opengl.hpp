#pragma once
// The canvas's OpenGL ES 2.0 (and desktop OpenGL) back end. It draws the same commands as the GPU
// back end with the same stencil algorithms, through GLSL ES 1.00 programs compiled once per
// shader type, into whatever framebuffer is current or into image textures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/error.hpp"
#include "plenvas/image.hpp"
#include "plenvas/renderer/opengl/context.hpp"
#include "plenvas/renderer/opengl/framebuffer.hpp"
#include "plenvas/renderer/opengl/gl_texture.hpp"
#include "plenvas/renderer/opengl/program.hpp"
#include "plenvas/renderer/params.hpp"

namespace plenvas::opengl {

struct ImageIdHash {
  std::size_t operator()(ImageId id) const;  // 64-bit FNV-1a of index and version
};

class OpenGl {
 public:
  using Image = GlTexture;
  // GL draws at once: the output is whatever framebuffer is current, and a frame gives back the
  // number of commands it drew.
  struct Output {};
  using CommandBuffer = std::size_t;

  static constexpr std::size_t shader_type_count = 10;

  // Builds both program sets; the first program that fails ends construction with its error.
  static std::expected<OpenGl, ErrorKind> new_from_context(GlContext context, bool is_gles2);

  OpenGl(OpenGl&&) noexcept = default;
  OpenGl& operator=(OpenGl&&) = delete;
  OpenGl(const OpenGl&) = delete;
  ~OpenGl();

  // Image targets made from now on get depth-stencil renderbuffers; those made so far are dropped.
  OpenGl with_depth_buffer() &&;
  // With an id the screen is that framebuffer, owned from now on; without, framebuffer 0.
  void set_screen_target(std::optional<GLuint> framebuffer);
  // When on, GL errors after each draw procedure and around a frame are printed on standard error.
  void set_debug(bool on) { debug_ = on; }

  // Draws the frame into the current GL framebuffer.
  void render_surfaceless(ImageStore<Image>& images, std::span<const Vertex> verts, std::vector<Command> commands);

  // Renderer contract. render draws like render_surfaceless; an empty list draws nothing.
  std::optional<CommandBuffer> render(Output& output, ImageStore<Image>& images, std::span<const Vertex> verts,
                                      std::vector<Command> commands);
  std::expected<Image, ErrorKind> alloc_image(const ImageInfo& info);
  std::expected<void, ErrorKind> update_image(Image& image, const ImageSource& source, std::size_t x, std::size_t y);
  void delete_image(Image image, ImageId id);
  std::size_t max_image_size() const;
  void set_size(std::uint32_t width, std::uint32_t height, float dpr);
  // The current view, rows top to bottom. A view without pixels gives GeneralError.
  std::expected<RgbaImage, ErrorKind> screenshot() const;

  // Clears colour, depth and stencil in a rectangle of the current target (y pointing down); the
  // colour is straight and stored premultiplied.
  void clear_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, Color color);

  const GlContext& context() const { return *gl_; }
  bool depth_buffer() const { return depth_buffer_; }
  bool is_gles2() const { return is_gles2_; }
  std::array<float, 2> view_size() const { return view_; }
  // The framebuffer made for an image target, or the error of making it; none before first use.
  const std::expected<Framebuffer, ErrorKind>* framebuffer_of(ImageId id) const;
  // The GL program that draws a shader type with or without glyph texture (type 0's where the set
  // has none of that type).
  GLuint program_id(ShaderType type, bool glyph_texture) const;

 private:
  using ProgramSet = std::array<std::optional<MainProgram>, shader_type_count>;

  OpenGl(SharedContext gl, bool is_gles2, ProgramSet with_glyph, ProgramSet without_glyph);

  const MainProgram& main_program() const;
  const MainProgram& program_for(ShaderType type, bool glyph) const;
  void check_error(const char* label) const;

  void set_composite_operation(const CompositeOperationState& op) const;
  void set_depth_mode(DepthMode mode) const;
  void set_fringe_depth(DepthMode mode) const;
  void set_target(ImageStore<Image>& images, RenderTarget target);
  void set_uniforms(const ImageStore<Image>& images, const Params& params, std::optional<ImageId> image,
                    GlyphTexture glyph);
  void draw_range(GLenum mode, const VertexRange& range) const;
  void draw_fills(const Command& cmd) const;
  void draw_strokes(const Command& cmd) const;

  void clear_scissored(GLint x, GLint y_from_bottom, GLsizei width, GLsizei height, Color color) const;
  void clear_rect_command(std::span<const Vertex> verts, const Command& cmd, const Color& color);
  void convex_fill(const ImageStore<Image>& images, const Command& cmd, const Params& params);
  void concave_fill(const ImageStore<Image>& images, const Command& cmd, const Params& stencil, const Params& fill);
  void stroke(const ImageStore<Image>& images, const Command& cmd, const Params& params);
  void stencil_stroke(const ImageStore<Image>& images, const Command& cmd, const Params& first, const Params& second);
  void triangles(const ImageStore<Image>& images, const Command& cmd, const Params& params);
  void render_filtered_image(ImageStore<Image>& images, const Command& cmd, ImageId target, float sigma);

  SharedContext gl_;
  ProgramSet glyph_programs_;
  ProgramSet plain_programs_;
  std::unordered_map<ImageId, std::expected<Framebuffer, ErrorKind>, ImageIdHash> framebuffers_;
  std::array<float, 2> view_{0.0f, 0.0f};
  std::array<float, 2> screen_view_{0.0f, 0.0f};
  std::optional<Framebuffer> screen_target_;
  RenderTarget current_target_ = RenderTarget::screen();
  GLuint vertex_array_ = 0;
  GLuint vertex_buffer_ = 0;
  bool debug_ = false;
  bool antialias_ = true;
  bool is_gles2_ = false;
  bool depth_buffer_ = false;
  bool glyph_programs_selected_ = true;
  ShaderType current_shader_type_ = ShaderType::FillGradient;
};

}  // namespace plenvas::opengl
