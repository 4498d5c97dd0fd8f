/*
 * Renders nothing: it keeps image pixels in memory and records frames, sizes, deletions and image
 * work in a log, and can be primed to fail an allocation or update once.
 */
#include "plenvas/renderer/void.hpp"

#include <algorithm>

namespace plenvas {

std::optional<Void::CommandBuffer> Void::render(Output&, ImageStore<Image>& images, std::span<const Vertex> verts,
                                                std::vector<Command> commands) {
  // Read before the commands are moved into the frame, which is logged even when there are none.
  const std::size_t count = commands.size();
  log_.frames.push_back(Frame{std::move(commands), VertexArray(verts.begin(), verts.end()), images.size()});
  if (count == 0) return std::nullopt;
  return count;
}

std::expected<Void::Image, ErrorKind> Void::alloc_image(const ImageInfo& info) {
  // The failure is cleared as it is returned, so the next call succeeds; the failed one is not
  // counted.
  if (alloc_failure_) {
    ErrorKind error = std::move(*alloc_failure_);
    alloc_failure_.reset();
    return std::unexpected(std::move(error));
  }
  ++log_.allocs;
  VoidTexture texture{info, {}};
  texture.pixels.assign(info.width * info.height * bytes_per_pixel(info.format), 0);
  return texture;
}

std::expected<void, ErrorKind> Void::update_image(Image& image, const ImageSource& source, std::size_t x,
                                                  std::size_t y) {
  if (update_failure_) {
    ErrorKind error = std::move(*update_failure_);
    update_failure_.reset();
    return std::unexpected(std::move(error));
  }
  if (source.format() != image.info.format)
    return std::unexpected(ErrorKind(ErrorKind::ImageUpdateWithDifferentFormat));
  // Subtracting after checking x avoids unsigned wrap-around: at width 10 and x 8, a source 3 wide
  // exceeds the 2 left.
  if (x > image.info.width || source.width() > image.info.width - x || y > image.info.height ||
      source.height() > image.info.height - y) {
    return std::unexpected(ErrorKind(ErrorKind::ImageUpdateOutOfBounds));
  }
  ++log_.updates;
  const std::size_t bpp = bytes_per_pixel(image.info.format);
  for (std::size_t row = 0; row < source.height(); ++row) {
    const auto src = source.row(row);
    // Rows are copied singly because the image may be wider than the source.
    std::copy(src.begin(), src.end(),
              image.pixels.begin() + static_cast<std::ptrdiff_t>(((y + row) * image.info.width + x) * bpp));
  }
  return {};
}

void Void::delete_image(Image, ImageId id) { log_.deleted.push_back(id); }

void Void::set_size(std::uint32_t width, std::uint32_t height, float dpr) {
  log_.sizes.push_back({width, height, dpr});
}

}  // namespace plenvas
