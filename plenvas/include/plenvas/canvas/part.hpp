#pragma once
// Parts of one frame recorded on other threads. A canvas part is a canvas of its own (state
// stack, commands, vertices) over a back end that holds no images and renders nothing; it knows
// nothing of the frame's canvas, so a worker thread can draw into it while the frame thread
// goes on. The frame thread starts each part where its canvas stands and appends the parts in
// a fixed order; the joined frame is, command for command and byte for byte, what drawing the
// same calls on the canvas itself in that order gives.
//
//   std::array<plenvas::CanvasPart, 4> parts;  // kept from frame to frame: storage is reused
//   for (std::size_t i = 0; i < views; ++i) canvas.start_part(parts[i]);
//   {
//     std::vector<std::jthread> workers;
//     for (std::size_t i = 0; i < views; ++i)
//       workers.emplace_back([&, i] { draw_view(parts[i], i); });  // reads shared data only
//   }                                                                // joined here
//   for (std::size_t i = 0; i < views; ++i) {
//     canvas.append_part(parts[i]);
//     draw_text_of_view(canvas, i);  // text, images and multi-stop gradients on the frame thread
//   }
//
// What a part cannot do, because it would need the frame canvas's images: draw image paints,
// multi-stop gradients (their strips are images) or text (glyphs live in atlas images), switch
// to an image target, or be flushed. Each stops the program with a message saying so; text
// drawing without fonts in the part returns FontNotFound before it gets that far. Measuring text
// works only with fonts loaded into the part itself.
//
// What the caller keeps to: a part is used by one thread at a time, and the frame thread starts
// and appends it only while no worker draws into it. Whatever the workers read (paths, course
// data) is not changed while they run; a Path keeps its flattening in itself, so one Path is
// drawn by one thread at a time. A part starts from the canvas's state stack as it stands when
// started, so the canvas must stand the same when the part is appended (the views drawn in
// between restore what they change); append_part stops the program otherwise, since the joined
// frame would then differ from drawing in order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/canvas/state.hpp"
#include "plenvas/error.hpp"
#include "plenvas/image.hpp"

namespace plenvas {

// What a part was started with, which the canvas must still have when the part is appended.
struct PartStart {
  std::vector<State> states;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float fringe_width = 0.0f;
  float device_px_ratio = 0.0f;
  float tess_tol = 0.0f;
  float dist_tol = 0.0f;
};

class PartBackend {
 public:
  struct Image {};
  struct Output {};
  using CommandBuffer = std::size_t;

  [[noreturn]] static void refuse(const char* what) {
    std::fprintf(stderr, "plenvas: a canvas part cannot %s; do that on the frame's canvas\n", what);
    std::abort();
  }

  std::optional<CommandBuffer> render(Output&, ImageStore<Image>&, std::span<const Vertex>, std::vector<Command>) {
    refuse("be flushed (append it to the frame's canvas)");
  }
  std::expected<Image, ErrorKind> alloc_image(const ImageInfo&) {
    refuse("make images (text, multi-stop gradients and images need the frame canvas's images)");
  }
  std::expected<void, ErrorKind> update_image(Image&, const ImageSource&, std::size_t, std::size_t) {
    refuse("change images");
  }
  void delete_image(Image, ImageId) {}
  std::size_t max_image_size() const { return 0; }
  void set_size(std::uint32_t, std::uint32_t, float) {}
  std::expected<RgbaImage, ErrorKind> screenshot() const {
    return std::unexpected(ErrorKind(ErrorKind::GeneralError, "a canvas part draws nothing"));
  }
};

}  // namespace plenvas
