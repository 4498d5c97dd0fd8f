#pragma once
// The GL texture behind a canvas image.

#include <cstddef>
#include <expected>

#include "plenvas/error.hpp"
#include "plenvas/image.hpp"
#include "plenvas/renderer/opengl/context.hpp"

namespace plenvas::opengl {

class GlTexture {
 public:
  // Allocates the texture with its filters, wrapping and (with GENERATE_MIPMAPS) its mipmaps.
  GlTexture(SharedContext gl, const ImageInfo& info, bool is_gles2);
  GlTexture(GlTexture&& other) noexcept;
  GlTexture& operator=(GlTexture&& other) noexcept;
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
  ~GlTexture() { delete_texture(); }

  // Writes the source's pixels with their top-left corner at (x, y). A source of another pixel
  // format or one reaching past the texture changes nothing and gives its error.
  std::expected<void, ErrorKind> update(const ImageSource& source, std::size_t x, std::size_t y, bool is_gles2);
  void delete_texture();

  const ImageInfo& info() const { return info_; }
  GLuint id() const { return id_; }
  bool owned() const { return owned_; }

 private:
  SharedContext gl_;
  ImageInfo info_;
  GLuint id_ = 0;
  bool owned_ = true;
};

}  // namespace plenvas::opengl
