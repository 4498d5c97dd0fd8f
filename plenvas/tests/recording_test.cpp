#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"

#include "null_backend.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

using TestCanvas = Canvas<Void>;

const PaintFlavor white{PaintFlavor::Color{{1, 1, 1, 1}}};

// A canvas of 800 × 600 with the screen switch recorded by set_size taken away.
struct Recording : ::testing::Test {
  TestCanvas canvas{Void{}};
  Recording() {
    canvas.set_size(800, 600, 1.0f);
    canvas.commands().clear();
  }

  const Command& only_command() const {
    EXPECT_EQ(canvas.commands().size(), 1u);
    return canvas.commands().at(0);
  }

  Params fill_params(const PaintFlavor& paint) const {
    return Params::make(canvas.images(), canvas.state().transform, paint, 0, canvas.state().scissor, 1.0f, 1.0f, -1.0f);
  }
};

Path2 rect(float x, float y, float w, float h) {
  Path2 path;
  path.rect({x, y}, {w, h});
  return path;
}

Path2 line(Float2 from, Float2 to) {
  Path2 path;
  path.move_to(from);
  path.line_to(to);
  return path;
}

StrokeSettings stroke(float width, LineJoin join = LineJoin::Miter, bool stencil = false) {
  StrokeSettings s;
  s.line_width = width;
  s.line_join = join;
  s.stencil_strokes = stencil;
  return s;
}

TEST_F(Recording, OneConvexContourIsAConvexFill) {
  Path2 path = rect(10, 20, 30, 40);
  canvas.fill_path_internal(path, white, true, FillRule::NonZero);
  const Command& cmd = only_command();
  const auto* fill = std::get_if<CommandType::ConvexFill>(&cmd.cmd_type.value);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->params, fill_params(white));
  ASSERT_EQ(cmd.drawables.size(), 1u);
  EXPECT_EQ(cmd.drawables[0].fill_verts, (VertexRange{0, 6}));
  EXPECT_EQ(cmd.drawables[0].stroke_verts, (VertexRange{6, 10}));
  EXPECT_FALSE(cmd.triangles_verts.has_value());
  EXPECT_FALSE(cmd.image.has_value());
  EXPECT_EQ(cmd.fill_rule, FillRule::NonZero);
  EXPECT_EQ(canvas.verts().size(), 16u);
  EXPECT_EQ(canvas.verts()[0], Vertex(10.5f, 20.5f, 0.5f, 1.0f));

  // Drawn again under the same transform, the same geometry lands after the first.
  canvas.fill_path_internal(path, white, true, FillRule::EvenOdd);
  ASSERT_EQ(canvas.commands().size(), 2u);
  EXPECT_EQ(canvas.commands()[1].drawables[0].fill_verts, (VertexRange{16, 6}));
  EXPECT_EQ(canvas.commands()[1].fill_rule, FillRule::EvenOdd);
  EXPECT_TRUE(std::equal(canvas.verts().begin(), canvas.verts().begin() + 16, canvas.verts().begin() + 16));
}

TEST_F(Recording, SeveralContoursAreAStencilFillWithACoverQuad) {
  Path2 path = rect(10, 10, 20, 20);
  path.rect({50, 10}, {20, 30});
  canvas.fill_path_internal(path, white, true, FillRule::NonZero);
  const Command& cmd = only_command();
  const auto* fill = std::get_if<CommandType::ConcaveFill>(&cmd.cmd_type.value);
  ASSERT_NE(fill, nullptr);
  Params stencil;
  stencil.stroke_thr = -1.0f;
  stencil.shader_type = ShaderType::Stencil;
  EXPECT_EQ(fill->stencil_params, stencil);
  EXPECT_EQ(fill->fill_params, fill_params(white));
  // Both contours' fill triangles, then both fringes joined into one strip (10 + 2 + 10).
  ASSERT_EQ(cmd.drawables.size(), 1u);
  EXPECT_EQ(cmd.drawables[0].fill_verts, (VertexRange{0, 12}));
  EXPECT_EQ(cmd.drawables[0].stroke_verts, (VertexRange{12, 22}));
  EXPECT_EQ(cmd.triangles_verts, (VertexRange{34, 4}));
  const VertexArray cover(canvas.verts().begin() + 34, canvas.verts().end());
  EXPECT_EQ(cover, (VertexArray{Vertex(71, 41, 0.5f, 1), Vertex(71, 9, 0.5f, 1), Vertex(9, 41, 0.5f, 1),
                                Vertex(9, 9, 0.5f, 1)}));

  // Without anti-aliasing: no fringe, and the cover lies exactly on the bounds.
  canvas.fill_path_internal(path, white, false, FillRule::NonZero);
  const Command& plain = canvas.commands().at(1);
  EXPECT_EQ(plain.drawables[0].fill_verts, (VertexRange{38, 12}));
  EXPECT_FALSE(plain.drawables[0].stroke_verts.has_value());
  ASSERT_EQ(plain.triangles_verts, (VertexRange{50, 4}));
  EXPECT_EQ(canvas.verts()[50], Vertex(70, 40, 0.5f, 1));
  EXPECT_EQ(canvas.verts()[53], Vertex(10, 10, 0.5f, 1));
}

TEST_F(Recording, ConcaveContourIsAStencilFill) {
  Path2 path;
  for (const Float2& p : {Float2{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}}) {
    if (p == Float2{0, 0}) {
      path.move_to(p);
    } else {
      path.line_to(p);
    }
  }
  path.close();
  canvas.fill_path_internal(path, white, true, FillRule::NonZero);
  EXPECT_EQ(only_command().cmd_type.tag(), 3);
}

TEST_F(Recording, PathsBeyondAnEdgeAreNotRecorded) {
  struct Case {
    const char* side;
    Float2 pos;
    bool recorded;
  };
  const Case cases[] = {
      {"left", {-25, 100}, false},  {"right", {801, 100}, false},    {"above", {100, -25}, false},
      {"below", {100, 601}, false}, {"left edge", {-20, 100}, true}, {"bottom edge", {100, 600}, true},
  };
  for (const Case& c : cases) {
    canvas.commands().clear();
    canvas.verts().clear();
    Path2 path = rect(c.pos[0], c.pos[1], 20, 20);
    canvas.fill_path_internal(path, white, true, FillRule::NonZero);
    EXPECT_EQ(canvas.commands().size(), c.recorded ? 1u : 0u) << c.side;
    EXPECT_EQ(canvas.verts().empty(), !c.recorded) << c.side;
  }

  // Without a target size (an image target that is gone) only geometry around the origin is kept.
  TestCanvas unsized{Void{}};
  Path2 near = rect(-5, -5, 10, 10);
  Path2 far = rect(5, 5, 10, 10);
  unsized.fill_path_internal(near, white, true, FillRule::NonZero);
  unsized.fill_path_internal(far, white, true, FillRule::NonZero);
  EXPECT_EQ(unsized.commands().size(), 1u);
}

TEST_F(Recording, StrokesAreCulledByTheirBandNotTheirLine) {
  // Lines 3 px outside each edge with a 10 px wide band: the band reaches 2 px inside.
  // Lines 15 px outside, bevelled: the band (5 + fringe) cannot reach.
  struct Case {
    const char* side;
    Float2 from;
    Float2 to;
    bool recorded;
  };
  const Case cases[] = {
      {"left", {-3, 10}, {-3, 500}, true},         {"right", {803, 10}, {803, 500}, true},
      {"above", {10, -3}, {700, -3}, true},        {"below", {10, 603}, {700, 603}, true},
      {"left far", {-15, 10}, {-15, 500}, false},  {"right far", {815, 10}, {815, 500}, false},
      {"above far", {10, -15}, {700, -15}, false}, {"below far", {10, 615}, {700, 615}, false},
  };
  for (const Case& c : cases) {
    canvas.commands().clear();
    canvas.verts().clear();
    Path2 path = line(c.from, c.to);
    canvas.stroke_path_internal(path, white, true, stroke(10, LineJoin::Bevel));
    EXPECT_EQ(canvas.commands().size(), c.recorded ? 1u : 0u) << c.side;
    EXPECT_EQ(canvas.verts().empty(), !c.recorded) << c.side;
  }

  // A miter tip reaches up to miter_limit half widths: the tip of a corner 12 px above the top,
  // pointing down, comes about 3 px inside (2.7 half widths beyond the corner).
  for (LineJoin join : {LineJoin::Miter, LineJoin::Bevel}) {
    canvas.commands().clear();
    Path2 corner;
    corner.move_to({100, -37});
    corner.line_to({110, -12});
    corner.line_to({120, -37});
    canvas.stroke_path_internal(corner, white, true, stroke(10, join));
    EXPECT_EQ(canvas.commands().size(), join == LineJoin::Miter ? 1u : 0u);
  }

  // The band is measured in device pixels: 4 px above the top under a scale of 3 is 12 px
  // above it, and the 30 px wide band reaches inside.
  canvas.commands().clear();
  canvas.state().transform = Transform2D{3, 0, 0, 3, 0, 0};
  Path2 scaled = line({3, -4}, {200, -4});
  canvas.stroke_path_internal(scaled, white, true, stroke(10, LineJoin::Bevel));
  EXPECT_EQ(canvas.commands().size(), 1u);
}

TEST_F(Recording, ThinStrokesAreWidenedAndFaded) {
  struct Case {
    float line_width;
    float scale;
    float state_alpha;
    float alpha;
  };
  const Case cases[] = {
      {0.25f, 1, 1, 0.0625f},                         // (0.25 / 1)²
      {0.0f, 1, 1, 0.0f},      {-3.0f, 1, 1, 0.0f},   // a negative width counts as 0
      {NAN, 1, 1, 0.0f},       {0.25f, 2, 1, 0.25f},  // the transform's scale widens it first
      {0.5f, 1, 0.5f, 0.125f},                        // then the state's alpha
      {2.0f, 1, 1, 1.0f},
  };
  for (const Case& c : cases) {
    canvas.commands().clear();
    canvas.state().transform = Transform2D::scaling(c.scale, c.scale);
    canvas.state().alpha = c.state_alpha;
    Path2 path = line({10, 10}, {100, 10});
    canvas.stroke_path_internal(path, white, true, stroke(c.line_width));
    const auto& params = std::get<CommandType::Stroke>(only_command().cmd_type.value).params;
    EXPECT_EQ(params.inner_col[3], c.alpha) << c.line_width;
    // Drawn at least one fringe wide: stroke_mult = (0.5·width + 0.5) / 1.
    const float width = std::fmax(c.line_width * c.scale, 1.0f);
    EXPECT_EQ(params.stroke_mult, 0.5f * width + 0.5f) << c.line_width;
  }
}

// The stencil is asked for by the settings, and used where the stroke's band may cover a pixel
// twice: a band that runs back over itself gets both parameter records, one that cannot is
// drawn as a plain stroke.
TEST_F(Recording, StencilStrokesCarryTwoParameterRecordsWhereTheBandOverlapsItself) {
  Path2 hairpin = line({10, 10}, {100, 10});
  hairpin.line_to({50, 10});
  Path2 straight = line({10, 10}, {100, 10});
  struct Case {
    const char* name;
    Path2* path;
    bool stencil;
    bool stencilled;
  };
  const Case cases[] = {
      {"hairpin, stencil", &hairpin, true, true},
      {"hairpin, no stencil", &hairpin, false, false},
      {"straight, stencil", &straight, true, false},
      {"straight, no stencil", &straight, false, false},
  };
  const Params first = Params::make(canvas.images(), Transform2D::identity(), white, 0, Scissor{}, 3.0f, 1.0f, -1.0f);
  Params second = first;
  second.stroke_thr = 1.0f - 0.5f / 255.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.commands().clear();
    canvas.verts().clear();
    canvas.stroke_path_internal(*c.path, white, true, stroke(3, LineJoin::Miter, c.stencil));
    const Command& cmd = only_command();
    if (c.stencilled) {
      const auto* stencil = std::get_if<CommandType::StencilStroke>(&cmd.cmd_type.value);
      ASSERT_NE(stencil, nullptr);
      EXPECT_EQ(stencil->params1, first);
      EXPECT_EQ(stencil->params2, second);
    } else {
      const auto* plain = std::get_if<CommandType::Stroke>(&cmd.cmd_type.value);
      ASSERT_NE(plain, nullptr);
      EXPECT_EQ(plain->params, first);
    }
    EXPECT_EQ(cmd.drawables.at(0), (Drawable{std::nullopt, VertexRange{0, canvas.verts().size()}}));
  }
}

TEST_F(Recording, DashedStrokes) {
  struct Case {
    std::vector<float> dashes;
    std::size_t verts;
  };
  const Case cases[] = {
      {{3, 2}, 8 + 2 + 8},                       // two pieces, each a butt line, joined in one strip
      {{3}, 8 + 2 + 8},                          // (3, 3): [0, 3] and [6, 9]
      {{0, 0}, 8},                               // invalid: drawn solid
      {{-1, 2}, 8},        {{1e-4f, 1e-4f}, 8},  // too fine to draw: solid
  };
  for (const Case& c : cases) {
    canvas.commands().clear();
    canvas.verts().clear();
    Path2 path = line({10, 10}, {20, 10});
    canvas.stroke_path_internal(path, white, true, stroke(2).with_dash(c.dashes));
    EXPECT_EQ(canvas.verts().size(), c.verts) << c.dashes.size() << " " << c.dashes[0];
    EXPECT_EQ(only_command().drawables.at(0).stroke_verts, (VertexRange{0, c.verts}));
  }

  // A pattern that would cut a long line into half a million pieces draws it solid.
  canvas.verts().clear();
  Path2 long_line = line({-5e5f, 10}, {5e5f, 10});
  canvas.stroke_path_internal(long_line, white, true, stroke(2).with_dash(std::vector<float>{1, 1}));
  EXPECT_EQ(canvas.verts().size(), 8u);

  // Dash lengths are in user units: under a scale of 2, (3, 2) cuts a 20 px line at 6, 10, 16.
  canvas.verts().clear();
  canvas.state().transform = Transform2D::scaling(2, 2);
  Path2 short_line = line({10, 10}, {20, 10});
  canvas.stroke_path_internal(short_line, white, false, stroke(1).with_dash(std::vector<float>{3, 2}));
  ASSERT_EQ(canvas.verts().size(), 18u);
  EXPECT_EQ(canvas.verts()[4].x, 26.0f);   // end of the first piece
  EXPECT_EQ(canvas.verts()[10].x, 30.0f);  // start of the second
}

}  // namespace
}  // namespace plenvas

namespace plenvas {
namespace {

struct ImageBlit : Recording {
  ImageId image = *canvas.images().alloc(canvas.renderer(), {64, 32, {}, PixelFormat::Rgba8});
  // The image stretched exactly over the rectangle (100, 100, 50, 40).
  PaintFlavor paint = Paint::image_tint(image, {100, 100}, {50, 40}, 0.0f, {1, 1, 1, 1}).flavor;
  Path2 path = rect(100, 100, 50, 40);

  // The six blit vertices as (x, y, u, v), or nothing when the last command is not a blit.
  std::vector<std::array<float, 4>> blit() const {
    const Command& cmd = canvas.commands().at(0);
    const auto* tri = std::get_if<CommandType::Triangles>(&cmd.cmd_type.value);
    if (tri == nullptr) return {};
    EXPECT_EQ(tri->params.shader_type, ShaderType::TextureCopyUnclipped);
    EXPECT_EQ(cmd.image, image);
    EXPECT_EQ(cmd.triangles_verts, (VertexRange{0, 6}));
    std::vector<std::array<float, 4>> out;
    for (const Vertex& v : canvas.verts()) out.push_back({v.x, v.y, v.u, v.v});
    return out;
  }
};

void expect_quad(const std::vector<std::array<float, 4>>& got, std::array<float, 4> a, std::array<float, 4> b) {
  const std::array<float, 4> ab{b[0], a[1], b[2], a[3]};
  const std::array<float, 4> ba{a[0], b[1], a[2], b[3]};
  const std::vector<std::array<float, 4>> expected{a, b, ab, a, ba, b};
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], expected[i][k], 1e-6f) << i << "," << k;
  }
}

TEST_F(ImageBlit, AnImageFillingAnAxisAlignedRectangleIsOneTexturedQuad) {
  canvas.fill_path_internal(path, paint, false, FillRule::NonZero);
  expect_quad(blit(), {100, 100, 0, 0}, {150, 140, 1, 1});
}

TEST_F(ImageBlit, IsClippedToAnAxisAlignedScissor) {
  canvas.scissor({120, 90}, {100, 100});
  canvas.fill_path_internal(path, paint, false, FillRule::NonZero);
  expect_quad(blit(), {120, 100, 0.4f, 0}, {150, 140, 1, 1});

  // Wholly outside the scissor: nothing at all.
  canvas.commands().clear();
  canvas.verts().clear();
  canvas.scissor({300, 300}, {10, 10});
  canvas.fill_path_internal(path, paint, false, FillRule::NonZero);
  EXPECT_TRUE(canvas.commands().empty());
  EXPECT_TRUE(canvas.verts().empty());
}

TEST_F(ImageBlit, OtherwiseTheImageIsFilledNormally) {
  const auto fills_normally = [&](const char* why) {
    ASSERT_EQ(canvas.commands().size(), 1u) << why;
    EXPECT_EQ(canvas.commands()[0].cmd_type.tag(), 2) << why;  // ConvexFill
    EXPECT_EQ(canvas.commands()[0].image, image) << why;
    canvas.commands().clear();
    canvas.verts().clear();
  };
  // A rotated scissor has no rectangle.
  canvas.state().transform = Transform2D::rotation(0.3f);
  canvas.scissor({0, 0}, {800, 600});
  canvas.state().transform = Transform2D::identity();
  canvas.fill_path_internal(path, paint, false, FillRule::NonZero);
  fills_normally("rotated scissor");
  canvas.reset();

  canvas.fill_path_internal(path, paint, true, FillRule::NonZero);
  fills_normally("anti-aliased");

  const PaintFlavor turned = Paint::image_tint(image, {100, 100}, {50, 40}, 0.3f, {1, 1, 1, 1}).flavor;
  canvas.fill_path_internal(path, turned, false, FillRule::NonZero);
  fills_normally("rotated image");

  canvas.state().depth_mode = DepthMode::Test;
  canvas.fill_path_internal(path, paint, false, FillRule::NonZero);
  fills_normally("depth mode");
}

TEST_F(Recording, StateDepthBecomesTheDepthOfNewVertices) {
  canvas.state().depth = 0.75f;
  Path2 two = rect(10, 10, 20, 20);
  two.rect({50, 10}, {20, 20});
  canvas.fill_path_internal(two, white, true, FillRule::NonZero);
  Path2 open = line({10, 10}, {100, 10});
  canvas.stroke_path_internal(open, white, true, stroke(2));
  ASSERT_EQ(canvas.commands().size(), 2u);
  for (const Vertex& v : canvas.verts()) EXPECT_EQ(v.z, 0.75f);

  // With a depth mode but no depth function, the back end covers with the fill vertices.
  canvas.state().depth_mode = DepthMode::TestAndWrite;
  canvas.fill_path_internal(two, white, true, FillRule::NonZero);
  EXPECT_EQ(canvas.commands()[2].depth_mode, DepthMode::TestAndWrite);
  EXPECT_FALSE(canvas.commands()[2].triangles_verts.has_value());
}

TEST_F(Recording, ADepthFunctionGetsAStencilFillWithACoverGrid) {
  struct Case {
    float w;
    float h;
    std::size_t cover;
  };
  const Case cases[] = {
      {16, 8, 2 + 2 * 2},                        // one row of two cells
      {16, 16, 2 * (2 + 2 * 2) + 2},             // two rows, joined by two degenerate vertices
      {2000, 2000, 64 * (2 + 2 * 64) + 63 * 2},  // at most 64 cells a side
  };
  const auto depth = [](float x, float y) { return x + 10.0f * y; };
  for (const Case& c : cases) {
    canvas.commands().clear();
    canvas.verts().clear();
    Path2 path = rect(0, 0, c.w, c.h);
    canvas.fill_path_internal(path, white, false, FillRule::NonZero, depth);
    const Command& cmd = only_command();
    EXPECT_EQ(cmd.cmd_type.tag(), 3) << c.w;  // convex, but the depth needs the stencil path
    ASSERT_EQ(cmd.triangles_verts, (VertexRange{6, c.cover})) << c.w;
    for (const Vertex& v : canvas.verts()) EXPECT_EQ(v.z, depth(v.x, v.y));
  }

  // The first row runs right to left along the top cells.
  canvas.commands().clear();
  canvas.verts().clear();
  Path2 path = rect(0, 0, 16, 8);
  canvas.fill_path_internal(path, white, false, FillRule::NonZero, depth);
  const VertexArray grid(canvas.verts().begin() + 6, canvas.verts().end());
  std::vector<Float2> xy;
  for (const Vertex& v : grid) xy.push_back({v.x, v.y});
  EXPECT_EQ(xy, (std::vector<Float2>{{16, 8}, {16, 0}, {8, 8}, {8, 0}, {0, 8}, {0, 0}}));
}

// What the back end would take from the vertices: each range's plain vertex bounds, joined in
// the order its draws are planned.
Bounds bounds_from_vertices(const VertexArray& verts, const Command& cmd) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Bounds b{inf, inf, -inf, -inf};
  const auto add = [&](const std::optional<VertexRange>& r) {
    if (r) b = bounds_union(b, vertex_bounds(std::span<const Vertex>(verts).subspan(r->offset, r->count)));
  };
  for (const Drawable& d : cmd.drawables) {
    add(d.fill_verts);
    add(d.stroke_verts);
  }
  add(cmd.triangles_verts);
  return b;
}

// Every way of recording vertices leaves them as the command's bounds said when it was recorded:
// the back end batches by those bounds without looking at the vertices again.
TEST_F(ImageBlit, EveryDrawingCommandCarriesTheBoundsOfItsFinishedVertices) {
  canvas.clear_rect({0, 0}, {800, 600}, Color{0, 0, 0, 1});
  canvas.fill_path_internal(path, paint, false, FillRule::NonZero);  // the image blit
  Path2 square = rect(-0.0f, 0, 30, 40);
  canvas.fill_path_internal(square, white, true, FillRule::NonZero);
  Path2 star;
  star.move_to({50, 10});
  star.line_to({70, 60});
  star.line_to({20, 25});
  star.line_to({80, 25});
  star.line_to({30, 60});
  star.close();
  canvas.fill_path_internal(star, white, true, FillRule::EvenOdd);
  canvas.fill_path_internal(square, white, true, FillRule::NonZero, [](float x, float y) { return x * y; });
  canvas.state().depth = 0.5f;
  canvas.state().depth_mode = DepthMode::Test;
  canvas.fill_path_internal(star, white, true, FillRule::NonZero);  // covered with its fill vertices
  canvas.stroke_path_internal(star, white, true, stroke(4, LineJoin::Round));
  canvas.stroke_path_internal(star, white, true, stroke(6, LineJoin::Miter, true));
  StrokeSettings dashed = stroke(2);
  dashed.dashes = {5, 3};
  canvas.stroke_path_internal(star, white, true, dashed);
  const VertexArray glyph = {{700, 500, 0, 0}, {720, 500, 1, 0}, {700, 530, 0, 1}};
  canvas.render_triangles(glyph, Transform2D::identity(), white, GlyphTexture::none());
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const VertexArray broken = {{1, 2, 0, 0}, {nan, 3, 0, 0}, {4, 5, 0, 0}};
  canvas.render_triangles(broken, Transform2D::identity(), white, GlyphTexture::none());

  ASSERT_EQ(canvas.commands().size(), 11u);
  for (std::size_t i = 0; i < canvas.commands().size(); ++i) {
    const Command& cmd = canvas.commands()[i];
    ASSERT_TRUE(cmd.bounds.has_value()) << i;
    const Bounds expected = bounds_from_vertices(canvas.verts(), cmd);
    using Bits = std::array<std::uint32_t, 4>;
    EXPECT_EQ(std::bit_cast<Bits>(*cmd.bounds), std::bit_cast<Bits>(expected)) << i;
  }
  EXPECT_EQ(canvas.commands()[1].cmd_type.tag(), 6);  // the blit
  EXPECT_EQ(canvas.commands().back().bounds->minx, -std::numeric_limits<float>::infinity());
}

TEST_F(Recording, PaintAlphaAndGradientStrips) {
  canvas.state().alpha = 0.5f;
  const PaintFlavor two_stop = Paint::linear_gradient({0, 0}, {10, 0}, {1, 0, 0, 1}, {0, 0, 1, 0.5f}).flavor;
  Path2 path = rect(10, 10, 20, 20);
  canvas.fill_path_internal(path, two_stop, true, FillRule::NonZero);
  const Params& p = std::get<CommandType::ConvexFill>(canvas.commands().at(0).cmd_type.value).params;
  EXPECT_EQ(p.inner_col, (std::array<float, 4>{0.5f, 0, 0, 0.5f}));
  EXPECT_EQ(p.outer_col, (std::array<float, 4>{0, 0, 0.25f, 0.25f}));

  // A multi-stop gradient gets its strip, made for the alpha the canvas multiplied in.
  const PaintFlavor multi{
      PaintFlavor::LinearGradient{{0, 0}, {10, 0}, MultiStopGradient({{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 1}}})}};
  canvas.fill_path_internal(path, multi, true, FillRule::NonZero);
  const std::optional<ImageId> strip = canvas.commands().at(1).image;
  ASSERT_TRUE(strip.has_value());
  const auto& pixels = canvas.images().get(*strip)->texture.pixels;
  EXPECT_EQ(pixels[3], 127);  // 0.5 · 255, truncated
}

using test_support::NullBackend;

// A command keeps its first drawable in itself and the rest on the heap; the list must read the
// same either way, whether copied or moved.
TEST(Drawables, KeepTheirOrderFromOneToMany) {
  const std::array<Drawable, 3> pieces = {Drawable{VertexRange{0, 3}, std::nullopt},
                                          Drawable{std::nullopt, VertexRange{3, 4}},
                                          Drawable{VertexRange{7, 6}, VertexRange{13, 2}}};
  for (std::size_t count = 1; count <= pieces.size(); ++count) {
    Drawables list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(pieces[i]);
    ASSERT_EQ(list.size(), count);
    EXPECT_TRUE(std::equal(list.begin(), list.end(), pieces.begin())) << count << " drawables";

    const Drawables copy = list;
    EXPECT_EQ(copy, list);
    Drawables moved = std::move(list);
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    moved[count - 1].fill_verts = VertexRange{99, 3};
    EXPECT_NE(moved, copy);
    const Drawable expected_first = count == 1 ? Drawable{VertexRange{99, 3}, std::nullopt} : pieces[0];
    EXPECT_EQ(moved.at(0), expected_first);
  }
}

TEST(RecordingFrames, VertexStorageAndImagesStayConstantOverFrames) {
  Canvas<NullBackend> canvas{NullBackend{}};
  canvas.set_size(800, 600, 1.0f);
  std::vector<Path2> shapes;
  for (int i = 0; i < 40; ++i) {
    Path2 p;
    const float x = static_cast<float>(i % 8) * 100.0f;
    const float y = static_cast<float>(i / 8) * 100.0f;
    if (i % 2 == 0) {
      p.rounded_rect({x, y}, {80, 60}, 8);
    } else {
      p.ellipse({x + 40, y + 30}, {40, 30});
    }
    shapes.push_back(std::move(p));
  }
  const PaintFlavor multi{PaintFlavor::LinearGradient{
      {0, 0}, {800, 0}, MultiStopGradient({{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}})}};
  StrokeSettings dashed = stroke(2).with_dash(std::vector<float>{6, 3});
  NullBackend::Output output;

  std::size_t capacity = 0;
  std::size_t images = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      canvas.fill_path_internal(shapes[i], i % 3 == 0 ? multi : white, true, FillRule::NonZero);
      canvas.stroke_path_internal(shapes[i], white, true, i % 4 == 0 ? dashed : stroke(1.5f, LineJoin::Miter, true));
    }
    canvas.flush_to_output(output);
    ASSERT_EQ(canvas.renderer().last_commands, 2 * shapes.size() + (frame == 0 ? 1u : 0u));
    if (frame == 0) {
      capacity = canvas.verts().capacity();
      images = canvas.images().size();
      EXPECT_EQ(images, 1u);  // the gradient's strip, shared by every use
    }
    ASSERT_EQ(canvas.verts().capacity(), capacity) << frame;
    ASSERT_EQ(canvas.images().size(), images) << frame;
  }
}

}  // namespace
}  // namespace plenvas
