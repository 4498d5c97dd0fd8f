#pragma once
// Multi-stop gradients become 256×1 colour strips on first use in a frame; equal gradients share a
// strip, and a strip is deleted at the end of the first frame in which nothing used it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>

#include "plenvas/error.hpp"
#include "plenvas/image.hpp"
#include "plenvas/paint.hpp"

namespace plenvas {

inline constexpr std::size_t gradient_strip_width = 256;

// Premultiplied RGBA8 texels of the gradient, a row of 256 (1,024 bytes).
std::array<std::uint8_t, gradient_strip_width * 4> linear_gradient_stops(const MultiStopGradient& gradient);

class GradientStore {
 public:
  template <class Texture, class Backend>
  std::expected<ImageId, ErrorKind> lookup_or_add(const MultiStopGradient& gradient, ImageStore<Texture>& images,
                                                  Backend& backend) {
    if (auto node = last_frame_.extract(gradient)) {
      const ImageId id = node.mapped();
      this_frame_.insert(std::move(node));
      return id;
    }
    if (auto it = this_frame_.find(gradient); it != this_frame_.end()) return it->second;

    const ImageInfo info{gradient_strip_width, 1, ImageFlags::REPEAT_Y, PixelFormat::Rgba8};
    auto id = images.alloc(backend, info);
    if (!id) return std::unexpected(std::move(id.error()));
    const auto texels = linear_gradient_stops(gradient);
    auto uploaded =
        images.update(backend, *id, ImageSource::rgba(texels, gradient_strip_width, 1, gradient_strip_width), 0, 0);
    if (!uploaded) {
      // Neither frame map would ever release a strip left behind here.
      images.remove(backend, *id);
      return std::unexpected(std::move(uploaded.error()));
    }
    this_frame_.emplace(gradient, *id);
    return *id;
  }

  // Once a frame, after rendering.
  template <class Texture, class Backend>
  void release_old_gradients(ImageStore<Texture>& images, Backend& backend) {
    for (const auto& [gradient, id] : last_frame_) images.remove(backend, id);
    last_frame_.clear();
    last_frame_.swap(this_frame_);
  }

  std::size_t this_frame_size() const { return this_frame_.size(); }
  std::size_t last_frame_size() const { return last_frame_.size(); }

 private:
  std::map<MultiStopGradient, ImageId> this_frame_;
  std::map<MultiStopGradient, ImageId> last_frame_;
};

}  // namespace plenvas
