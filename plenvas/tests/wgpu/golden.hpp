/*
 * Compares pictures through matches_golden, which returns a gtest AssertionResult, so the calling
 * test decides whether a mismatch is fatal. In update mode it returns before any reference is
 * read. Otherwise it loads the reference, compares sizes, then compares bytes. Each failing
 * comparison gets its output paths from mismatch_path, saves through write_png and names those
 * paths in the message.
 */
#pragma once
// Comparison of a rendered picture with a reference PNG under tests/golden/, channel by channel.
// On a mismatch the actual picture and an amplified difference are written next to each other
// in plenvas_golden/ under the temporary directory (made on the first mismatch).
// PLENVAS_UPDATE_GOLDENS=1 rewrites the references instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stb_image.h>
#include <stb_image_write.h>

#include "wgpu_fixture.hpp"

namespace plenvas_test {

// The stride of width * 4 means rows are tightly packed RGBA, with no padding between them.
inline bool write_png(const std::filesystem::path& path, const Picture& picture) {
  return stbi_write_png(path.c_str(), static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                        picture.rgba.data(), static_cast<int>(picture.width * 4)) != 0;
}

// Where the pictures of a mismatch go; the folder is made then, not before.
inline std::filesystem::path mismatch_path(const std::string& name, const char* kind) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "plenvas_golden";
  // With an error code, create_directories reports failure without throwing, so the caller still
  // returns its comparison result.
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir / (name + "." + kind + ".png");
}

// The tolerance is inclusive and applies per channel: at 2, a difference of 2 passes and 3 marks
// the pixel bad.
inline ::testing::AssertionResult matches_golden(const Picture& actual, const std::string& name, int tolerance) {
  const std::filesystem::path golden = std::filesystem::path(PLENVAS_GOLDEN_DIR) / (name + ".png");
  if (const char* update = std::getenv("PLENVAS_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    if (!write_png(golden, actual)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }

  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 4 forces RGBA whatever the file holds, matching the layout of Picture. The buffer
  // belongs to stb_image, so each path after a successful load must free it.
  stbi_uc* expected = stbi_load(golden.c_str(), &width, &height, &channels, 4);
  if (expected == nullptr) {
    const std::filesystem::path actual_path = mismatch_path(name, "actual");
    write_png(actual_path, actual);
    return ::testing::AssertionFailure() << "cannot read " << golden << "; the actual picture is " << actual_path;
  }
  // Sizes must agree before the loop, which indexes the reference by the actual picture's length.
  if (static_cast<std::uint32_t>(width) != actual.width || static_cast<std::uint32_t>(height) != actual.height) {
    stbi_image_free(expected);
    const std::filesystem::path actual_path = mismatch_path(name, "actual");
    write_png(actual_path, actual);
    return ::testing::AssertionFailure() << golden << " is " << width << "×" << height << ", the picture "
                                         << actual.width << "×" << actual.height << "; see " << actual_path;
  }

  Picture diff{actual.width, actual.height, std::vector<std::uint8_t>(actual.rgba.size(), 0)};
  std::size_t bad_pixels = 0;
  int worst = 0;
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    bool bad = false;
    for (std::size_t c = 0; c < 4; ++c) {
      const int d = std::abs(int{actual.rgba[i + c]} - int{expected[i + c]});
      worst = std::max(worst, d);
      bad = bad || d > tolerance;
      // A difference of 5 shows as 40; from 32 up it saturates at 255.
      diff.rgba[i + c] = static_cast<std::uint8_t>(std::min(255, d * 8));
    }
    // Opaque alpha keeps the difference visible; alpha mismatches still count in bad_pixels and
    // worst.
    diff.rgba[i + 3] = 255;
    if (bad) ++bad_pixels;
  }
  stbi_image_free(expected);
  if (bad_pixels == 0) return ::testing::AssertionSuccess();

  const std::filesystem::path actual_path = mismatch_path(name, "actual");
  const std::filesystem::path diff_path = mismatch_path(name, "diff");
  write_png(actual_path, actual);
  write_png(diff_path, diff);
  return ::testing::AssertionFailure() << bad_pixels << " pixels differ from " << golden << " by more than "
                                       << tolerance << " (worst " << worst << "); see " << actual_path << " and "
                                       << diff_path;
}

}  // namespace plenvas_test
