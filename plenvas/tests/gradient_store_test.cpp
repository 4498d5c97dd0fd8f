/*
 * Checks how a gradient becomes a strip of 256 RGBA texels and how long the store keeps that
 * strip. A lookup returns the strip of an equal gradient or allocates and uploads a new one
 * through the image store and the back end. One call to release_old_gradients ends each frame and
 * deletes strips that the frame did not look up. The recording back end supplies the evidence
 * through its log of allocations and deletions, and can be told to fail the next call.
 */
#include "plenvas/gradient_store.hpp"
#include "plenvas/renderer/void.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

using Texel = std::array<int, 4>;

// Texel i starts at byte i * 4. Widening to int makes a failed comparison print numbers instead of
// characters.
Texel texel(const std::array<std::uint8_t, 1024>& strip, std::size_t i) {
  return {strip[i * 4], strip[i * 4 + 1], strip[i * 4 + 2], strip[i * 4 + 3]};
}

constexpr Color red{1, 0, 0, 1};
constexpr Color blue{0, 0, 1, 1};
constexpr Color white{1, 1, 1, 1};

TEST(LinearGradientStops, Strips) {
  struct Case {
    const char* name;
    MultiStopGradient gradient;
    std::vector<std::pair<std::size_t, Texel>> texels;
  };
  // Texel i samples the position i / 256 and channels are truncated, not rounded. For red to blue,
  // texel 128 is at 0.5 and 127.5 becomes 127; texel 255 gives blue 254.004, hence 254. With stops
  // at 0.25 and 0.75, texel 191 lies 127/128 along the span, which leaves red 1.99, hence 1.
  const Case cases[] = {
      {"red to blue",
       MultiStopGradient({{0.0f, red}, {1.0f, blue}}),
       {{0, {255, 0, 0, 255}}, {128, {127, 0, 127, 255}}, {255, {0, 0, 254, 255}}}},
      {"inner stops: head, span, transparent tail",
       MultiStopGradient({{0.25f, red}, {0.75f, blue}}),
       {{0, {255, 0, 0, 255}},
        {63, {255, 0, 0, 255}},
        {64, {255, 0, 0, 255}},
        {128, {127, 0, 127, 255}},
        {191, {1, 0, 253, 255}},
        {192, {0, 0, 0, 0}},
        {255, {0, 0, 0, 0}}}},
      {"second stop beyond 1 keeps the first colour",
       MultiStopGradient({{0.5f, red}, {1.5f, blue}}),
       {{0, {255, 0, 0, 255}}, {128, {255, 0, 0, 255}}, {255, {255, 0, 0, 255}}}},
      {"no stops: opaque black scaled by alpha",
       MultiStopGradient({}, 0.5f),
       {{0, {0, 0, 0, 127}}, {255, {0, 0, 0, 127}}}},
      {"alpha halves colour and alpha before truncation",
       MultiStopGradient({{0.0f, white}, {1.0f, white}}, 0.5f),
       {{0, {127, 127, 127, 127}}, {200, {127, 127, 127, 127}}}},
      {"stops are used as stored, not sorted",
       MultiStopGradient({{0.5f, red}, {0.0f, blue}}),
       {{0, {255, 0, 0, 255}}, {127, {255, 0, 0, 255}}, {128, {0, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    const auto strip = linear_gradient_stops(c.gradient);
    for (const auto& [index, want] : c.texels) EXPECT_EQ(texel(strip, index), want) << c.name << ", texel " << index;
  }
}

TEST(GradientStore, StripLivesWhileUsedAndOneFrameLonger) {
  Void backend;
  ImageStore<VoidTexture> images;
  GradientStore store;
  const MultiStopGradient gradient({{0.0f, red}, {1.0f, blue}});

  // Frame 1: made once, shared by an equal gradient.
  const auto id = store.lookup_or_add(gradient, images, backend);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(store.lookup_or_add(MultiStopGradient({{0.0f, red}, {1.0f, blue}}), images, backend), id);
  EXPECT_EQ(backend.log().allocs, 1u);
  // Both references point into the store's entry, so they are read before the release that deletes
  // it.
  const ImageInfo& info = images.get(*id)->info;
  EXPECT_EQ(info, (ImageInfo{256, 1, ImageFlags::REPEAT_Y, PixelFormat::Rgba8}));
  const auto& pixels = images.get(*id)->texture.pixels;
  EXPECT_EQ((Texel{pixels[512], pixels[513], pixels[514], pixels[515]}), (Texel{127, 0, 127, 255}));
  // The strip was looked up in this frame, so this release must leave it for the next one.
  store.release_old_gradients(images, backend);

  // Frame 2: still used, same strip.
  EXPECT_EQ(store.lookup_or_add(gradient, images, backend), id);
  store.release_old_gradients(images, backend);
  EXPECT_EQ(backend.log().allocs, 1u);
  EXPECT_TRUE(backend.log().deleted.empty());

  // Frame 3: unused, survives this flush's rotation only into last_frame and is then deleted.
  store.release_old_gradients(images, backend);
  EXPECT_EQ(backend.log().deleted, (std::vector<ImageId>{*id}));
  EXPECT_EQ(images.get(*id), nullptr);
  EXPECT_EQ(images.size(), 0u);

  // Another alpha is another strip.
  MultiStopGradient faded = gradient;
  // Fading a copy keeps the original gradient unchanged for the comparison below.
  faded.multiply_alpha(0.5f);
  // The original's strip went in frame 3, so both lookups make a new one and the store ends with
  // two.
  EXPECT_NE(store.lookup_or_add(faded, images, backend), store.lookup_or_add(gradient, images, backend));
  EXPECT_EQ(images.size(), 2u);
}

TEST(GradientStore, FailedUploadLeavesNoStrip) {
  Void backend;
  ImageStore<VoidTexture> images;
  GradientStore store;
  const MultiStopGradient gradient({{0.0f, red}, {1.0f, blue}});

  // Allocation succeeds and only the upload fails, so the new texture has to be taken back: one
  // deletion and an empty store.
  backend.fail_next_update(ErrorKind(ErrorKind::ImageUpdateOutOfBounds));
  const auto failed = store.lookup_or_add(gradient, images, backend);
  EXPECT_EQ(failed.error(), ErrorKind::ImageUpdateOutOfBounds);
  EXPECT_EQ(images.size(), 0u);
  EXPECT_EQ(backend.log().deleted.size(), 1u);

  // The next use makes a working strip; nothing piles up over frames.
  ASSERT_TRUE(store.lookup_or_add(gradient, images, backend).has_value());
  EXPECT_EQ(images.size(), 1u);

  // This gradient has no strip yet, so the lookup reaches the failing allocation; the earlier
  // strip stays the only image.
  backend.fail_next_alloc(ErrorKind(ErrorKind::GeneralError, "no memory"));
  EXPECT_EQ(store.lookup_or_add(MultiStopGradient({{0.0f, blue}}), images, backend).error(),
            ErrorKind(ErrorKind::GeneralError, "no memory"));
  EXPECT_EQ(images.size(), 1u);
}

}  // namespace
}  // namespace plenvas
