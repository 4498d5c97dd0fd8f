// The interface frame drawn by cairo into a 1280×720 image on one thread: the peer that the GPU
// back end's frame-to-pixels time is compared with in the same run. Built only where cairo's
// development files are installed.

#include "interface_frame.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace plenvas {
namespace {

// Appends to the context's current path without clearing it, relying on the fill or stroke that
// follows to consume it. Cairo transforms points as they are added, so the viewport matrix must
// already be set.
void add_path(cairo_t* cr, const Path2& path) {
  path.iter().for_each([&](const Verb<2>& verb) {
    const auto& p = verb.points;
    switch (verb.kind) {
      case PackedVerb::MoveTo:
        cairo_move_to(cr, p[0][0], p[0][1]);
        break;
      case PackedVerb::LineTo:
        cairo_line_to(cr, p[0][0], p[0][1]);
        break;
      case PackedVerb::BezierTo:
        cairo_curve_to(cr, p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        break;
      case PackedVerb::Close:
        cairo_close_path(cr);
        break;
      // These kinds add nothing to the cairo path; the winding fill goes by the direction of the
      // segments themselves.
      case PackedVerb::Solid:
      case PackedVerb::Hole:
        break;
    }
  });
}

using Pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

// The solid colours and the multi-stop linear gradient of the frame as cairo sources.
Pattern pattern_of(const PaintFlavor& paint) {
  if (const auto* color = std::get_if<PaintFlavor::Color>(&paint.value)) {
    const Color& c = color->color;
    return {cairo_pattern_create_rgba(c.r, c.g, c.b, c.a), &cairo_pattern_destroy};
  }
  // Throws std::bad_variant_access for other paint kinds, as does the next std::get for other
  // gradient colours. The frame's paints are two solid colours and one multi-stop gradient.
  const auto& linear = std::get<PaintFlavor::LinearGradient>(paint.value);
  Pattern pattern{cairo_pattern_create_linear(linear.start[0], linear.start[1], linear.end[0], linear.end[1]),
                  &cairo_pattern_destroy};
  const auto& stops = std::get<MultiStopGradient>(linear.colors);
  // The gradient's overall alpha has no cairo counterpart, so it is folded into each stop: a stop
  // alpha of 1 under an overall 0.5 becomes 0.5.
  for (const GradientStop& stop : stops.stops()) {
    cairo_pattern_add_color_stop_rgba(pattern.get(), stop.offset, stop.color.r, stop.color.g, stop.color.b,
                                      stop.color.a * stops.alpha());
  }
  return pattern;
}

cairo_line_join_t join_of(LineJoin join) {
  switch (join) {
    case LineJoin::Round:
      return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel:
      return CAIRO_LINE_JOIN_BEVEL;
    default:
      return CAIRO_LINE_JOIN_MITER;
  }
}

cairo_line_cap_t cap_of(LineCap cap) {
  switch (cap) {
    case LineCap::Round:
      return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square:
      return CAIRO_LINE_CAP_SQUARE;
    default:
      return CAIRO_LINE_CAP_BUTT;
  }
}

void BM_CairoFrameToPixels(benchmark::State& bench) {
  bench::InterfaceFrame frame;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  cairo_t* cr = cairo_create(surface);
  // Patterns are built before the loop, which keeps their creation out of the timing. Cairo counts
  // references, so a context still holding one as its source does not conflict with the
  // unique_ptr.
  const Pattern paints[3] = {pattern_of(frame.paint(0)), pattern_of(frame.paint(1)), pattern_of(frame.paint(2))};
  const Pattern stroke = pattern_of(frame.stroke_paint());
  const Transform2D& t = bench::InterfaceFrame::viewport;
  cairo_matrix_t viewport;
  cairo_matrix_init(&viewport, t.a, t.b, t.c, t.d, t.e, t.f);

  for (auto _ : bench) {
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 1.0);
    // SOURCE overwrites the previous frame's pixels instead of blending with them; OVER must come
    // back before the shapes, whose paints can be translucent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_matrix(cr, &viewport);
    for (const bench::Shape& shape : frame.shapes()) {
      if (shape.fill) {
        add_path(cr, shape.path);
        cairo_set_source(cr, paints[shape.paint].get());
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      }
      if (shape.stroke) {
        const StrokeSettings& settings = frame.stroke_of(shape);
        // cairo_fill cleared the path, so a shape with both fill and stroke has to add it again.
        add_path(cr, shape.path);
        cairo_set_source(cr, stroke.get());
        cairo_set_line_width(cr, settings.line_width);
        cairo_set_line_join(cr, join_of(settings.line_join));
        // Cairo has one cap setting for both ends of a line. The start cap can stand for both
        // because the frame's stroke settings keep them equal.
        cairo_set_line_cap(cr, cap_of(settings.line_cap_start));
        cairo_set_miter_limit(cr, settings.miter_limit);
        cairo_stroke(cr);
      }
    }
    // Pending drawing must be finished before the pixels are read, and doing it inside the loop
    // counts it in the frame time.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
// The minimum is taken across repetitions, so it needs a run with several: times of 4.1, 3.9 and
// 4.3 ms report 3.9.
BENCHMARK(BM_CairoFrameToPixels)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace plenvas
