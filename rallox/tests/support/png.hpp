#pragma once

// PNG files of offscreen pictures, and their comparison with reference pictures.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "offscreen.hpp"

namespace rallox::offscreen {

std::expected<void, std::string> write_png(const std::filesystem::path& path, const Picture& picture);
std::expected<Picture, std::string> read_png(const std::filesystem::path& path);

struct Difference {
  std::size_t pixels_over = 0;  // pixels with a channel differing by more than the tolerance
  int worst = 0;                // the largest difference of any channel
  Picture amplified;            // the differences times 8, opaque
};

// Both pictures must have the same size.
Difference compare(const Picture& actual, const Picture& expected, int tolerance);

// Compares the picture with a reference PNG channel by channel. On a mismatch (or a missing or
// unreadable reference) it writes <name>.actual.png and <name>.diff.png into `out_dir` and says
// where. With RALLOX_UPDATE_GOLDENS=1 in the environment it rewrites the reference instead.
std::expected<void, std::string> check_golden(const Picture& actual, const std::filesystem::path& golden,
                                              const std::filesystem::path& out_dir, int tolerance);

}  // namespace rallox::offscreen
