// Headless rendering through EGL surfaceless: draw offscreen, read back, compare pixels.

#include "gpu_fixture.hpp"

#include <numeric>

namespace gpu_test {
namespace {

using gpu::Color;
using gpu::TextureFormat;

constexpr std::uint32_t size = 64;

TEST_F(Gpu, ClearFillsEveryPixel) {
  auto target = make_texture(size, size);
  clear(target, {1.0, 0.5, 0.0, 1.0});
  auto pixels = queue.read_rgba(target);
  ASSERT_EQ(pixels.size(), size * size * 4);
  for (std::uint32_t y = 0; y < size; y += 9)
    for (std::uint32_t x = 0; x < size; x += 9) EXPECT_TRUE(near_pixel(pixel_at(pixels, size, x, y), {255, 128, 0, 255}));
}

TEST_F(Gpu, NewTexturesReadZero) {
  for (auto format : {TextureFormat::Rgba8Unorm, TextureFormat::Bgra8Unorm, TextureFormat::R8Unorm}) {
    // Ask for memory that likely held something before.
    for (int round = 0; round < 2; ++round) {
      auto t = make_texture(size, size, format);
      clear(t, {1, 1, 1, 1});
    }
    auto pixels = queue.read_rgba(make_texture(size, size, format));
    const int alpha = format == TextureFormat::R8Unorm ? 255 : 0;  // r8 reads as (r, 0, 0, 1)
    for (std::uint32_t i = 0; i < size * size; ++i) {
      ASSERT_TRUE(near_pixel(pixel_at(pixels, size, i % size, i / size), {0, 0, 0, alpha}, 0))
          << gpu::format_name(format) << " at " << i;
    }
  }
}

// A stencil attachment that was never cleared holds 0: a draw that passes only where the
// stencil equals 0 covers every pixel.
TEST_F(Gpu, NewStencilAttachmentsReadZero) {
  for (auto format : {TextureFormat::Stencil8, TextureFormat::Depth24PlusStencil8}) {
    auto target = make_texture(size, size);
    auto stencil = make_texture(size, size, format);
    gpu::DepthStencilState ds;
    ds.format = format;
    ds.stencil_front.compare = ds.stencil_back.compare = gpu::CompareFunction::Equal;
    SolidOptions options;
    options.depth_stencil = ds;
    auto pipeline = solid_pipeline(options);
    auto group = color_group({0, 1, 0, 1});
    auto encoder = device.create_command_encoder();
    {
      auto d = pass_on(target, gpu::LoadOp::Clear, {1, 0, 0, 1});
      d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{stencil.create_view()};
      auto pass = encoder.begin_render_pass(d);
      auto quad = vertices(full_quad);
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, quad);
      pass.draw(6);
    }
    queue.submit({encoder.finish()});
    auto pixels = queue.read_rgba(target);
    for (std::uint32_t i = 0; i < size * size; ++i)
      ASSERT_TRUE(near_pixel(pixel_at(pixels, size, i % size, i / size), {0, 255, 0, 255}, 0)) << i;
  }
}

struct WriteCase {
  TextureFormat format;
  std::uint32_t bytes_per_row;  // of the source data
};

class ByteExact : public Gpu, public ::testing::WithParamInterface<WriteCase> {};

// Bytes written at an origin with a row stride come back unchanged through a copy into a
// buffer, and the texels around them stay zero.
TEST_P(ByteExact, WriteThenCopyBack) {
  const auto [format, stride] = GetParam();
  const std::uint32_t texel = gpu::bytes_per_texel(format);
  constexpr std::uint32_t tw = 13, th = 9, w = 5, h = 4, ox = 3, oy = 2;
  std::vector<std::uint8_t> source(stride * h + 7);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
  constexpr std::uint64_t data_offset = 7;

  auto texture = make_texture(tw, th, format);
  queue.write_texture({texture, 0, {ox, oy, 0}}, source, {data_offset, stride, std::nullopt}, {w, h, 1});

  auto readback = make_buffer(256 * th, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  auto encoder = device.create_command_encoder();
  encoder.copy_texture_to_buffer({texture, 0, {}}, {readback, {0, 256, std::nullopt}}, {tw, th, 1});
  queue.submit({encoder.finish()});
  auto bytes = readback.mapped_range();
  ASSERT_EQ(bytes.size(), 256u * th);
  for (std::uint32_t y = 0; y < th; ++y) {
    for (std::uint32_t x = 0; x < tw * texel; ++x) {
      const std::uint32_t tx = x / texel;
      const bool inside = tx >= ox && tx < ox + w && y >= oy && y < oy + h;
      const std::uint8_t expected =
          inside ? source[data_offset + (y - oy) * stride + (tx - ox) * texel + x % texel] : 0;
      ASSERT_EQ(bytes[y * 256 + x], expected) << "row " << y << " byte " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ByteExact,
                         ::testing::Values(WriteCase{TextureFormat::Rgba8Unorm, 20}, WriteCase{TextureFormat::Rgba8Unorm, 23},
                                           WriteCase{TextureFormat::Bgra8Unorm, 24}, WriteCase{TextureFormat::Bgra8Unorm, 22},
                                           WriteCase{TextureFormat::R8Unorm, 5}, WriteCase{TextureFormat::R8Unorm, 11}),
                         [](const auto& info) {
                           std::string name = gpu::format_name(info.param.format);
                           return name + "_stride" + std::to_string(info.param.bytes_per_row);
                         });

// read_rgba gives red first whatever the storage order.
TEST_F(Gpu, ReadRgbaSwizzlesBgraAndWidensR8) {
  const std::vector<std::uint8_t> bgra = {10, 20, 30, 40};
  auto t = make_texture(1, 1, TextureFormat::Bgra8Unorm);
  queue.write_texture({t, 0, {}}, bgra, {}, {1, 1, 1});
  EXPECT_EQ(queue.read_rgba(t), (std::vector<std::uint8_t>{30, 20, 10, 40}));
  auto r = make_texture(1, 1, TextureFormat::R8Unorm);
  queue.write_texture({r, 0, {}}, std::vector<std::uint8_t>{77}, {}, {1, 1, 1});
  EXPECT_EQ(queue.read_rgba(r), (std::vector<std::uint8_t>{77, 0, 0, 255}));
}

// A triangle in the upper left of clip space lands in the first rows of the readback.
TEST_F(Gpu, TriangleWithUniformColourAndRowZeroAtTheTop) {
  auto target = make_texture(size, size);
  clear(target, {0, 0, 0, 1});
  draw_solid(target, solid_pipeline(), color_group({0.2, 0.4, 0.6, 1.0}), {-1, 1, -1, 0, 0, 1}, 3);
  auto pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 2, 2), {51, 102, 153, 255}));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 2, size - 3), {0, 0, 0, 255}));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, size - 3, 2), {0, 0, 0, 255}));
  // The hypotenuse runs from (0, 32) to (32, 0): inside just above it, outside just below.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 14, 14), {51, 102, 153, 255}));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 18, 18), {0, 0, 0, 255}));
}

// Texel row 0 of an upload is sampled at the top of the target.
TEST_F(Gpu, SamplingShowsRowZeroAtTheTop) {
  const std::vector<std::uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255,     // top: red, green
                                            0, 0, 255, 255, 255, 255, 255, 255};  // bottom: blue, white
  auto image = make_texture(2, 2);
  queue.write_texture({image, 0, {}}, texels, {0, 8, std::nullopt}, {2, 2, 1});
  auto target = make_texture(size, size);
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear));
    pass.set_pipeline(texture_pipeline());
    pass.set_bind_group(0, texture_group(image));
    pass.draw(3);
  }
  queue.submit({encoder.finish()});
  auto pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 8, 8), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 56, 8), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 8, 56), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 56, 56), {255, 255, 255, 255}, 0));
}

}  // namespace
}  // namespace gpu_test
