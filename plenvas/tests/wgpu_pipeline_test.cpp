// The GPU back end's CPU-side records: the uniform layout, pipeline keys and blend factors.

#include "plenvas/renderer/pipeline.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

// The float fields get values that differ from one another, so a field written to another's place
// shows up as a wrong number at a known offset.
TEST(UniformArray, PacksEveryFieldAtItsOffset) {
  Params p;
  for (int i = 0; i < 12; ++i) {
    p.scissor_mat[i] = 1.0f + static_cast<float>(i);
    p.paint_mat[i] = 101.0f + static_cast<float>(i);
  }
  p.inner_col = {201, 202, 203, 204};
  p.outer_col = {211, 212, 213, 214};
  p.scissor_ext = {221, 222};
  p.scissor_scale = {231, 232};
  p.extent = {241, 242};
  p.radius = 251;
  p.feather = 252;
  p.stroke_mult = 253;
  p.stroke_thr = 254;
  p.tex_type = 2;
  p.shader_type = ShaderType::FillImageGradientConic;
  p.glyph_texture_type = 2;
  p.image_blur_filter_sigma = 261;
  p.image_blur_filter_direction = {271, 272};
  p.image_blur_filter_coeff = {281, 282, 283};

  const UniformArray u = UniformArray::from(p);
  static_assert(sizeof(u.values) == 224);
  // Offsets are in bytes and values is indexed by 4-byte float, so offset 96 reads values[24].
  auto at = [&](std::size_t offset) { return u.values[offset / 4]; };
  // Each matrix takes 12 floats, or 48 bytes: scissor_mat fills bytes 0 to 47 and paint_mat bytes
  // 48 to 95, so i = 11 reads offsets 44 and 92.
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(at(4 * i), p.scissor_mat[i]);
    EXPECT_EQ(at(48 + 4 * i), p.paint_mat[i]);
  }
  // Integer and enum fields are stored as float numbers, not as raw integer bits: tex_type 2 reads
  // back as 2.0f at offset 168. The shader type must read as 9 at offset 172, so renumbering
  // ShaderType can break this row.
  const std::vector<std::pair<std::size_t, float>> expected = {
      {96, 201},  {100, 202}, {104, 203}, {108, 204}, {112, 211}, {116, 212}, {120, 213}, {124, 214}, {128, 221},
      {132, 222}, {136, 231}, {140, 232}, {144, 241}, {148, 242}, {152, 251}, {156, 252}, {160, 253}, {164, 254},
      {168, 2},   {172, 9},   {176, 2},   {180, 261}, {184, 271}, {188, 272}, {192, 281}, {196, 282}, {200, 283}};
  for (const auto& [offset, value] : expected) EXPECT_EQ(at(offset), value) << "offset " << offset;
  // The tail is compared as bits because a float check against zero would also accept minus zero.
  for (std::size_t offset = 204; offset < 224; offset += 4) EXPECT_EQ(u.bits()[offset / 4], 0u) << offset;
}

TEST(UniformArray, BitsTellNegativeZeroAndNaNsApart) {
  Params a;
  Params b;
  // Minus zero compares equal to zero as a float and differs only in its sign bit, so comparing
  // floats would miss this change.
  b.radius = -0.0f;
  EXPECT_NE(UniformArray::from(a).bits(), UniformArray::from(b).bits());
  Params n;
  n.stroke_mult = std::numeric_limits<float>::quiet_NaN();
  // Unequal as floats, equal as words: a NaN record still finds its slot again.
  EXPECT_EQ(UniformArray::from(n).bits(), UniformArray::from(n).bits());
  EXPECT_EQ(UniformBitsHash{}(UniformArray::from(n).bits()), UniformBitsHash{}(UniformArray::from(n).bits()));
}

// Each entry changes one member, and the new value must differ from the default or the inequality
// check fails. The table is written by hand, so a new member is covered only once it has an entry.
TEST(PipelineState, EveryMemberTakesPartInEquality) {
  const PipelineState base{};
  const std::vector<std::pair<const char*, std::function<void(PipelineState&)>>> changes = {
      {"cull", [](PipelineState& k) { k.cull_mode = gpu::CullMode::Back; }},
      {"topology", [](PipelineState& k) { k.topology = gpu::PrimitiveTopology::TriangleStrip; }},
      {"format", [](PipelineState& k) { k.format = gpu::TextureFormat::Bgra8Unorm; }},
      {"blend", [](PipelineState& k) { k.blend = blend_state({}); }},
      {"write mask", [](PipelineState& k) { k.write_mask = gpu::color_write_none; }},
      {"stencil", [](PipelineState& k) { k.stencil = no_stencil_test; }},
      {"stencil mask",
       [](PipelineState& k) {
         k.stencil = no_stencil_test;
         k.stencil->write_mask = 0xFF;
       }},
      {"glyph", [](PipelineState& k) { k.glyph_texture = true; }},
      {"texture target", [](PipelineState& k) { k.target_is_texture = true; }},
      {"depth buffer", [](PipelineState& k) { k.depth_buffer = true; }},
      {"depth mode", [](PipelineState& k) { k.depth_mode = DepthMode::Test; }},
      {"shader type", [](PipelineState& k) { k.shader_type = ShaderType::FillColor; }},
      {"parameter role", [](PipelineState& k) { k.param_role = 1; }},
      {"may discard", [](PipelineState& k) { k.may_discard = false; }},
      {"scissored", [](PipelineState& k) { k.scissored = false; }},
  };
  for (const auto& [name, change] : changes) {
    PipelineState changed = base;
    change(changed);
    EXPECT_NE(changed, base) << name;
    // Applying the change to a second fresh copy shows that equality and hash depend on content.
    // The hash is not required to differ from that of base, because collisions are allowed.
    PipelineState again = base;
    change(again);
    EXPECT_EQ(changed, again) << name;
    EXPECT_EQ(PipelineStateHash{}(changed), PipelineStateHash{}(again)) << name;
  }
  // "stencil" and "stencil mask" differ from each other as well.
  PipelineState a = base;
  a.stencil = no_stencil_test;
  PipelineState b = a;
  // Both states hold a stencil here, so only a comparison that looks inside it can tell them
  // apart.
  b.stencil->read_mask = 0x01;
  EXPECT_NE(a, b);
}

TEST(BlendState, MapsEveryCanvasFactor) {
  const std::vector<std::pair<BlendFactor, gpu::BlendFactor>> table = {
      {BlendFactor::Zero, gpu::BlendFactor::Zero},
      {BlendFactor::One, gpu::BlendFactor::One},
      {BlendFactor::SrcColor, gpu::BlendFactor::Src},
      {BlendFactor::OneMinusSrcColor, gpu::BlendFactor::OneMinusSrc},
      {BlendFactor::DstColor, gpu::BlendFactor::Dst},
      {BlendFactor::OneMinusDstColor, gpu::BlendFactor::OneMinusDst},
      {BlendFactor::SrcAlpha, gpu::BlendFactor::SrcAlpha},
      {BlendFactor::OneMinusSrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha},
      {BlendFactor::DstAlpha, gpu::BlendFactor::DstAlpha},
      {BlendFactor::OneMinusDstAlpha, gpu::BlendFactor::OneMinusDstAlpha},
      {BlendFactor::SrcAlphaSaturate, gpu::BlendFactor::SrcAlphaSaturated},
  };
  for (const auto& [canvas_factor, gpu_factor] : table) {
    // The order is colour source, alpha source, colour destination, alpha destination, as the
    // checks below read it. The tested factor goes first and last, so one pass checks it both as a
    // source and as a destination.
    const CompositeOperationState op{canvas_factor, BlendFactor::Zero, BlendFactor::One, canvas_factor};
    const gpu::BlendState s = blend_state(op);
    EXPECT_EQ(s.color.src_factor, gpu_factor);
    EXPECT_EQ(s.color.dst_factor, gpu::BlendFactor::One);
    EXPECT_EQ(s.alpha.src_factor, gpu::BlendFactor::Zero);
    EXPECT_EQ(s.alpha.dst_factor, gpu_factor);
    EXPECT_EQ(s.color.operation, gpu::BlendOperation::Add);
    EXPECT_EQ(s.alpha.operation, gpu::BlendOperation::Add);
  }
  // The default is premultiplied source-over.
  const gpu::BlendState over = blend_state({});
  EXPECT_EQ(over.color,
            (gpu::BlendComponent{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add}));
  EXPECT_EQ(over.alpha, over.color);
}

}  // namespace
}  // namespace plenvas
