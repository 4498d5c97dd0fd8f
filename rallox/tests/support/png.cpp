/*
 * Stores and loads pictures through the stb image libraries and judges a drawn picture against a
 * stored one. A check loads the reference, compares sizes, then compares channels, and leaves
 * pictures on disk when they disagree. File failures come back as message text in the result.
 */
#include "png.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include <stb_image.h>
#include <stb_image_write.h>

namespace rallox::offscreen {

std::expected<void, std::string> write_png(const std::filesystem::path& path, const Picture& picture) {
  // Rows are packed, so the stride in the last argument is width * 4 bytes.
  const int written = stbi_write_png(path.c_str(), static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                                     picture.rgba.data(), static_cast<int>(picture.width * 4));
  if (written == 0) return std::unexpected(fmt::format("cannot write {}", path.string()));
  return {};
}

std::expected<Picture, std::string> read_png(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 4 makes stb convert to RGBA whatever the file stores, which the size computed below
  // relies on.
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (pixels == nullptr) return std::unexpected(fmt::format("cannot read {}", path.string()));
  Picture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  picture.rgba.assign(pixels, pixels + std::size_t{picture.width} * picture.height * 4);
  stbi_image_free(pixels);
  return picture;
}

Difference compare(const Picture& actual, const Picture& expected, int tolerance) {
  Difference difference;
  difference.amplified = {actual.width, actual.height, std::vector<std::uint8_t>(actual.rgba.size(), 0)};
  // Stops at the end of the shorter buffer.
  for (std::size_t i = 0; i + 3 < actual.rgba.size() && i + 3 < expected.rgba.size(); i += 4) {
    bool over = false;
    for (std::size_t c = 0; c < 4; ++c) {
      const int d = std::abs(int{actual.rgba[i + c]} - int{expected.rgba[i + c]});
      difference.worst = std::max(difference.worst, d);
      over = over || d > tolerance;
      // A difference of 5 shows as 40. From 32 up the product exceeds 255, and without the cap the
      // cast would wrap 256 to 0.
      difference.amplified.rgba[i + c] = static_cast<std::uint8_t>(std::min(255, d * 8));
    }
    // Replaces the amplified alpha difference, which would leave matching pixels transparent; an
    // alpha mismatch still counts in `worst` and `pixels_over`.
    difference.amplified.rgba[i + 3] = 255;
    // Counts a pixel once however many channels exceed the tolerance; a difference equal to it
    // passes.
    if (over) ++difference.pixels_over;
  }
  return difference;
}

std::expected<void, std::string> check_golden(const Picture& actual, const std::filesystem::path& golden,
                                              const std::filesystem::path& out_dir, int tolerance) {
  // Only the exact value "1" selects the update, which returns before any comparison.
  if (const char* update = std::getenv("RALLOX_UPDATE_GOLDENS"); update != nullptr && std::strcmp(update, "1") == 0) {
    return write_png(golden, actual);
  }
  const std::string name = golden.stem().string();
  std::error_code ignored;
  std::filesystem::create_directories(out_dir, ignored);
  const std::filesystem::path actual_path = out_dir / (name + ".actual.png");

  const std::expected<Picture, std::string> expected = read_png(golden);
  // Saving the picture is best effort: its result is dropped so that the reference's error is the
  // one reported.
  if (!expected) {
    (void)write_png(actual_path, actual);
    return std::unexpected(fmt::format("{}; the picture is {}", expected.error(), actual_path.string()));
  }
  // `compare` needs equal sizes, so a mismatch ends here without a diff picture.
  if (expected->width != actual.width || expected->height != actual.height) {
    (void)write_png(actual_path, actual);
    return std::unexpected(fmt::format("{} is {}×{}, the picture {}×{}; see {}", golden.string(), expected->width,
                                       expected->height, actual.width, actual.height, actual_path.string()));
  }
  const Difference difference = compare(actual, *expected, tolerance);
  if (difference.pixels_over == 0) return {};
  const std::filesystem::path diff_path = out_dir / (name + ".diff.png");
  (void)write_png(actual_path, actual);
  (void)write_png(diff_path, difference.amplified);
  return std::unexpected(fmt::format("{} pixels differ from {} by more than {} (worst {}); see {} and {}",
                                     difference.pixels_over, golden.string(), tolerance, difference.worst,
                                     actual_path.string(), diff_path.string()));
}

}  // namespace rallox::offscreen
