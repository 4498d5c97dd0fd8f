/*
 * Creates a 2D GL texture for an image description, uploads pixel rectangles into it and deletes
 * it if it is owned. The constructor only reserves storage and sets filtering and wrapping; the
 * pixels arrive later through update(), which also renews the mipmaps. Both set the pixel
 * unpacking state they need, put it back to GL's defaults and leave texture 0 bound, so a caller's
 * own texture binding on that unit is lost.
 */
#include "plenvas/renderer/opengl/gl_texture.hpp"

#include <utility>
#include <vector>

namespace plenvas::opengl {
namespace {

GLenum upload_format(PixelFormat format, bool is_gles2) {
  switch (format) {
    case PixelFormat::Rgb8:
      return GL_RGB;
    case PixelFormat::Rgba8:
      return GL_RGBA;
    case PixelFormat::Gray8:
      // ES 2.0 has no red format and core desktop GL has no luminance. A shader finds the gray
      // value in the red channel either way, but green and blue repeat it only with luminance.
      return is_gles2 ? GL_LUMINANCE : glx::RED;
  }
  return GL_RGBA;
}

GLint internal_format(PixelFormat format, bool is_gles2) {
  // Desktop GL takes a sized internal format here, while ES 2.0 requires the internal format to
  // equal the upload format.
  if (format == PixelFormat::Gray8 && !is_gles2) return static_cast<GLint>(glx::R8);
  return static_cast<GLint>(upload_format(format, is_gles2));
}

}  // namespace

GlTexture::GlTexture(SharedContext gl, const ImageInfo& info, bool is_gles2) : gl_(std::move(gl)), info_(info) {
  const GlContext& g = *gl_;
  g.GenTextures(1, &id_);
  g.BindTexture(GL_TEXTURE_2D, id_);
  g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // These unpack parameters do not exist in plain ES 2.0, so setting them there would raise a GL
  // error.
  if (!is_gles2) {
    g.PixelStorei(glx::UNPACK_ROW_LENGTH, to_glsizei(info.width));
    g.PixelStorei(glx::UNPACK_SKIP_PIXELS, 0);
    g.PixelStorei(glx::UNPACK_SKIP_ROWS, 0);
  }
  // The null pointer reserves storage only; the contents are undefined until update() writes them.
  g.TexImage2D(GL_TEXTURE_2D, 0, internal_format(info.format, is_gles2), to_glsizei(info.width),
               to_glsizei(info.height), 0, upload_format(info.format, is_gles2), GL_UNSIGNED_BYTE, nullptr);

  const bool nearest = info.flags.contains(ImageFlags::NEAREST);
  const bool mipmaps = info.flags.contains(ImageFlags::GENERATE_MIPMAPS);
  GLint min_filter = GL_LINEAR;
  if (nearest && mipmaps) {
    min_filter = GL_NEAREST_MIPMAP_NEAREST;
  } else if (nearest) {
    min_filter = GL_NEAREST;
  } else if (mipmaps) {
    min_filter = GL_LINEAR_MIPMAP_LINEAR;
  }
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  // Magnification has no mipmap variants, so only the nearest flag matters here.
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                  info.flags.contains(ImageFlags::REPEAT_X) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                  info.flags.contains(ImageFlags::REPEAT_Y) ? GL_REPEAT : GL_CLAMP_TO_EDGE);

  g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (!is_gles2) {
    g.PixelStorei(glx::UNPACK_ROW_LENGTH, 0);
    g.PixelStorei(glx::UNPACK_SKIP_PIXELS, 0);
    g.PixelStorei(glx::UNPACK_SKIP_ROWS, 0);
  }
  // A minifying filter that uses mipmaps needs the whole chain of levels, or GL treats the texture
  // as incomplete. The chain is therefore built now, before there are any pixels.
  if (mipmaps) g.GenerateMipmap(GL_TEXTURE_2D);
  g.BindTexture(GL_TEXTURE_2D, 0);
}

GlTexture::GlTexture(GlTexture&& other) noexcept
    : gl_(std::move(other.gl_)), info_(other.info_), id_(std::exchange(other.id_, 0)), owned_(other.owned_) {}

GlTexture& GlTexture::operator=(GlTexture&& other) noexcept {
  if (this != &other) {
    // Has to come before gl_ and id_ are overwritten, since deleting needs the old context and the
    // old name.
    delete_texture();
    gl_ = std::move(other.gl_);
    info_ = other.info_;
    id_ = std::exchange(other.id_, 0);
    owned_ = other.owned_;
  }
  return *this;
}

std::expected<void, ErrorKind> GlTexture::update(const ImageSource& source, std::size_t x, std::size_t y,
                                                 bool is_gles2) {
  // Testing x first keeps the unsigned subtraction from wrapping, and no sum can overflow. For a
  // texture 100 wide, x = 90 leaves 10, so a source 20 wide is refused.
  if (x > info_.width || source.width() > info_.width - x || y > info_.height || source.height() > info_.height - y) {
    return std::unexpected(ErrorKind(ErrorKind::ImageUpdateOutOfBounds));
  }
  if (source.format() != info_.format) return std::unexpected(ErrorKind(ErrorKind::ImageUpdateWithDifferentFormat));

  // Rows are handed to GL tightly packed; a source with a wider stride is packed first, since
  // ES 2.0 has no row length to skip the padding with.
  const std::size_t row_bytes = source.width() * bytes_per_pixel(source.format());
  std::vector<std::uint8_t> packed;
  const std::uint8_t* pixels = nullptr;
  if (source.height() > 0) pixels = source.row(0).data();
  // A single row has no padding between rows, so it is passed on directly whatever its stride.
  if (source.stride() != source.width() && source.height() > 1) {
    // For RGB with width 5, stride 8 and 4 rows, 15 of every 24 bytes are copied, 60 in all.
    packed.reserve(row_bytes * source.height());
    for (std::size_t row = 0; row < source.height(); ++row) {
      const auto bytes = source.row(row);
      packed.insert(packed.end(), bytes.begin(), bytes.end());
    }
    pixels = packed.data();
  }

  const GlContext& g = *gl_;
  g.BindTexture(GL_TEXTURE_2D, id_);
  // GL's default alignment of 4 would assume padding that packed rows lack: a gray row 5 pixels
  // wide takes 5 bytes, but GL would step 8.
  g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // This is the width and not the source's stride, because the rows are packed by now.
  if (!is_gles2) g.PixelStorei(glx::UNPACK_ROW_LENGTH, to_glsizei(source.width()));
  g.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), to_glsizei(source.width()),
                  to_glsizei(source.height()), upload_format(source.format(), is_gles2), GL_UNSIGNED_BYTE, pixels);
  // Writing level 0 leaves the smaller levels as they were, so without this a shrunken image would
  // still show the old pixels.
  if (info_.flags.contains(ImageFlags::GENERATE_MIPMAPS)) g.GenerateMipmap(GL_TEXTURE_2D);
  g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (!is_gles2) g.PixelStorei(glx::UNPACK_ROW_LENGTH, 0);
  g.BindTexture(GL_TEXTURE_2D, 0);
  return {};
}

void GlTexture::delete_texture() {
  // A texture that is not owned is merely forgotten, and its GL name stays valid for whoever holds
  // it. Setting id_ to 0 makes a repeated call do nothing.
  if (gl_ && owned_ && id_ != 0) gl_->DeleteTextures(1, &id_);
  id_ = 0;
}

}  // namespace plenvas::opengl
