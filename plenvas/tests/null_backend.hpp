/*
 * Answers the back-end calls without a GPU and with success, keeping just the number of commands
 * from the latest render for a test to read.
 */
#pragma once
// A back end that keeps nothing of what it renders, so that tests can run many frames.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/error.hpp"
#include "plenvas/image.hpp"

namespace plenvas::test_support {

struct NullBackend {
  using Image = int;
  struct Output {};
  using CommandBuffer = std::size_t;
  // Overwritten by each render, not added up.
  std::size_t last_commands = 0;

  std::optional<std::size_t> render(Output&, ImageStore<int>&, std::span<const Vertex>, std::vector<Command> commands) {
    last_commands = commands.size();
    return commands.size();
  }
  // Each image gets the same handle 1, so images can be told apart by their ImageId only.
  std::expected<int, ErrorKind> alloc_image(const ImageInfo&) { return 1; }
  std::expected<void, ErrorKind> update_image(int&, const ImageSource&, std::size_t, std::size_t) { return {}; }
  void delete_image(int, ImageId) {}
  std::size_t max_image_size() const { return 4096; }
  void set_size(std::uint32_t, std::uint32_t, float) {}
  std::expected<RgbaImage, ErrorKind> screenshot() { return RgbaImage{}; }
};

}  // namespace plenvas::test_support
