/*
 * Checks that a frame can be recorded in parts on several threads and joined into what one canvas
 * would have recorded alone. The same drawing templates run on an ordinary canvas and on parts, so
 * any difference comes from the recording and joining. The frame canvas starts the parts, worker
 * threads fill them, and the canvas appends them in view order with its own drawing in between. A
 * part must be started before it is appended, and the canvas must still stand as it did at the
 * start. The death tests cover what a part refuses.
 */
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

using TestCanvas = Canvas<Void>;

// Four views of 320 × 180 tile this size in two columns and two rows.
constexpr std::uint32_t width = 640;
constexpr std::uint32_t height = 360;

PaintFlavor solid(float r, float g, float b, float a = 1.0f) { return PaintFlavor{PaintFlavor::Color{{r, g, b, a}}}; }

// One view of a split frame, different for every view: fills of one and of many contours,
// concave ones, strokes stencilled, plain and dashed, a two-stop gradient, a global alpha and
// a clear. It restores what it changes, except the last view, which leaves a global alpha set.
template <class R>
void draw_view(Canvas<R>& canvas, int view) {
  // The low bit of the view picks the column and the rest the row, so view 3 starts at (320, 180).
  const float x0 = static_cast<float>((view % 2) * 320);
  const float y0 = static_cast<float>((view / 2) * 180);
  canvas.save();
  // Set before the translate, while x0 and y0 are still canvas coordinates.
  canvas.scissor({x0, y0}, {320, 180});
  canvas.translate({x0, y0});
  Path2 ground;
  ground.rect({0, 0}, {320, 180});
  canvas.fill_path_internal(ground, solid(0.2f, 0.5f + 0.1f * static_cast<float>(view), 0.2f), false,
                            FillRule::NonZero);
  Path2 chequer;
  for (int row = 0; row < 6; ++row) {
    // Odd rows start one column later, which gives five cells in each of six rows, 30 contours in
    // one path. The fractional sizes keep edges off the pixel grid, and the last cell still ends
    // inside the view at (313.3, 179.1).
    for (int column = row % 2; column < 10; column += 2) {
      chequer.rect({3.3f + 31.0f * static_cast<float>(column), 2.1f + 29.5f * static_cast<float>(row)}, {31, 29.5f});
    }
  }
  canvas.fill_path_internal(chequer, solid(0.3f, 0.6f, 0.3f), true, FillRule::NonZero);
  Path2 star;
  for (int i = 0; i < 10; ++i) {
    // The step is a tenth of a full turn, and alternating radii of 60 and 25 make a concave star
    // with five points. Turning it by 0.3 per view gives each view different vertices, so parts
    // joined in the wrong order would show up.
    const float angle = 0.3f * static_cast<float>(view) + 0.62831853f * static_cast<float>(i);
    const float r = i % 2 == 0 ? 60.0f : 25.0f;
    const float x = 160.0f + r * std::sin(angle);
    const float y = 90.0f - r * std::cos(angle);
    if (i == 0) {
      star.move_to({x, y});
    } else {
      star.line_to({x, y});
    }
  }
  star.close();
  canvas.fill_path_internal(star,
                            PaintFlavor{PaintFlavor::LinearGradient{
                                {100, 30}, {220, 150}, TwoStop{{1, 0.8f, 0, 1}, {0.9f, 0.1f, 0.1f, 0.8f}}}},
                            true, FillRule::NonZero);
  // This inner save confines the alpha of 0.6 to the two strokes; the matching restore ends it
  // before the clear.
  canvas.save();
  canvas.state().alpha = 0.6f;
  StrokeSettings settings;
  settings.line_width = 3.0f + static_cast<float>(view);
  settings.stencil_strokes = true;
  Path2 track;
  track.move_to({20, 160});
  for (int i = 1; i <= 12; ++i) {
    track.line_to(
        {20.0f + 23.0f * static_cast<float>(i), 160.0f - 40.0f * std::sin(0.7f * static_cast<float>(i + view))});
  }
  canvas.stroke_path_internal(track, solid(1, 1, 1), true, settings);
  const std::array<float, 2> dash = {6.0f, 4.0f};
  Path2 ring;
  ring.ellipse({160, 90}, {70, 40});
  // The copy with dashes keeps the view's line width and the stencil setting, so the dashed ring
  // takes the stencilled route as well.
  canvas.stroke_path_internal(ring, solid(0, 0, 0, 0.5f), true, settings.with_dash(dash));
  canvas.restore();
  canvas.clear_rect({x0 + 4, y0 + 4}, {10, 10}, Color{0, 0, 1, 1});
  canvas.restore();
  // Comes after the restore, so it outlives the view. Only the last view may do this: the parts
  // are all started from one canvas state, and a change left by an earlier view would make the
  // canvas differ from what the next part expects.
  if (view == 3) canvas.state().alpha = 0.75f;
}

// What the frame thread draws between the views, with whatever state the views left.
template <class R>
void draw_between(Canvas<R>& canvas, int view) {
  Path2 badge;
  badge.rounded_rect({10.0f + 150.0f * static_cast<float>(view), 330}, {120, 24}, 6);
  canvas.fill_path_internal(badge, solid(0.1f, 0.1f, 0.1f, 0.7f), true, FillRule::NonZero);
}

template <class R>
void draw_background(Canvas<R>& canvas) {
  // Drawn before the parts start, so they are joined to a canvas that already holds commands and
  // vertices.
  Path2 all;
  all.rect({0, 0}, {static_cast<float>(width), static_cast<float>(height)});
  canvas.fill_path_internal(all, solid(0.05f, 0.05f, 0.1f), false, FillRule::NonZero);
}

bool same_vertex_bytes(const VertexArray& a, const VertexArray& b) {
  // Comparing bytes is stricter than comparing floats, since −0 and +0 differ. The sizes are
  // checked first, so memcmp never reads past the shorter array.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
}

// Four views recorded on four threads and appended in order give the commands and the vertex
// bytes of the same calls made in order on one canvas, frame after frame with the parts'
// storage reused, and the canvas goes on with the state the last view left.
TEST(CanvasPart, PartsRecordedOnThreadsJoinToTheFrameDrawnInOrder) {
  TestCanvas in_order{Void{}};
  in_order.set_size(width, height, 1.0f);
  TestCanvas joined{Void{}};
  joined.set_size(width, height, 1.0f);
  // Declared outside the frame loop, so the second frame records into parts that have already been
  // filled and appended once.
  std::array<CanvasPart, 4> parts{CanvasPart{PartBackend{}}, CanvasPart{PartBackend{}}, CanvasPart{PartBackend{}},
                                  CanvasPart{PartBackend{}}};

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    in_order.reset();
    joined.reset();
    draw_background(in_order);
    for (int view = 0; view < 4; ++view) {
      draw_view(in_order, view);
      draw_between(in_order, view);
    }

    draw_background(joined);
    // Every part is started here on the frame thread, before any worker exists, so no worker needs
    // to touch the canvas.
    for (CanvasPart& part : parts) joined.start_part(part);
    {
      // The inner block matters: each jthread joins when the vector is destroyed at its end, so
      // recording is finished before the first append. Each worker uses only its own part and
      // captures view by value, because the loop variable goes on changing.
      std::vector<std::jthread> workers;
      for (int view = 0; view < 4; ++view) workers.emplace_back([&parts, view] { draw_view(parts[view], view); });
    }
    for (int view = 0; view < 4; ++view) {
      // Append order sets drawing order, whichever thread finished first. The badge drawn after
      // view 3 also picks up the alpha that view left.
      joined.append_part(parts[view]);
      draw_between(joined, view);
    }

    // Stops the test on a mismatch, so the loop below cannot index past the shorter list.
    ASSERT_EQ(joined.commands().size(), in_order.commands().size());
    for (std::size_t i = 0; i < in_order.commands().size(); ++i) {
      ASSERT_TRUE(joined.commands()[i] == in_order.commands()[i]) << "command " << i;
    }
    EXPECT_TRUE(same_vertex_bytes(joined.verts(), in_order.verts()));
    EXPECT_EQ(joined.state(), in_order.state());
    EXPECT_EQ(joined.state().alpha, 0.75f);
    // Appending must leave the part empty, or its old commands would turn up again in the next
    // frame.
    EXPECT_TRUE(parts[0].commands().empty());
    EXPECT_TRUE(parts[0].verts().empty());
    in_order.discard_frame();
    joined.discard_frame();
  }
}

// What a part cannot do stops the program with a message that says so.
TEST(CanvasPartDeathTest, WhatNeedsTheFrameCanvasStopsWithAMessage) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each case builds its
    // own objects.
    void (*misuse)();
    const char* message;
  };
  const Case cases[] = {
      {"image paint",
       [] {
         CanvasPart part{PartBackend{}};
         Path2 square;
         square.rect({0, 0}, {10, 10});
         part.fill_path_internal(square, PaintFlavor{PaintFlavor::Image{ImageId{}, {0, 0}, {10, 0}, {0, 10}, {}}}, true,
                                 FillRule::NonZero);
       },
       "cannot draw image paints"},
      {"multi-stop gradient",
       [] {
         CanvasPart part{PartBackend{}};
         Path2 square;
         square.rect({0, 0}, {10, 10});
         // Two stops still count as multi-stop in this type, whereas the TwoStop gradient in
         // draw_view is accepted. Using a stroke here covers the other drawing call besides the
         // fill above.
         const MultiStopGradient stops{{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}};
         part.stroke_path_internal(square, PaintFlavor{PaintFlavor::LinearGradient{{0, 0}, {10, 0}, stops}}, true,
                                   StrokeSettings{});
       },
       "cannot draw multi-stop gradients"},
      {"own size", [] { CanvasPart{PartBackend{}}.set_size(10, 10, 1.0f); }, "cannot take a size of its own"},
      {"image target", [] { CanvasPart{PartBackend{}}.set_render_target(RenderTarget::of_image(ImageId{})); },
       "cannot draw into an image"},
      {"flush",
       [] {
         CanvasPart part{PartBackend{}};
         PartBackend::Output output;
         // Records a command first, so the flush is refused with something to draw.
         part.clear_rect({0, 0}, {1, 1}, Color{});
         part.flush_to_output(output);
       },
       "cannot be flushed"},
      {"appended unstarted",
       [] {
         TestCanvas canvas{Void{}};
         CanvasPart part{PartBackend{}};
         canvas.append_part(part);
       },
       "cannot be appended without being started"},
      {"canvas moved on",
       [] {
         TestCanvas canvas{Void{}};
         CanvasPart part{PartBackend{}};
         canvas.start_part(part);
         // Moves the canvas after the part was started, so the part's recorded starting state no
         // longer matches at the append.
         canvas.translate({1, 0});
         canvas.append_part(part);
       },
       "where the canvas stands otherwise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each misuse runs in a child process, so one case stopping does not keep the others from
    // running. The message need only match part of what is printed.
    EXPECT_DEATH(c.misuse(), c.message);
  }
}

}  // namespace
}  // namespace plenvas
