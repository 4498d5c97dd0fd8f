#pragma once
// The back-end contract of the canvas, bound at build time.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/error.hpp"
#include "plenvas/image.hpp"

namespace plenvas {

// A back end names its texture type (`Image`), what it renders into (`Output`) and what a
// rendered frame gives back (`CommandBuffer`).
template <class R>
concept Renderer = requires(R& r, typename R::Output& output, ImageStore<typename R::Image>& images,
                            std::span<const Vertex> verts, std::vector<Command> commands, const ImageInfo& info,
                            typename R::Image& image, const ImageSource& source, ImageId id, std::uint32_t size,
                            float dpr) {
  // Draws every command in list order into the output or the images SetRenderTarget selects.
  { r.render(output, images, verts, std::move(commands)) } -> std::same_as<std::optional<typename R::CommandBuffer>>;
  // A new, uninitialised texture of the given size and format.
  { r.alloc_image(info) } -> std::same_as<std::expected<typename R::Image, ErrorKind>>;
  // Copies the source's pixels into the image with their top-left corner at (x, y).
  { r.update_image(image, source, std::size_t{}, std::size_t{}) } -> std::same_as<std::expected<void, ErrorKind>>;
  r.delete_image(std::move(image), id);
  { r.max_image_size() } -> std::convertible_to<std::size_t>;
  r.set_size(size, size, dpr);
  { r.screenshot() } -> std::same_as<std::expected<RgbaImage, ErrorKind>>;
};

}  // namespace plenvas
