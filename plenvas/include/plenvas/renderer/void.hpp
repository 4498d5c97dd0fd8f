#pragma once
// A back end that draws nothing and keeps a log of what it was asked: the canvas's tests read it.
// Its textures keep their pixels in memory, so uploads can be checked too.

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

struct VoidTexture {
  ImageInfo info;
  std::vector<std::uint8_t> pixels;  // rows of info.width pixels in the info's format
};

class Void {
 public:
  using Image = VoidTexture;
  struct Output {};
  using CommandBuffer = std::size_t;  // the number of commands the frame held

  struct Frame {
    std::vector<Command> commands;
    VertexArray verts;
    std::size_t live_images = 0;
  };

  struct Log {
    std::vector<Frame> frames;
    std::size_t allocs = 0;
    std::size_t updates = 0;
    std::vector<ImageId> deleted;
    struct Size {
      std::uint32_t width;
      std::uint32_t height;
      float dpr;
    };
    std::vector<Size> sizes;
  };

  // Empty command lists give no command buffer.
  std::optional<CommandBuffer> render(Output& output, ImageStore<Image>& images, std::span<const Vertex> verts,
                                      std::vector<Command> commands);
  std::expected<Image, ErrorKind> alloc_image(const ImageInfo& info);
  // Refuses a source of another pixel format or one reaching past the image.
  std::expected<void, ErrorKind> update_image(Image& image, const ImageSource& source, std::size_t x, std::size_t y);
  void delete_image(Image image, ImageId id);
  std::size_t max_image_size() const { return 16384; }
  void set_size(std::uint32_t width, std::uint32_t height, float dpr);
  // There is no picture to give.
  std::expected<RgbaImage, ErrorKind> screenshot() const {
    return std::unexpected(ErrorKind(ErrorKind::GeneralError, "the void back end draws nothing"));
  }

  const Log& log() const { return log_; }

  // Makes the next alloc_image or update_image fail with the given error.
  void fail_next_alloc(ErrorKind error) { alloc_failure_ = std::move(error); }
  void fail_next_update(ErrorKind error) { update_failure_ = std::move(error); }

 private:
  Log log_;
  std::optional<ErrorKind> alloc_failure_;
  std::optional<ErrorKind> update_failure_;
};

}  // namespace plenvas
