// Headless rendering through EGL surfaceless: draw offscreen, read back, compare pixels.

#include "gpu_fixture.hpp"

#include <numeric>
#include <unordered_map>

namespace gpu_test {
namespace {

using gpu::Color;
using gpu::TextureFormat;

// Many probes below use fixed coordinates up to 60, and the dynamic offset test gives each of 1
// 025 records a pixel of its own, so a smaller target would break them.
constexpr std::uint32_t size = 64;

// The grid of step 9 reaches both edges, as 7 * 9 = 63. The 0.5 in green is 127.5 as a byte, so
// the default tolerance of 1 lets a driver round either way.
TEST_F(Gpu, ClearFillsEveryPixel) {
  auto target = make_texture(size, size);
  clear(target, {1.0, 0.5, 0.0, 1.0});
  auto pixels = queue.read_rgba(target);
  ASSERT_EQ(pixels.size(), size * size * 4);
  for (std::uint32_t y = 0; y < size; y += 9)
    for (std::uint32_t x = 0; x < size; x += 9)
      EXPECT_TRUE(near_pixel(pixel_at(pixels, size, x, y), {255, 128, 0, 255}));
}

TEST_F(Gpu, NewTexturesReadZero) {
  for (auto format : {TextureFormat::Rgba8Unorm, TextureFormat::Bgra8Unorm, TextureFormat::R8Unorm}) {
    // Ask for memory that likely held something before.
    for (int round = 0; round < 2; ++round) {
      // The handle dies at the end of each round, so its white texels may be sitting in the memory
      // given to the next texture of the same size and format.
      auto t = make_texture(size, size, format);
      clear(t, {1, 1, 1, 1});
    }
    // This texture is neither cleared nor written before the read, so white left over from the
    // rounds above would show. The tolerance is 0 because one stray bit is already a failure.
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
    // Both faces compare for equality, and the pass sets no stencil reference, so the draw is
    // tested against the reference a pass starts with, which is 0.
    ds.stencil_front.compare = ds.stencil_back.compare = gpu::CompareFunction::Equal;
    SolidOptions options;
    options.depth_stencil = ds;
    auto pipeline = solid_pipeline(options);
    auto group = color_group({0, 1, 0, 1});
    auto encoder = device.create_command_encoder();
    {
      auto d = pass_on(target, gpu::LoadOp::Clear, {1, 0, 0, 1});
      // The attachment names a view and no load operation, so the contents the texture was created
      // with are what the draw meets.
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
    // The target was cleared to red, so a red pixel marks a texel whose stencil was not 0. The
    // whole target is checked because leftover memory may spoil just a part of it.
    for (std::uint32_t i = 0; i < size * size; ++i)
      ASSERT_TRUE(near_pixel(pixel_at(pixels, size, i % size, i / size), {0, 255, 0, 255}, 0)) << i;
  }
}

// One format together with one source stride. The stride may be larger than the 5 texels written
// per row and need not be a multiple of the texel size.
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
  // The texture is 13 by 9 and the written block 5 by 4 at (3, 2), so it covers columns 3 to 7 and
  // rows 2 to 5 and leaves a border on all sides where a misplaced write would show.
  constexpr std::uint32_t tw = 13, th = 9, w = 5, h = 4, ox = 3, oy = 2;
  // The seven extra bytes make room for the data offset, which shifts the last row towards the end
  // of the vector. With a stride of 23 the source has 23 * 4 + 7 = 99 bytes.
  std::vector<std::uint8_t> source(stride * h + 7);
  // As 37 is odd, 256 neighbouring values are all different, so a read shifted by a few bytes
  // cannot match by chance.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
  constexpr std::uint64_t data_offset = 7;

  auto texture = make_texture(tw, th, format);
  queue.write_texture({texture, 0, {ox, oy, 0}}, source, {data_offset, stride, std::nullopt}, {w, h, 1});

  // Rows are 256 bytes apart in the buffer, though the widest format fills just 13 * 4 = 52 of
  // them. The loop below therefore steps by 256 and stops at tw * texel, leaving the padding
  // unchecked.
  auto readback = make_buffer(256 * th, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  auto encoder = device.create_command_encoder();
  encoder.copy_texture_to_buffer({texture, 0, {}}, {readback, {0, 256, std::nullopt}}, {tw, th, 1});
  queue.submit({encoder.finish()});
  auto bytes = readback.mapped_range();
  ASSERT_EQ(bytes.size(), 256u * th);
  for (std::uint32_t y = 0; y < th; ++y) {
    for (std::uint32_t x = 0; x < tw * texel; ++x) {
      // The position is counted in bytes, so x / texel is the column and x % texel the byte within
      // the texel.
      const std::uint32_t tx = x / texel;
      const bool inside = tx >= ox && tx < ox + w && y >= oy && y < oy + h;
      // For a 4-byte format with stride 23, the first byte of texel (4, 3) is one row and one
      // column into the block: 7 + 1 * 23 + 1 * 4 + 0 = 34. Bytes outside the block must still
      // hold the zeros of a new texture.
      const std::uint8_t expected =
          inside ? source[data_offset + (y - oy) * stride + (tx - ox) * texel + x % texel] : 0;
      ASSERT_EQ(bytes[y * 256 + x], expected) << "row " << y << " byte " << x;
    }
  }
}

// For the 4-byte formats a stride of 20 is tight, 24 adds one whole texel, and 22 and 23 leave
// rows that start off a 4-byte boundary. For r8 the tight stride is 5 and 11 is padded.
INSTANTIATE_TEST_SUITE_P(
    Formats, ByteExact,
    ::testing::Values(WriteCase{TextureFormat::Rgba8Unorm, 20}, WriteCase{TextureFormat::Rgba8Unorm, 23},
                      WriteCase{TextureFormat::Bgra8Unorm, 24}, WriteCase{TextureFormat::Bgra8Unorm, 22},
                      WriteCase{TextureFormat::R8Unorm, 5}, WriteCase{TextureFormat::R8Unorm, 11},
                      WriteCase{TextureFormat::Rgba8UnormSrgb, 20}, WriteCase{TextureFormat::Bgra8UnormSrgb, 20}),
    [](const auto& info) {
      // Googletest accepts only letters, digits and underscores in these names, so hyphens are
      // replaced. The stride is part of the name because formats occur more than once and names
      // must be unique.
      std::string name = gpu::format_name(info.param.format);
      std::replace(name.begin(), name.end(), '-', '_');
      return name + "_stride" + std::to_string(info.param.bytes_per_row);
    });

// Clear values are linear; sRGB targets store them encoded, and copies return the stored bytes.
TEST_F(Gpu, SrgbTargetsEncodeWhatIsDrawn) {
  auto srgb = make_texture(4, 4, TextureFormat::Rgba8UnormSrgb);
  clear(srgb, {0.5, 0.0, 1.0, 0.5});
  // Linear 0.5 encodes to about 0.735, which is 188 as a byte; without encoding it would be 128.
  // Alpha is not encoded, so the same 0.5 there does give 128. The values 0 and 1 are the same
  // either way.
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(srgb), 4, 1, 1), {188, 0, 255, 128}));
}

// read_rgba gives red first whatever the storage order.
TEST_F(Gpu, ReadRgbaSwizzlesBgraAndWidensR8) {
  // In storage order: blue 10, green 20, red 30, alpha 40. The readback must swap the first and
  // third bytes and leave the other two.
  const std::vector<std::uint8_t> bgra = {10, 20, 30, 40};
  auto t = make_texture(1, 1, TextureFormat::Bgra8Unorm);
  queue.write_texture({t, 0, {}}, bgra, {}, {1, 1, 1});
  EXPECT_EQ(queue.read_rgba(t), (std::vector<std::uint8_t>{30, 20, 10, 40}));
  auto r = make_texture(1, 1, TextureFormat::R8Unorm);
  queue.write_texture({r, 0, {}}, std::vector<std::uint8_t>{77}, {}, {1, 1, 1});
  // The missing channels are filled in as green 0, blue 0 and alpha 255.
  EXPECT_EQ(queue.read_rgba(r), (std::vector<std::uint8_t>{77, 0, 0, 255}));
}

// A triangle in the upper left of clip space lands in the first rows of the readback.
TEST_F(Gpu, TriangleWithUniformColourAndRowZeroAtTheTop) {
  auto target = make_texture(size, size);
  clear(target, {0, 0, 0, 1});
  // The corners land at pixel positions (0, 0), (0, 32) and (32, 0). The colour is chosen for
  // whole bytes: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153.
  draw_solid(target, solid_pipeline(), color_group({0.2, 0.4, 0.6, 1.0}), {-1, 1, -1, 0, 0, 1}, 3);
  auto pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 2, 2), {51, 102, 153, 255}));
  // The lower left corner would be coloured if rows came back upside down, and the upper right
  // corner probed next tells a mirrored image apart.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 2, size - 3), {0, 0, 0, 255}));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, size - 3, 2), {0, 0, 0, 255}));
  // The hypotenuse runs from (0, 32) to (32, 0): inside just above it, outside just below.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 14, 14), {51, 102, 153, 255}));
  // The edge is where x + y = 32. The centre of pixel (14, 14) sums to 29 and is inside; that of
  // (18, 18) sums to 37 and is outside.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 18, 18), {0, 0, 0, 255}));
}

// Texel row 0 of an upload is sampled at the top of the target.
TEST_F(Gpu, SamplingShowsRowZeroAtTheTop) {
  const std::vector<std::uint8_t> texels = {255, 0, 0,   255, 0,   255, 0,   255,   // top: red, green
                                            0,   0, 255, 255, 255, 255, 255, 255};  // bottom: blue, white
  auto image = make_texture(2, 2);
  // Two RGBA texels make a row of 8 bytes, so the second row of the upload starts at byte 8.
  queue.write_texture({image, 0, {}}, texels, {0, 8, std::nullopt}, {2, 2, 1});
  auto target = make_texture(size, size);
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear));
    pass.set_pipeline(texture_pipeline());
    // The default nearest filter gives each texel a flat block of 32 by 32 pixels. That is why the
    // four probes, one well inside each block, can ask for exact colours.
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

// ---- blending ----

struct BlendCase {
  gpu::BlendFactor factor;
  const char* name;
};

// Factor values per channel for source S over destination D (alpha channel last).
std::array<double, 4> factor_value(gpu::BlendFactor f, const std::array<double, 4>& s, const std::array<double, 4>& d) {
  using F = gpu::BlendFactor;
  // This is the test's own model of the blend equation, in doubles and independent of the device.
  // The result is the factor alone; the caller multiplies it by the source or the destination.
  std::array<double, 4> v{};
  for (int c = 0; c < 4; ++c) {
    switch (f) {
      case F::Zero:
        v[c] = 0;
        break;
      case F::One:
        v[c] = 1;
        break;
      case F::Src:
        v[c] = s[c];
        break;
      case F::OneMinusSrc:
        v[c] = 1 - s[c];
        break;
      case F::Dst:
        v[c] = d[c];
        break;
      case F::OneMinusDst:
        v[c] = 1 - d[c];
        break;
      case F::SrcAlpha:
        // The alpha factors use channel 3 for all four channels, whereas Src and Dst above use the
        // channel's own value.
        v[c] = s[3];
        break;
      case F::OneMinusSrcAlpha:
        v[c] = 1 - s[3];
        break;
      case F::DstAlpha:
        v[c] = d[3];
        break;
      case F::OneMinusDstAlpha:
        v[c] = 1 - d[3];
        break;
      case F::SrcAlphaSaturated:
        // The saturated factor is min(source alpha, 1 - destination alpha) for colour and 1 for
        // alpha. With the values of the test below, 0.4 and 0.8, colour gets min(0.4, 0.2) = 0.2.
        v[c] = c == 3 ? 1.0 : std::min(s[3], 1 - d[3]);
        break;
    }
  }
  return v;
}

class Blending : public Gpu, public ::testing::WithParamInterface<BlendCase> {};

// Each factor once on the source side (destination zero) and once on the destination side
// (source zero), for colour and alpha alike.
TEST_P(Blending, FactorOnEitherSide) {
  const std::array<double, 4> src = {0.6, 0.2, 0.8, 0.4};
  // Written as whole bytes over 255, so that clearing an 8-bit target to them loses nothing and
  // the blend starts from exactly these values.
  const std::array<double, 4> dst = {51 / 255.0, 102 / 255.0, 153 / 255.0, 204 / 255.0};
  const auto f = GetParam().factor;
  const auto value = factor_value(f, src, dst);
  // With the factor of the other side at zero, the result is one product and not a sum, so a wrong
  // factor cannot be hidden by the other term.
  for (bool on_source : {true, false}) {
    SCOPED_TRACE(on_source ? "source factor" : "destination factor");
    gpu::BlendComponent component;
    component.src_factor = on_source ? f : gpu::BlendFactor::Zero;
    component.dst_factor = on_source ? gpu::BlendFactor::Zero : f;
    SolidOptions options;
    options.blend = gpu::BlendState{component, component};
    auto target = make_texture(size, size);
    clear(target, {dst[0], dst[1], dst[2], dst[3]});
    draw_solid(target, solid_pipeline(options), color_group({src[0], src[1], src[2], src[3]}), full_quad, 6);
    Pixel expected;
    // Src on the source side gives red 0.6 * 0.6 = 0.36, byte 92. DstAlpha on the destination side
    // gives red 0.2 * 0.8 = 0.16, byte 41.
    for (int c = 0; c < 4; ++c) expected[c] = to_byte((on_source ? src[c] : dst[c]) * value[c]);
    EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 20, 30), expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Factors, Blending,
                         ::testing::Values(BlendCase{gpu::BlendFactor::Zero, "zero"},
                                           BlendCase{gpu::BlendFactor::One, "one"},
                                           BlendCase{gpu::BlendFactor::Src, "src"},
                                           BlendCase{gpu::BlendFactor::OneMinusSrc, "one_minus_src"},
                                           BlendCase{gpu::BlendFactor::Dst, "dst"},
                                           BlendCase{gpu::BlendFactor::OneMinusDst, "one_minus_dst"},
                                           BlendCase{gpu::BlendFactor::SrcAlpha, "src_alpha"},
                                           BlendCase{gpu::BlendFactor::OneMinusSrcAlpha, "one_minus_src_alpha"},
                                           BlendCase{gpu::BlendFactor::DstAlpha, "dst_alpha"},
                                           BlendCase{gpu::BlendFactor::OneMinusDstAlpha, "one_minus_dst_alpha"},
                                           BlendCase{gpu::BlendFactor::SrcAlphaSaturated, "src_alpha_saturated"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Premultiplied source-over, the canvas's default, on a half-covered target.
TEST_F(Gpu, PremultipliedSourceOver) {
  // The source colour is taken as already multiplied by its alpha, so its factor is One; SrcAlpha
  // would multiply it a second time and leave red at 64.
  gpu::BlendComponent c{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
  SolidOptions options;
  options.blend = gpu::BlendState{c, c};
  auto target = make_texture(size, size);
  clear(target, {0, 0, 1, 1});
  draw_solid(target, solid_pipeline(options), color_group({0.5, 0, 0, 0.5}), full_quad, 6);
  // Red is 0.5 + 0 * 0.5, blue is 0 + 1 * 0.5, and alpha is 0.5 + 1 * 0.5 = 1. Halves are 127.5 as
  // bytes, which the default tolerance covers.
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 5, 5), {128, 0, 128, 255}));
}

// ---- stencil ----

using gpu::CompareFunction;
using gpu::StencilOperation;

// The left half of the target wound counter-clockwise (front-facing), the right half clockwise.
const std::vector<float> front_left_back_right = {-1, -1, 0, -1, -1, 1,  -1, 1,  0, -1, 0, 1,
                                                  0,  -1, 1, 1,  1,  -1, 0,  -1, 0, 1,  1, 1};

// The two helpers work as a pair. The first leaves the result of stencil operations in a texture
// the caller owns; the second turns that texture into numbers by drawing, since it has attachment
// usage only and cannot be copied out.
class Stencil : public Gpu {
 protected:
  // Runs one pass with a stencil attachment cleared to `initial` and a draw over both halves
  // with `state` and `reference`; returns the colour target and leaves the stencil in `stencil`.
  gpu::Texture run(const gpu::DepthStencilState& state, std::uint32_t initial, std::uint32_t reference,
                   const gpu::Texture& stencil) {
    auto target = make_texture(size, size);
    SolidOptions options;
    // The format in the state has to agree with the format of the stencil texture passed in,
    // because both meet in the same pass.
    options.depth_stencil = state;
    auto pipeline = solid_pipeline(options);
    auto group = color_group({0, 1, 0, 1});
    auto encoder = device.create_command_encoder();
    {
      auto d = pass_on(target, gpu::LoadOp::Clear, {1, 0, 0, 1});
      gpu::RenderPassDepthStencilAttachment ds{stencil.create_view()};
      // Clearing on load makes a run independent of what the texture held before, which lets the
      // tests pass one stencil texture through many runs.
      ds.stencil_load_op = gpu::LoadOp::Clear;
      ds.stencil_clear_value = initial;
      ds.depth_load_op = gpu::LoadOp::Clear;
      d.depth_stencil_attachment = ds;
      auto pass = encoder.begin_render_pass(d);
      auto quads = vertices(front_left_back_right);
      pass.set_pipeline(pipeline);
      // The reference belongs to the pass and not to the pipeline, so it is set here next to the
      // draw.
      pass.set_stencil_reference(reference);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, quads);
      // Twelve vertices are four triangles: two for the front-facing left half and two for the
      // back-facing right half. One draw thus exercises both faces.
      pass.draw(12);
    }
    queue.submit({encoder.finish()});
    return target;
  }

  // Reads the stencil values back one bit at a time: each bit adds its weight to red where the
  // stencil has it set.
  std::vector<int> stencil_values(const gpu::Texture& stencil) {
    auto target = make_texture(size, size);
    auto encoder = device.create_command_encoder();
    // Holds the eight pipelines until the commands that use them have been submitted.
    std::vector<gpu::RenderPipeline> keep_alive;
    {
      // Red starts at 0, since the passes over the eight bits add up in it.
      auto d = pass_on(target, gpu::LoadOp::Clear, {0, 0, 0, 0});
      d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{stencil.create_view()};
      auto pass = encoder.begin_render_pass(d);
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        gpu::DepthStencilState ds;
        ds.format = stencil.format();
        ds.stencil_front.compare = ds.stencil_back.compare = CompareFunction::Equal;
        // With one bit in both the read mask and the reference, the comparison passes exactly
        // where that bit is set in the stencil.
        ds.stencil_read_mask = 1u << bit;
        // The stencil must stay as it is: a write during one bit's draw would spoil the bits still
        // to be read.
        ds.stencil_write_mask = 0;
        SolidOptions options;
        options.depth_stencil = ds;
        options.fullscreen = true;
        gpu::BlendComponent add{gpu::BlendFactor::One, gpu::BlendFactor::One};
        options.blend = gpu::BlendState{add, add};
        keep_alive.push_back(solid_pipeline(options));
        pass.set_pipeline(keep_alive.back());
        pass.set_stencil_reference(1u << bit);
        // Adding weight/255 raises the red byte by the weight. A stencil of 6 passes for bits 1
        // and 2, and 2 + 4 = 6 ends up in red. The largest sum is 255, so nothing is cut off.
        pass.set_bind_group(0, color_group({(1u << bit) / 255.0, 0, 0, 0}));
        pass.draw(3);
      }
    }
    queue.submit({encoder.finish()});
    auto pixels = queue.read_rgba(target);
    std::vector<int> values(size * size);
    // One value per pixel in row order, so the stencil at (x, y) is at index y * size + x.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = pixels[i * 4];
    return values;
  }
};

// Models an operation on one 8-bit stencil value, before the write mask, which the caller applies.
// Taking ints lets steps below 0 and above 255 happen before they are clamped or wrapped.
int apply(StencilOperation op, int s, int reference) {
  switch (op) {
    case StencilOperation::Keep:
      return s;
    case StencilOperation::Zero:
      return 0;
    case StencilOperation::Replace:
      return reference;
    case StencilOperation::Invert:
      // The complement of an int sets the high bits too, so it is cut back to 8 bits: 0x06 becomes
      // 0xF9.
      return ~s & 0xFF;
    case StencilOperation::IncrementClamp:
      return std::min(s + 1, 255);
    case StencilOperation::DecrementClamp:
      return std::max(s - 1, 0);
    case StencilOperation::IncrementWrap:
      return (s + 1) & 0xFF;
    case StencilOperation::DecrementWrap:
      // From 0 the subtraction gives -1, whose low 8 bits are 255. The clamping variant above
      // stays at 0.
      return (s - 1) & 0xFF;
  }
  return s;
}

// Every operation on front and back faces, through write masks 0xFF and 0x01: the left half
// (front) and the right half (back) each end with their face's result.
TEST_F(Stencil, OperationsPerFaceAndWriteMask) {
  const StencilOperation ops[] = {StencilOperation::Keep,           StencilOperation::Zero,
                                  StencilOperation::Replace,        StencilOperation::Invert,
                                  StencilOperation::IncrementClamp, StencilOperation::DecrementClamp,
                                  StencilOperation::IncrementWrap,  StencilOperation::DecrementWrap};
  // Its low bit is 0, so Replace through the mask 0x01 clears the low bit of an odd value and must
  // leave the other bits alone: 0xFF becomes 0xFE.
  constexpr int reference = 0x0E;
  auto stencil = make_texture(size, size, TextureFormat::Stencil8);
  for (auto op : ops) {
    // 0x00 and 0xFF are where clamping and wrapping part ways; 0x06 is an ordinary value in
    // between.
    for (int initial : {0x00, 0xFF, 0x06}) {
      for (std::uint32_t mask : {0xFFu, 0x01u}) {
        for (bool op_on_front : {true, false}) {
          SCOPED_TRACE(::testing::Message() << "op " << int(op) << " initial " << initial << " mask " << mask
                                            << (op_on_front ? " front" : " back"));
          gpu::DepthStencilState ds;
          // The face not under test inverts, so taking the wrong face's operation shows up
          // wherever the two results differ.
          ds.stencil_front.pass_op = op_on_front ? op : StencilOperation::Invert;
          ds.stencil_back.pass_op = op_on_front ? StencilOperation::Invert : op;
          ds.stencil_write_mask = mask;
          run(ds, static_cast<std::uint32_t>(initial), reference, stencil);
          auto values = stencil_values(stencil);
          auto masked = [&](StencilOperation o) {
            // Bits outside the mask keep their initial value and bits inside take the operation's
            // result. Inverting 0x06 through mask 0x01 gives (0x06 & 0xFE) | (0xF9 & 0x01) = 0x07.
            return (initial & ~static_cast<int>(mask)) | (apply(o, initial, reference) & static_cast<int>(mask));
          };
          // Row 32 at column 10 lies in the front-facing left half, and column 50 in the
          // back-facing right half.
          EXPECT_EQ(values[32 * size + 10], masked(ds.stencil_front.pass_op));
          EXPECT_EQ(values[32 * size + 50], masked(ds.stencil_back.pass_op));
        }
      }
    }
  }
}

// The reference stands on the left of the operator, as in GL: Less passes when the reference is
// less than the stored value, not the other way round.
bool compare(CompareFunction f, int reference, int value) {
  switch (f) {
    case CompareFunction::Never:
      return false;
    case CompareFunction::Less:
      return reference < value;
    case CompareFunction::Equal:
      return reference == value;
    case CompareFunction::LessEqual:
      return reference <= value;
    case CompareFunction::Greater:
      return reference > value;
    case CompareFunction::NotEqual:
      return reference != value;
    case CompareFunction::GreaterEqual:
      return reference >= value;
    case CompareFunction::Always:
      return true;
  }
  return false;
}

// Every compare function against stored values below, at and above the reference, through read
// masks 0xFF and 0x01, on one face at a time (the other face never passes).
TEST_F(Stencil, ComparesPerFaceAndReadMask) {
  const CompareFunction functions[] = {
      CompareFunction::Never,   CompareFunction::Less,     CompareFunction::Equal,        CompareFunction::LessEqual,
      CompareFunction::Greater, CompareFunction::NotEqual, CompareFunction::GreaterEqual, CompareFunction::Always};
  constexpr int reference = 5;
  auto stencil = make_texture(size, size, TextureFormat::Stencil8);
  for (auto f : functions) {
    // 4, 5 and 6 surround the reference 5. 0x15 shares its low four bits with 5 and differs above
    // them, so it equals the reference only when the mask hides the upper bits.
    for (int stored : {4, 5, 6, 0x15}) {
      for (std::uint32_t mask : {0xFFu, 0x01u}) {
        for (bool on_front : {true, false}) {
          SCOPED_TRACE(::testing::Message() << "compare " << int(f) << " stored " << stored << " mask " << mask
                                            << (on_front ? " front" : " back"));
          gpu::DepthStencilState ds;
          ds.stencil_front.compare = on_front ? f : CompareFunction::Never;
          ds.stencil_back.compare = on_front ? CompareFunction::Never : f;
          ds.stencil_read_mask = mask;
          auto pixels = queue.read_rgba(run(ds, static_cast<std::uint32_t>(stored), reference, stencil));
          // The read mask applies to both sides. Under 0x01 the reference becomes 1, so stored 5
          // and 0x15 count as equal to it, while 4 and 6 become 0 and count as less.
          const bool passes = compare(f, reference & static_cast<int>(mask), stored & static_cast<int>(mask));
          const Pixel drawn = {0, 255, 0, 255}, untouched = {255, 0, 0, 255};
          // At most one half may turn green, because the other face is set to Never. Red there
          // shows that the comparison was not applied to both faces.
          EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 32), on_front && passes ? drawn : untouched, 0));
          EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 50, 32), !on_front && passes ? drawn : untouched, 0));
        }
      }
    }
  }
}

// With a depth test that fails, the depth-fail operation applies, not the pass operation.
TEST_F(Stencil, DepthFailOperation) {
  auto stencil = make_texture(size, size, TextureFormat::Depth24PlusStencil8);
  gpu::DepthStencilState ds;
  ds.format = TextureFormat::Depth24PlusStencil8;
  ds.depth_compare = CompareFunction::Never;
  // The three possible outcomes can be told apart in the stencil: the depth-fail operation writes
  // the reference 9, the pass operation would leave 0, and doing nothing would leave the initial
  // 1.
  ds.stencil_front.depth_fail_op = ds.stencil_back.depth_fail_op = StencilOperation::Replace;
  ds.stencil_front.pass_op = ds.stencil_back.pass_op = StencilOperation::Zero;
  auto pixels = queue.read_rgba(run(ds, 1, 9, stencil));
  // Nothing may be drawn, since the depth comparison rejects the fragments; the stencil is still
  // updated.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 32), {255, 0, 0, 255}, 0));
  auto values = stencil_values(stencil);
  EXPECT_EQ(values[32 * size + 10], 9);
  EXPECT_EQ(values[32 * size + 50], 9);
}

// ---- rasterisation ----

struct CullCase {
  gpu::FrontFace front_face;
  gpu::CullMode cull;
  bool left_drawn;   // counter-clockwise triangles
  bool right_drawn;  // clockwise triangles
};

// Gives names such as "ccw_cull_back". The cull mode is used as an index, so the array must stay
// in the order of the enum's values.
std::string cull_case_name(const ::testing::TestParamInfo<CullCase>& info) {
  static const char* const culls[] = {"none", "front", "back"};
  return std::string(info.param.front_face == gpu::FrontFace::Ccw ? "ccw" : "cw") + "_cull_" +
         culls[int(info.param.cull)];
}

class Culling : public Gpu, public ::testing::WithParamInterface<CullCase> {};

TEST_P(Culling, DropsTheRightFaces) {
  const auto c = GetParam();
  SolidOptions options;
  options.primitive.front_face = c.front_face;
  options.primitive.cull_mode = c.cull;
  auto target = make_texture(size, size);
  clear(target, {1, 0, 0, 1});
  // The geometry is the same for every case; just the pipeline's idea of a front face changes.
  // Culled halves keep the red of the clear.
  draw_solid(target, solid_pipeline(options), color_group({0, 1, 0, 1}), front_left_back_right, 12);
  auto pixels = queue.read_rgba(target);
  const Pixel drawn = {0, 255, 0, 255}, untouched = {255, 0, 0, 255};
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 32), c.left_drawn ? drawn : untouched, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 50, 32), c.right_drawn ? drawn : untouched, 0));
}

// With Ccw as front, culling the back removes the clockwise right half. With Cw as front the same
// cull mode removes the left half, and culling Front under Ccw gives that same picture by the
// other route.
INSTANTIATE_TEST_SUITE_P(FrontFaces, Culling,
                         ::testing::Values(CullCase{gpu::FrontFace::Ccw, gpu::CullMode::Back, true, false},
                                           CullCase{gpu::FrontFace::Cw, gpu::CullMode::Back, false, true},
                                           CullCase{gpu::FrontFace::Ccw, gpu::CullMode::Front, false, true},
                                           CullCase{gpu::FrontFace::Cw, gpu::CullMode::None, true, true}),
                         cull_case_name);

TEST_F(Gpu, ListDrawsWholeTrianglesStripSharesEdges) {
  // The four corners are in zigzag order. A strip makes the triangles 0, 1, 2 and 1, 2, 3 out of
  // them; a list makes the first one and drops the single vertex left over.
  const std::vector<float> square = {-1, -1, 1, -1, -1, 1, 1, 1};
  for (auto topology : {gpu::PrimitiveTopology::TriangleList, gpu::PrimitiveTopology::TriangleStrip}) {
    SolidOptions options;
    options.primitive.topology = topology;
    auto target = make_texture(size, size);
    clear(target, {1, 0, 0, 1});
    draw_solid(target, solid_pipeline(options), color_group({0, 0, 1, 1}), square, 4);
    auto pixels = queue.read_rgba(target);
    const bool strip = topology == gpu::PrimitiveTopology::TriangleStrip;
    // The lower left corner belongs to the first triangle, so it is blue for both topologies.
    EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 4, 60), {0, 0, 255, 255}, 0));
    // The upper right corner belongs to the second triangle, which only the strip has.
    EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 60, 4), strip ? Pixel{0, 0, 255, 255} : Pixel{255, 0, 0, 255}, 0));
  }
}

TEST_F(Gpu, WriteMaskKeepsMaskedChannels) {
  struct Case {
    gpu::Flags<gpu::ColorWrite> mask;
    Pixel expected;
  };
  // The clear stores (51, 102, 153, 204), and the draw writes white over it. A channel that is
  // still at its cleared value was therefore masked, and one at 255 was written.
  const Case cases[] = {{gpu::color_write_none, {51, 102, 153, 204}},
                        {gpu::ColorWrite::Red, {255, 102, 153, 204}},
                        {gpu::color_write_all, {255, 255, 255, 255}}};
  for (const auto& c : cases) {
    SolidOptions options;
    options.write_mask = c.mask;
    auto target = make_texture(size, size);
    clear(target, {0.2, 0.4, 0.6, 0.8});
    draw_solid(target, solid_pipeline(options), color_group({1, 1, 1, 1}), full_quad, 6);
    EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 32, 32), c.expected));
  }
}

// A pass that loads sees what earlier passes of the same buffer and earlier submits stored.
TEST_F(Gpu, LoadKeepsContentsAcrossPassesAndSubmits) {
  auto target = make_texture(size, size);
  auto pipeline = solid_pipeline();
  auto green = color_group({0, 1, 0, 1});
  auto blue = color_group({0, 0, 1, 1});
  auto left = vertices({-1, -1, 0, -1, -1, 1, -1, 1, 0, -1, 0, 1});
  // Covers the upper right quarter. With the left half green, the lower right quarter is touched
  // by neither draw and has to keep the red of the very first clear.
  auto top_right = vertices({0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1});
  auto encoder = device.create_command_encoder();
  encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear, {1, 0, 0, 1})).end();
  {
    auto pass = encoder.begin_render_pass(pass_on(target));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, green);
    pass.set_vertex_buffer(0, left);
    pass.draw(6);
  }
  queue.submit({encoder.finish()});
  // The second command buffer begins with a loading pass, so what it sees must have come from the
  // earlier submit.
  encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, blue);
    pass.set_vertex_buffer(0, top_right);
    pass.draw(6);
  }
  queue.submit({encoder.finish()});
  auto pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 10), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 50), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 50, 10), {0, 0, 255, 255}, 0));
  // Red here proves that neither loading pass cleared or discarded the target.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 50, 50), {255, 0, 0, 255}, 0));
}

// The rectangle counts in framebuffer pixels from the top-left corner; a new pass draws on the
// whole attachment again, and a rectangle reaching outside the attachment is refused.
TEST_F(Gpu, ScissorRectKeepsThePixelsOutsideIt) {
  auto target = make_texture(size, size);
  auto pipeline = solid_pipeline({.fullscreen = true});
  auto encoder = device.create_command_encoder();
  encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear, {1, 0, 0, 1})).end();
  {
    auto pass = encoder.begin_render_pass(pass_on(target));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, color_group({0, 1, 0, 1}));
    // The rectangle covers columns 8 to 23 and rows 4 to 23, as the end is origin plus size and is
    // itself outside. The triangle spans the whole target, so the rectangle alone limits it.
    pass.set_scissor_rect(8, 4, 16, 20);
    pass.draw(3);
    const std::uint64_t before = device.error_count();
    // 60 + 5 = 65 is one past the width of 64. The error is counted when the call is recorded,
    // before the submit.
    pass.set_scissor_rect(60, 0, 5, 1);
    EXPECT_EQ(device.error_count(), before + 1);
    ++expected_errors;
  }
  queue.submit({encoder.finish()});
  auto pixels = queue.read_rgba(target);
  const Pixel red{255, 0, 0, 255};
  const Pixel green{0, 255, 0, 255};
  struct Probe {
    std::uint32_t x, y;
    Pixel expected;
  };
  // The probes come in pairs on either side of each edge, so a rectangle off by one pixel fails.
  // As its distances from top and bottom differ, rows 3 and 24 also catch one measured from the
  // bottom.
  for (const Probe& p : {Probe{7, 10, red},
                         {8, 10, green},
                         {23, 10, green},
                         {24, 10, red},
                         {12, 3, red},
                         {12, 4, green},
                         {12, 23, green},
                         {12, 24, red}}) {
    EXPECT_TRUE(near_pixel(pixel_at(pixels, size, p.x, p.y), p.expected, 0)) << p.x << ", " << p.y;
  }

  encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, color_group({0, 0, 1, 1}));
    // This pass sets no scissor rectangle. Blue in two opposite corners shows that the one from
    // the earlier pass is gone.
    pass.draw(3);
  }
  queue.submit({encoder.finish()});
  pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 0, 0), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, size - 1, size - 1), {0, 0, 255, 255}, 0));
}

// A persistently mapped vertex buffer: what is written through its range is what the next draw
// reads, new buffers read zero, and after waiting for a fence taken behind a frame its bytes
// can be rewritten for the next one. A map-read buffer cannot be mapped so.
TEST_F(Gpu, PersistentlyMappedVerticesAreDrawnAsWritten) {
  if (!device.supports_persistent_mapping()) GTEST_SKIP() << "no persistent mapping on this device";
  // Twelve floats are six vertices of two coordinates. The last member asks for the persistent
  // mapping.
  gpu::BufferDescriptor d{"mapped vertices", 12 * sizeof(float), gpu::BufferUsage::Vertex, true};
  const gpu::Buffer mapped = device.create_buffer(d);
  // The span is fetched once and used for both frames, because the mapping stays valid while the
  // GPU draws from the buffer.
  const std::span<std::uint8_t> bytes = mapped.persistent_range();
  ASSERT_EQ(bytes.size(), 12 * sizeof(float));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
  auto target = make_texture(size, size);
  auto pipeline = solid_pipeline();
  const auto draw = [&](const std::vector<float>& quad) {
    // The bytes go straight into the buffer's memory, with no write_buffer or unmap before the
    // draw is submitted.
    std::memcpy(bytes.data(), quad.data(), quad.size() * sizeof(float));
    auto encoder = device.create_command_encoder();
    {
      auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear, {0, 0, 0, 1}));
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, color_group({1, 1, 1, 1}));
      pass.set_vertex_buffer(0, mapped);
      pass.draw(6);
    }
    queue.submit({encoder.finish()});
    // The fence is taken after the submit, so waiting for it also covers the draw that reads these
    // vertices.
    return queue.fence();
  };
  const gpu::Fence left = draw({-1, -1, 0, -1, -1, 1, -1, 1, 0, -1, 0, 1});
  auto pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 30), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 50, 30), {0, 0, 0, 255}, 0));
  // Writing the next quad while the first draw may still be reading would be a race, so the wait
  // must come before the second call of draw.
  ASSERT_TRUE(left.wait());
  // The second quad covers the other half, so left and right swap colours. Old vertices would
  // leave the picture as it was.
  draw({0, -1, 1, -1, 0, 1, 0, 1, 1, -1, 1, 1});
  pixels = queue.read_rgba(target);
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 10, 30), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, 50, 30), {255, 255, 255, 255}, 0));

  const std::uint64_t before = device.error_count();
  gpu::BufferDescriptor readable{"mapped for reading", 16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, true};
  // A refused creation returns an empty handle and counts one error.
  EXPECT_FALSE(device.create_buffer(readable));
  EXPECT_EQ(device.error_count(), before + 1);
  ++expected_errors;
  // An ordinary buffer has an empty range, and asking for it is no error, so expected_errors stays
  // as it is.
  EXPECT_TRUE(vertices({0, 0}).persistent_range().empty());
}

// ---- uniforms ----

// 1 025 records of 256 bytes: the first 1 024 fill one buffer, the last starts a second buffer
// at offset 0. Each draw covers one pixel through the viewport and shows its record's colour.
TEST_F(Gpu, DynamicOffsetsAcrossTwoUniformBuffers) {
  constexpr std::uint32_t records = 1025, per_buffer = 1024, stride = 256;
  std::vector<gpu::Buffer> buffers;
  std::vector<gpu::BindGroup> groups;
  std::vector<std::uint8_t> staging(std::size_t{records} * stride);
  for (std::uint32_t i = 0; i < records; ++i) {
    // Red holds the low 8 bits of the index and green the rest, so each record has its own colour.
    // Record 1024 has red 0 and green 4.
    const float colour[4] = {float(i % 256) / 255.0f, float(i / 256) / 255.0f, 1.0f, 1.0f};
    std::memcpy(staging.data() + std::size_t{i} * stride, colour, sizeof colour);
  }
  for (std::uint32_t b = 0; b * per_buffer < records; ++b) {
    buffers.push_back(
        make_buffer(std::uint64_t{per_buffer} * stride, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst));
    const std::size_t begin = std::size_t{b} * per_buffer * stride;
    // The staging data has 1025 * 256 = 262 400 bytes. The first buffer takes 262 144 of them and
    // the second the 256 that remain.
    const std::size_t count = std::min<std::size_t>(staging.size() - begin, std::size_t{per_buffer} * stride);
    queue.write_buffer(buffers.back(), 0, std::span(staging).subspan(begin, count));
    groups.push_back(color_group(buffers.back(), true));
  }
  ASSERT_EQ(groups.size(), 2u);
  SolidOptions options;
  options.dynamic = true;
  options.fullscreen = true;
  auto target = make_texture(size, size);
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear));
    pass.set_pipeline(solid_pipeline(options));
    for (std::uint32_t i = 0; i < records; ++i) {
      // The offset counts within one buffer: record 1023 is at 261 888 in the first, and record
      // 1024 is at 0 in the second.
      const std::uint32_t offset = (i % per_buffer) * stride;
      pass.set_bind_group(0, groups[i / per_buffer], std::span(&offset, 1));
      // The full-screen triangle fills the viewport, here a single pixel. Record 1024 lands at
      // column 0 of row 16.
      pass.set_viewport(float(i % size), float(i / size), 1, 1, 0, 1);
      pass.draw(3);
    }
  }
  queue.submit({encoder.finish()});
  auto pixels = queue.read_rgba(target);
  for (std::uint32_t i = 0; i < records; ++i)
    ASSERT_TRUE(near_pixel(pixel_at(pixels, size, i % size, i / size), {int(i % 256), int(i / 256), 255, 255}, 0))
        << "record " << i;
  // The pixel after the last record, (1, 16), must still be clear; otherwise a draw has spilled
  // out of its viewport.
  EXPECT_TRUE(near_pixel(pixel_at(pixels, size, records % size, records / size), {0, 0, 0, 0}, 0));
}

// Writes act at once but draws run at submit: a write between encoding and submit is what the
// draw sees.
TEST_F(Gpu, WriteBufferBeforeSubmitIsSeenByEncodedDraws) {
  auto target = make_texture(size, size);
  auto colour = color_buffer({1, 0, 0, 1});
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear));
    auto quad = vertices(full_quad);
    pass.set_pipeline(solid_pipeline());
    pass.set_bind_group(0, color_group(colour));
    pass.set_vertex_buffer(0, quad);
    pass.draw(6);
  }
  auto commands = encoder.finish();
  // The commands are already finished here, yet the colour is read when they run. Had the red been
  // captured during encoding, the pixel below would be red.
  write_floats(colour, 0, {0, 1, 0, 1});
  queue.submit({commands});
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 32, 32), {0, 255, 0, 255}, 0));
}

// A recorded command buffer keeps what it uses alive.
TEST_F(Gpu, TextureDroppedAfterEncodingStillRenders) {
  auto target = make_texture(size, size);
  auto encoder = device.create_command_encoder();
  {
    auto image = make_texture(1, 1);
    queue.write_texture({image, 0, {}}, std::vector<std::uint8_t>{0, 128, 255, 255}, {}, {1, 1, 1});
    auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear));
    // Pipeline, group and texture have no handle left once this scope closes, so the command
    // buffer is the one thing that can keep them until the submit below.
    pass.set_pipeline(texture_pipeline());
    pass.set_bind_group(0, texture_group(image));
    pass.draw(3);
  }
  // Churn textures so that a freed name would likely be reused.
  for (int i = 0; i < 4; ++i) clear(make_texture(1, 1), {1, 0, 0, 1});
  queue.submit({encoder.finish()});
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 32, 32), {0, 128, 255, 255}, 0));
}

// Handles hash and compare by the texture they refer to. The textures a and b have equal
// descriptors and are still different keys, a copied handle finds the entry of its original, and a
// new texture finds none.
TEST_F(Gpu, TexturesAreKeysByIdentity) {
  auto a = make_texture(1, 1);
  auto b = make_texture(1, 1);
  std::unordered_map<gpu::Texture, int> stencils{{a, 1}, {b, 2}};
  gpu::Texture copy = a;
  EXPECT_EQ(stencils.at(copy), 1);
  EXPECT_EQ(stencils.at(b), 2);
  EXPECT_EQ(stencils.count(make_texture(1, 1)), 0u);
}

// The label is no part of the cache key, so a and b give the same sampler. A different
// magnification filter does give another one.
TEST_F(Gpu, SamplersAreCachedByDescriptor) {
  gpu::SamplerDescriptor a;
  a.label = "a";
  gpu::SamplerDescriptor b = a;
  b.label = "b";
  gpu::SamplerDescriptor linear = a;
  linear.mag_filter = gpu::FilterMode::Linear;
  EXPECT_EQ(device.create_sampler(a), device.create_sampler(b));
  EXPECT_NE(device.create_sampler(a), device.create_sampler(linear));
}

// ---- validation ----

// Each misuse is reported once, counted, and skipped: what it would have changed stays as it was.
TEST_F(Gpu, MisuseIsCountedAndSkipped) {
  std::uint64_t before = 0;
  // Checks that exactly one error was added since the last check, then moves the mark forward. It
  // must follow each misuse directly, or two errors would be counted as one step.
  auto expect_one_error = [&](const char* what) {
    EXPECT_EQ(device.error_count(), before + 1) << what;
    before = device.error_count();
    ++expected_errors;
  };

  // Out-of-bounds buffer write.
  auto host = make_buffer(16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  queue.write_buffer(host, 0, std::vector<std::uint8_t>(16, 7));
  before = device.error_count();
  // Bytes 12 to 19 would be needed and the buffer ends at 16. The first four would fit, so the
  // comparison with sixteen sevens also shows that the write is dropped whole and not cut short.
  queue.write_buffer(host, 12, std::vector<std::uint8_t>(8, 9));
  expect_one_error("write_buffer past the end");
  EXPECT_EQ(std::vector<std::uint8_t>(host.mapped_range().begin(), host.mapped_range().end()),
            std::vector<std::uint8_t>(16, 7));

  // Out-of-bounds texture write, and a write into a texture without copy-dst.
  auto texture = make_texture(4, 4);
  // A 2 by 2 block at (3, 3) reaches column 5 of a texture 4 wide. Texel (3, 3) alone would fit,
  // and the readback below requires it to be zero as well.
  queue.write_texture({texture, 0, {3, 3, 0}}, std::vector<std::uint8_t>(16, 255), {0, 8, std::nullopt}, {2, 2, 1});
  expect_one_error("write_texture past the edge");
  gpu::TextureDescriptor sampled_only;
  sampled_only.size = {4, 4, 1};
  sampled_only.usage = gpu::TextureUsage::TextureBinding;
  queue.write_texture({device.create_texture(sampled_only), 0, {}}, std::vector<std::uint8_t>(4, 255), {}, {1, 1, 1});
  expect_one_error("write_texture without copy-dst");
  EXPECT_EQ(queue.read_rgba(texture), std::vector<std::uint8_t>(64, 0));

  // A uniform buffer without uniform usage in a bind group.
  color_group(make_buffer(256, gpu::BufferUsage::CopyDst));
  expect_one_error("bind group buffer without uniform usage");

  // Bad dynamic offsets leave the earlier binding in place.
  auto uniforms = make_buffer(512, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
  // Green is at offset 0 and white at 256. A pixel that ends up green was drawn with the first,
  // good offset.
  write_floats(uniforms, 0, {0, 1, 0, 1});
  write_floats(uniforms, 256, {1, 1, 1, 1});
  auto group = color_group(uniforms, true);
  SolidOptions options;
  options.dynamic = true;
  options.fullscreen = true;
  auto pipeline = solid_pipeline(options);
  auto target = make_texture(size, size);
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear));
    pass.set_pipeline(pipeline);
    // Offsets must be multiples of 256, so 128 is refused although it lies inside the buffer. 512
    // is aligned but leaves no room for the 16 bytes of the binding.
    const std::uint32_t good = 0, misaligned = 128, past_end = 512;
    pass.set_bind_group(0, group, std::span(&good, 1));
    pass.set_bind_group(0, group, std::span(&misaligned, 1));
    expect_one_error("misaligned dynamic offset");
    pass.set_bind_group(0, group, std::span(&past_end, 1));
    expect_one_error("dynamic offset past the end");
    pass.set_bind_group(0, group);
    expect_one_error("missing dynamic offset");
    // Runs with the pipeline and the offset that were accepted, as the three refused calls changed
    // nothing.
    pass.draw(3);

    // A pipeline for another target format.
    SolidOptions bgra = options;
    bgra.format = TextureFormat::Bgra8Unorm;
    pass.set_pipeline(solid_pipeline(bgra));
    expect_one_error("pipeline of another colour format");
    // A draw reading past the vertex buffer.
    pass.set_pipeline(solid_pipeline());
    // Red stands for the draw that must not happen: the buffer holds 3 vertices and 6 are asked
    // for.
    pass.set_bind_group(0, color_group({1, 0, 0, 1}));
    auto three = vertices({-1, -1, 1, -1, -1, 1});
    pass.set_vertex_buffer(0, three);
    pass.draw(6);
    expect_one_error("draw past the vertex buffer");
  }
  queue.submit({encoder.finish()});
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 32, 32), {0, 255, 0, 255}, 0));

  // A render target without render-attachment usage refuses the pass and drops its commands.
  encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(device.create_texture(sampled_only), gpu::LoadOp::Clear));
    expect_one_error("render target without render-attachment usage");
    // Commands on a refused pass are ignored quietly. They add no errors of their own, so one
    // mistake gives one message.
    pass.set_pipeline(pipeline);
    pass.draw(3);
  }
  queue.submit({encoder.finish()});
  EXPECT_EQ(device.error_count(), before);

  // GLSL that does not compile: the module is made, the pipeline is refused with the compiler's log.
  gpu::ShaderModuleDescriptor broken;
  broken.label = "broken";
  broken.entry_points = {{"vs_broken", gpu::ShaderStage::Vertex, "void vs_broken() { gl_Position = nope; }"},
                         {"fs_solid", gpu::ShaderStage::Fragment, fs_solid}};
  gpu::RenderPipelineDescriptor d;
  d.layout = device.create_pipeline_layout({"solid", {solid_layout}});
  // Making the module reports nothing, which is why the error is expected after the pipeline. The
  // undeclared name "nope" is there to be found in the compiler's message.
  d.vertex.module = device.create_shader_module(broken);
  d.vertex.entry_point = "vs_broken";
  d.fragment = gpu::FragmentState{
      d.vertex.module, "fs_solid", {{TextureFormat::Rgba8Unorm, std::nullopt, gpu::color_write_all}}};
  EXPECT_FALSE(device.create_render_pipeline(d));
  expect_one_error("GLSL that does not compile");
  EXPECT_NE(errors.back().find("nope"), std::string::npos) << errors.back();
}

TEST_F(Gpu, DefaultErrorHandlerPrintsOneLine) {
  // Passing null puts the default handler in place of the fixture's, so the message goes to
  // standard error and not into the errors list.
  device.on_uncaptured_error(nullptr);
  ::testing::internal::CaptureStderr();
  // Four bytes at offset 4 of a 4-byte buffer start exactly at its end, the smallest offset at
  // which they miss it entirely.
  queue.write_buffer(make_buffer(4, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst), 4,
                     std::vector<std::uint8_t>(4));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  expected_errors = 1;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("write_buffer"), std::string::npos) << printed;
}

// ---- adapters and devices ----

TEST_F(Gpu, AdapterDescribesItself) {
  auto info = adapter.get_info();
  EXPECT_FALSE(info.name.empty());
  EXPECT_EQ(info.backend, gpu::Backend::Headless);
  EXPECT_GE(adapter.limits().max_texture_dimension_2d, 2048u);
  // The uniform tests rely on this value: their records are 256 bytes apart, and an offset of 128
  // counts as misaligned.
  EXPECT_EQ(adapter.limits().min_uniform_buffer_offset_alignment, 256u);
  EXPECT_GE(adapter.limits().max_uniform_buffer_binding_size, 16384u);
}

TEST_F(Gpu, CappedAdapterRefusesADeviceAboveItsLimits) {
  gpu::InstanceDescriptor descriptor;
  descriptor.backend = gpu::Backend::Headless;
  gpu::Limits cap;
  // The cap lowers what the adapter reports. A device asked for with default limits wants a larger
  // uniform binding than 4 096 bytes and is refused, with the name of the limit in the message.
  cap.max_uniform_buffer_binding_size = 4096;
  descriptor.adapter_limit_cap = cap;
  auto capped = gpu::Instance::create(descriptor)->request_adapter({});
  ASSERT_TRUE(capped) << capped.error().message;
  EXPECT_EQ(capped->limits().max_uniform_buffer_binding_size, 4096u);
  auto refused = capped->request_device({});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("max_uniform_buffer_binding_size"), std::string::npos)
      << refused.error().message;
  // Asking for no more than the cap works.
  gpu::DeviceDescriptor modest;
  modest.required_limits.max_uniform_buffer_binding_size = 4096;
  EXPECT_TRUE(capped->request_device(modest));
  // An alignment finer than the adapter's is refused too.
  gpu::DeviceDescriptor fine;
  // For an alignment the smaller number is the stronger demand: 64 asks for more than an adapter
  // with 256 can give. The uncapped adapter is used here, so no cap plays a part.
  fine.required_limits.min_uniform_buffer_offset_alignment = 64;
  EXPECT_FALSE(adapter.request_device(fine));
}

TEST_F(Gpu, AdapterNameMustMatch) {
  gpu::InstanceDescriptor descriptor;
  descriptor.backend = gpu::Backend::Headless;
  descriptor.adapter_name = "no such adapter";
  auto refused = gpu::Instance::create(descriptor)->request_adapter({});
  ASSERT_FALSE(refused);
  // Takes the first four characters of the real name and turns them to upper case. Finding the
  // adapter by them shows that part of a name is enough and that case is ignored.
  descriptor.adapter_name = adapter.get_info().name.substr(0, 4);
  for (char& c : *descriptor.adapter_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(gpu::Instance::create(descriptor)->request_adapter({}));
}

// Needs no device, so it does not use the fixture and runs even where the other tests are skipped.
TEST(InstanceSettings, ReadFromTheEnvironment) {
  const char* names[] = {"GPU_BACKEND", "GPU_POWER_PREFERENCE", "GPU_ADAPTER_NAME", "GPU_VALIDATION",
                         "GPU_SURFACE_FORMATS"};
  // The variables may be set in the shell that runs the tests, so they are removed before the
  // defaults are checked.
  for (const char* name : names) unsetenv(name);
  auto plain = gpu::InstanceDescriptor::from_environment(gpu::Backend::Window);
  EXPECT_EQ(plain.backend, gpu::Backend::Window);
  EXPECT_EQ(plain.power_preference, gpu::PowerPreference::None);
  EXPECT_FALSE(plain.adapter_name);
  EXPECT_FALSE(plain.validation);
  EXPECT_FALSE(plain.surface_formats);
  // The variable wins over the back end passed as an argument, which is Window, and its case does
  // not matter.
  setenv("GPU_BACKEND", "Headless", 1);
  setenv("GPU_POWER_PREFERENCE", "high", 1);
  setenv("GPU_ADAPTER_NAME", "LLVMpipe", 1);
  setenv("GPU_VALIDATION", "1", 1);
  setenv("GPU_SURFACE_FORMATS", "Rgba8Unorm-srgb,nonsense,bgra8unorm", 1);
  auto set = gpu::InstanceDescriptor::from_environment(gpu::Backend::Window);
  // Cleaned up before the checks, so a failing one cannot leave the settings behind for later
  // tests.
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(set.backend, gpu::Backend::Headless);
  EXPECT_EQ(set.power_preference, gpu::PowerPreference::HighPerformance);
  EXPECT_EQ(set.adapter_name, "llvmpipe");
  EXPECT_TRUE(set.validation);
  // The unknown word is dropped, the order is kept and case is ignored.
  const std::vector<gpu::TextureFormat> named = {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Bgra8Unorm};
  EXPECT_EQ(set.surface_formats, named);
  setenv("GPU_SURFACE_FORMATS", "", 1);
  auto none = gpu::InstanceDescriptor::from_environment(gpu::Backend::Window);
  unsetenv("GPU_SURFACE_FORMATS");
  // A list that is present but empty differs from no list at all: a surface then offers no
  // formats, whereas without a list it offers its built-in ones.
  ASSERT_TRUE(none.surface_formats);
  EXPECT_TRUE(none.surface_formats->empty());
}

// Two devices on one thread keep their GL objects apart.
TEST_F(Gpu, TwoDevicesOnOneThread) {
  auto second = adapter.request_device({});
  ASSERT_TRUE(second);
  // The other device comes from an instance of its own, while the second one shares the fixture's
  // adapter, so both ways of getting another device are alive at once.
  gpu::InstanceDescriptor descriptor;
  descriptor.backend = gpu::Backend::Headless;
  auto other = gpu::Instance::create(descriptor)->request_adapter({});
  ASSERT_TRUE(other);
  auto other_device = other->request_device({});
  ASSERT_TRUE(other_device);
  auto mine = make_texture(size, size);
  gpu::TextureDescriptor d;
  d.size = {size, size, 1};
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  auto theirs = other_device->create_texture(d);
  // Work for the two devices is interleaved. GL contexts may hand out the same object names, so a
  // call made with the wrong context current could hit the other device's texture; each one
  // keeping its own colour rules that out.
  clear(mine, {1, 0, 0, 1});
  auto encoder = other_device->create_command_encoder();
  encoder.begin_render_pass(pass_on(theirs, gpu::LoadOp::Clear, {0, 0, 1, 1})).end();
  other_device->queue().submit({encoder.finish()});
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(mine), size, 1, 1), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(pixel_at(other_device->queue().read_rgba(theirs), size, 1, 1), {0, 0, 255, 255}, 0));
  EXPECT_EQ(other_device->error_count(), 0u);
}

// Two quads drawn as one indexed strip with a restart index between them: nothing is drawn
// between the quads, for both index formats.
TEST_F(Gpu, IndexedStripsRestartBetweenPieces) {
  for (gpu::IndexFormat format : {gpu::IndexFormat::Uint16, gpu::IndexFormat::Uint32}) {
    const bool wide = format == gpu::IndexFormat::Uint32;
    SCOPED_TRACE(wide ? "uint32" : "uint16");
    // At 8 pixels wide, the left quad covers columns 0 and 1 and the right quad columns 6 and 7.
    auto target = make_texture(8, 4);
    clear(target, {0, 0, 0, 1});
    SolidOptions o;
    o.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
    o.primitive.strip_index_format = format;
    auto pipeline = solid_pipeline(o);
    // Left quad over x ∈ [−1, −0.5], right quad over x ∈ [0.5, 1].
    auto buffer = vertices({-1, -1, -1, 1, -0.5f, -1, -0.5f, 1, 0.5f, -1, 0.5f, 1, 1, -1, 1, 1});
    // The restart index is the largest value of the index type, so it differs between the two
    // formats.
    const std::uint32_t restart = wide ? 0xFFFFFFFFu : 0xFFFFu;
    const std::vector<std::uint32_t> indices = {0, 1, 2, 3, restart, 4, 5, 6, 7};
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i : indices) {
      // Writes the low byte first, 2 or 4 bytes per index: 0x0102 becomes 02 01.
      for (std::size_t b = 0; b < (wide ? 4u : 2u); ++b) bytes.push_back(static_cast<std::uint8_t>(i >> (8 * b)));
    }
    // Rounds the size up to a multiple of 4. Nine 16-bit indices take 18 bytes and become 20; nine
    // 32-bit ones take 36 and stay so.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    auto index_buffer = make_buffer(bytes.size(), gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst);
    queue.write_buffer(index_buffer, 0, bytes);

    auto encoder = device.create_command_encoder();
    {
      auto pass = encoder.begin_render_pass(pass_on(target));
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, color_group({0, 1, 0, 1}));
      pass.set_vertex_buffer(0, buffer);
      pass.set_index_buffer(index_buffer, format);
      // The count of 9 includes the restart index.
      pass.draw_indexed(static_cast<std::uint32_t>(indices.size()));
    }
    queue.submit({encoder.finish()});
    const auto rgba = queue.read_rgba(target);
    EXPECT_TRUE(near_pixel(pixel_at(rgba, 8, 0, 2), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(pixel_at(rgba, 8, 7, 2), {0, 255, 0, 255}, 0));
    // Without the restart, vertices 2, 3 and 4 would form a triangle across the gap, and green
    // would show in columns 2 to 5.
    for (std::uint32_t x = 2; x < 6; ++x) EXPECT_TRUE(near_pixel(pixel_at(rgba, 8, x, 1), {0, 0, 0, 255}, 0)) << x;
  }
}

// Setting what a pass already holds records nothing; a pipeline that shares the program and
// all but the blend of the last one changes only the blend in GL, and the picture shows it.
TEST_F(Gpu, StateAlreadySetIsNotSentAgain) {
  auto target = make_texture(size, size);
  clear(target, {0, 0, 1, 1});
  auto opaque = solid_pipeline();
  SolidOptions o;
  const gpu::BlendComponent add{gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Add};
  o.blend = gpu::BlendState{add, add};
  auto additive = solid_pipeline(o);
  auto group = color_group({1, 0, 0, 1});
  auto buffer = vertices(full_quad);
  // Taken after the clear and the creation of the pipelines, so the difference below holds just
  // the one submission.
  const gpu::DeviceCounters before = device.counters();
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass(pass_on(target));
    pass.set_vertex_buffer(0, buffer);
    // The second round sets the same pipeline and group as the first, so it should add a draw and
    // nothing else.
    for (int i = 0; i < 2; ++i) {
      pass.set_pipeline(opaque);
      pass.set_bind_group(0, group);
      pass.draw(6);
    }
    pass.set_pipeline(additive);
    pass.set_bind_group(0, color_group({0, 1, 0, 1}));
    pass.draw(6);
  }
  queue.submit({encoder.finish()});
  const gpu::DeviceCounters sent = device.counters() - before;
  EXPECT_EQ(sent.draw_calls, 3u);
  // One change for each of the two pipelines and one for each of the two groups, although each was
  // set three times in total.
  EXPECT_EQ(sent.pipeline_changes, 2u);
  EXPECT_EQ(sent.bind_group_changes, 2u);
  // Both pipelines run one program; the second changes only the blend of five state groups.
  EXPECT_EQ(sent.program_switches, 1u);
  // Five state groups for the first pipeline and one, the blend, for the second.
  EXPECT_EQ(sent.fixed_function_changes, 6u);
  // Red replaced the blue, then green was added.
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 2, 2), {255, 255, 0, 255}, 0));
  // A later submission starts from what GL holds, whatever the cache of the last one knew.
  draw_solid(target, opaque, color_group({0, 0, 1, 1}), full_quad, 6);
  // The additive blend was the last state used. Were it still on, blue would be added to yellow
  // and give white; pure blue shows that the opaque pipeline's state was sent again.
  EXPECT_TRUE(near_pixel(pixel_at(queue.read_rgba(target), size, 2, 2), {0, 0, 255, 255}, 0));
}

// Indexed draws are refused without an index buffer, past its end, and for strips whose
// pipeline names another index format; a strip index format is refused on a list pipeline.
TEST_F(Gpu, IndexedDrawMisuseIsRefused) {
  SolidOptions strips;
  strips.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  strips.primitive.strip_index_format = gpu::IndexFormat::Uint16;
  struct Case {
    const char* name;
    bool bind_indices;
    gpu::IndexFormat format;
    bool strip_pipeline;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"no index buffer", false, gpu::IndexFormat::Uint32, false, 3},
      {"past the end", true, gpu::IndexFormat::Uint32, false, 5},
      {"other strip format", true, gpu::IndexFormat::Uint32, true, 3},
  };
  auto target = make_texture(size, size);
  auto buffer = vertices(full_quad);
  // Sixteen bytes hold four 32-bit indices, so a count of 3 fits and the count of 5 in the second
  // case does not.
  auto index_buffer = make_buffer(16, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst);
  for (const Case& c : cases) {
    const std::uint64_t errors_before = device.error_count();
    // The strip pipeline is declared for 16-bit indices, and its case binds 32-bit ones. The other
    // cases use a list pipeline, so the format cannot be what gets them refused.
    auto pipeline = c.strip_pipeline ? solid_pipeline(strips) : solid_pipeline();
    auto encoder = device.create_command_encoder();
    {
      auto pass = encoder.begin_render_pass(pass_on(target));
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, color_group({1, 1, 1, 1}));
      pass.set_vertex_buffer(0, buffer);
      if (c.bind_indices) pass.set_index_buffer(index_buffer, c.format);
      pass.draw_indexed(c.count);
    }
    queue.submit({encoder.finish()});
    // One error per case, checked after the submit, so a refused draw must not cause a second
    // error when the commands run.
    EXPECT_EQ(device.error_count(), errors_before + 1) << c.name;
    ++expected_errors;
  }
  SolidOptions list;
  list.primitive.strip_index_format = gpu::IndexFormat::Uint32;
  // The empty handle shows the refusal, and its error is checked by TearDown through the count
  // raised below.
  EXPECT_FALSE(solid_pipeline(list));
  ++expected_errors;
}

}  // namespace
}  // namespace gpu_test
