/*
 * Covers the image side of the canvas: flag text and its parser, the conversion of decoded
 * pictures into pixel sources, and the store that maps ids to back-end textures. The store tests
 * run against a recording back end, whose pixels and deletion log show what reached it. An id
 * stays valid from alloc until remove or clear; after that, lookups with it find nothing, even
 * when its slot is used again.
 */
#include "plenvas/image.hpp"
#include "plenvas/format.hpp"
#include "plenvas/renderer/void.hpp"

#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace plenvas {
namespace {

TEST(ImageFlags, TextForm) {
  EXPECT_EQ((ImageFlags::REPEAT_X | ImageFlags::FLIP_Y).to_string(), "REPEAT_X | FLIP_Y");
  // 0x42 is 0x02 | 0x40: the bit with a name is written by name and the rest as one hexadecimal
  // number.
  EXPECT_EQ(ImageFlags::from_bits(0x42).to_string(), "REPEAT_X | 0x40");
  EXPECT_EQ(ImageFlags::from_bits(0x100).to_string(), "0x100");
  EXPECT_EQ(ImageFlags().to_string(), "");
  EXPECT_EQ(ImageFlags().debug_string(), "0x0");
  // Names come out in order of their bits, not in the order they were combined: 0x1 before 0x20,
  // which is 100001 in binary.
  EXPECT_EQ(fmt::format("{}", ImageFlags::NEAREST | ImageFlags::GENERATE_MIPMAPS), "GENERATE_MIPMAPS | NEAREST");
  EXPECT_EQ(fmt::format("{:b}", ImageFlags::NEAREST | ImageFlags::GENERATE_MIPMAPS), "100001");
  EXPECT_EQ(fmt::format("{:o}", ImageFlags::from_bits(0x42)), "102");
  EXPECT_EQ(fmt::format("{:x}", ImageFlags::from_bits(0x42)), "42");
}

TEST(ImageFlags, Parse) {
  EXPECT_EQ(ImageFlags::parse(" NEAREST | 0x1 "), ImageFlags::NEAREST | ImageFlags::GENERATE_MIPMAPS);
  // Blank text is the empty set, but once there is a bar, an empty piece on either side of it is
  // an error.
  EXPECT_EQ(ImageFlags::parse("   "), ImageFlags());
  EXPECT_EQ(ImageFlags::parse("REPEAT_X|REPEAT_Y"), ImageFlags::REPEAT_X | ImageFlags::REPEAT_Y);
  EXPECT_EQ(ImageFlags::parse("NEAREST||FLIP_Y").error(), FlagsParseError::EmptyFlag);
  EXPECT_EQ(ImageFlags::parse("NEAREST |").error(), FlagsParseError::EmptyFlag);
  EXPECT_EQ(ImageFlags::parse("nearest").error(), FlagsParseError::InvalidNamedFlag);
  EXPECT_EQ(ImageFlags::parse("0xg").error(), FlagsParseError::InvalidHexFlag);
  EXPECT_EQ(ImageFlags::parse("0x").error(), FlagsParseError::InvalidHexFlag);
  // This value needs 33 bits and the flags hold 32, so it is refused instead of being cut down to
  // 0.
  EXPECT_EQ(ImageFlags::parse("0x100000000").error(), FlagsParseError::InvalidHexFlag);

  // Every flag set round-trips through its text form.
  for (std::uint32_t bits : {0x0u, 0x1u, 0x3fu, 0x2au, 0x42u, 0x80000008u}) {
    // 0x42 and 0x80000008 carry bits without a name, which must survive as hexadecimal; 0x0 goes
    // through the empty text.
    const ImageFlags flags = ImageFlags::from_bits(bits);
    EXPECT_EQ(ImageFlags::parse(flags.to_string()), flags) << flags.to_string();
  }
}

TEST(ImageSource, FromDecoded) {
  // The buffer is sized to match the claimed dimensions, so these cases are judged by format and
  // size alone; bytes counts per channel.
  const auto decoded = [](std::size_t w, std::size_t h, std::uint8_t channels, std::uint8_t bytes) {
    return DecodedImage{w, h, channels, bytes, std::vector<std::uint8_t>(w * h * channels * bytes, 7)};
  };
  struct Case {
    DecodedImage image;
    std::optional<PixelFormat> want;  // none: UnsupportedImageFormat
  };
  // The last case claims 4 · 4 · 4 = 64 bytes and brings 10.
  const Case cases[] = {
      {decoded(2, 3, 1, 1), PixelFormat::Gray8},
      {decoded(2, 3, 3, 1), PixelFormat::Rgb8},
      {decoded(2, 3, 4, 1), PixelFormat::Rgba8},
      {decoded(2, 3, 2, 1), std::nullopt},  // grey with alpha
      {decoded(2, 3, 4, 2), std::nullopt},  // 16 bits per channel
      {decoded(0, 3, 4, 1), std::nullopt},  // no width: the view itself would refuse it
      {decoded(3, 0, 4, 1), std::nullopt},
      {DecodedImage{4, 4, 4, 1, std::vector<std::uint8_t>(10)}, std::nullopt},  // pixels missing
  };
  for (const Case& c : cases) {
    const auto source = ImageSource::from_decoded(c.image);
    if (c.want) {
      ASSERT_TRUE(source.has_value());
      EXPECT_EQ(source->format(), *c.want);
      // The stride counts pixels, not bytes: a decoded row is packed, so it equals the width for
      // each format.
      EXPECT_EQ(source->stride(), c.image.width);
    } else {
      ASSERT_FALSE(source.has_value());
      EXPECT_EQ(source.error(), ErrorKind::UnsupportedImageFormat);
    }
  }
}

TEST(ImageSourceDeathTest, ViewOfWidthZeroStopsTheProgram) {
  // 16 bytes hold 4 RGBA pixels. The second call asks for 2 × 3 = 6 of them, or 24 bytes.
  const std::vector<std::uint8_t> bytes(16);
  EXPECT_DEATH(ImageSource::rgba(bytes, 0, 1, 0), "width");
  EXPECT_DEATH(ImageSource::rgba(bytes, 2, 3, 2), "cover");
}

TEST(ImageStore, AllocUpdateRemoveAndStaleIds) {
  Void backend;
  ImageStore<VoidTexture> store;
  const ImageInfo info{4, 2, ImageFlags::NEAREST, PixelFormat::Gray8};
  const auto id = store.alloc(backend, info);
  ASSERT_TRUE(id.has_value());
  ASSERT_NE(store.get(*id), nullptr);
  EXPECT_EQ(store.get(*id)->info, info);

  // Rows are 3 pixels apart but only 2 wide, so 3 and 6 are skipped. Written at x = 1, the rows
  // become 0 1 2 0 and 0 4 5 0. At x = 3 the same source would reach column 5 of 4 and is refused.
  const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(store.update(backend, *id, ImageSource::gray(pixels, 2, 2, 3), 1, 0).has_value());
  EXPECT_EQ(store.get(*id)->texture.pixels, (std::vector<std::uint8_t>{0, 1, 2, 0, 0, 4, 5, 0}));
  // The back end's own refusals come back unchanged.
  EXPECT_EQ(store.update(backend, *id, ImageSource::gray(pixels, 2, 2, 3), 3, 0).error(),
            ErrorKind::ImageUpdateOutOfBounds);

  store.remove(backend, *id);
  EXPECT_EQ(backend.log().deleted, (std::vector<ImageId>{*id}));
  EXPECT_EQ(store.get(*id), nullptr);
  EXPECT_EQ(store.update(backend, *id, ImageSource::gray(pixels, 2, 2, 3), 0, 0).error(), ErrorKind::ImageIdNotFound);
  store.remove(backend, *id);  // a stale id does nothing
  EXPECT_EQ(backend.log().deleted.size(), 1u);

  // The slot is reused, but the old id does not find the new image.
  const auto reused = store.alloc(backend, info);
  ASSERT_TRUE(reused.has_value());
  // The id must differ although the slot is the same, or an old holder would reach the new image.
  EXPECT_NE(*reused, *id);
  EXPECT_EQ(store.get(*id), nullptr);
  EXPECT_NE(store.get(*reused), nullptr);

  backend.fail_next_alloc(ErrorKind(ErrorKind::GeneralError, "out of textures"));
  const auto failed = store.alloc(backend, info);
  EXPECT_EQ(failed.error(), ErrorKind(ErrorKind::GeneralError, "out of textures"));
  // The failed allocation leaves no entry behind; the one image is the reused slot's.
  EXPECT_EQ(store.size(), 1u);
}

TEST(ImageStore, ClearDeletesEveryTexture) {
  Void backend;
  ImageStore<VoidTexture> store;
  std::vector<ImageId> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(*store.alloc(backend, {1, 1, {}, PixelFormat::Rgba8}));
  // Removed ahead of clear, so its texture must appear once in the log, before the other two.
  store.remove(backend, ids[1]);
  store.clear(backend);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(backend.log().deleted, (std::vector<ImageId>{ids[1], ids[0], ids[2]}));
}

TEST(ErrorKind, DisplaysOneText) {
  EXPECT_EQ(fmt::format("{}", ErrorKind(ErrorKind::ImageIdNotFound)), "canvas error");
  EXPECT_EQ(fmt::format("{}", ErrorKind(ErrorKind::ShaderCompileError, "Vertex stage: oops")), "canvas error");
  // The detail never reaches the displayed text and has to be asked for.
  EXPECT_EQ(ErrorKind(ErrorKind::ShaderCompileError, "x").detail(), "x");
}

}  // namespace
}  // namespace plenvas
