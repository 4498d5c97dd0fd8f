// The widget kit read back from a canvas that only records: every primitive leaves the canvas
// state as it found it, and draws its shapes where and in the colours the kit says; the colour
// functions; the menu car picture's pieces.

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/canvas.hpp"
#include "look/theme.hpp"
#include "menu/car_picture.hpp"
#include "menu/layout.hpp"
#include "recorded_draws.hpp"

namespace rallox::game::ui {
namespace {

using plenvas::Bounds;
using plenvas::Color;
using plenvas::Rect;
using rallox_logic::CarVariant;
using recorded::drawn;
using recorded::Drawn;
using recorded::drawn_bounds;
using recorded::fill;
using recorded::fill_of;
using recorded::recording_canvas;
using recorded::stroke;
using theme::FontPair;

// Anti-aliasing adds half a pixel around every shape, up to 0.71 at the corners of tiny ones.
constexpr float fringe = 0.75f;

FontPair load_interface_font(RecordingCanvas& canvas) {
  const auto id = canvas.text_context().borrow_mut()->add_font_file(RALLOX_INTERFACE_FONT);
  if (!id) {
    ADD_FAILURE() << "cannot load " << RALLOX_INTERFACE_FONT;
    return {};
  }
  return {*id, *id};
}

void expect_bounds(const Bounds& actual, const Bounds& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.minx, expected.minx, tolerance) << what;
  EXPECT_NEAR(actual.miny, expected.miny, tolerance) << what;
  EXPECT_NEAR(actual.maxx, expected.maxx, tolerance) << what;
  EXPECT_NEAR(actual.maxy, expected.maxy, tolerance) << what;
}

struct Primitive {
  std::string name;
  bool draws;
  std::function<void(RecordingCanvas&, const FontPair&)> call;
};

std::vector<Primitive> every_primitive() {
  const Rect box{100, 100, 300, 40};
  const layout::PageLayout main_page = layout::layout(layout::LayoutKind::Main, 0, 10, 0);
  std::vector<Primitive> list = {
      {"fill_rect", true,
       [](auto& c, auto&) {
         theme::fill_rect(c, {10, 10}, {50, 20}, theme::RED);
       }},
      {"fill_rounded", true, [=](auto& c, auto&) { theme::fill_rounded(c, box, 6, theme::PANEL); }},
      {"fill_circle", true,
       [](auto& c, auto&) {
         theme::fill_circle(c, {200, 200}, 9, theme::GREEN);
       }},
      {"outline", true, [=](auto& c, auto&) { theme::outline(c, box, 4, 1.5f, theme::ACCENT); }},
      {"panel", true, [=](auto& c, auto&) { theme::panel(c, box, theme::ACCENT); }},
      {"highlight_bar", true, [=](auto& c, auto&) { theme::highlight_bar(c, box, 0.7f); }},
      {"bar", true, [=](auto& c, auto&) { theme::bar(c, box, 0.4f, theme::GREEN); }},
      {"button", true, [=](auto& c, auto& f) { theme::button(c, f, box, "Start race", false, 0.0f); }},
      {"selected button", true, [=](auto& c, auto& f) { theme::button(c, f, box, "Start race", true, 0.5f); }},
      {"badge", true,
       [](auto& c, auto& f) {
         theme::badge(c, f, {300, 300}, "1st", theme::ACCENT);
       }},
      {"text", true,
       [](auto& c, auto& f) {
         theme::text(c, f, {640, 100}, "RALLOX", 64, plenvas::Align::Center, theme::ACCENT);
       }},
      {"fitted_text", true,
       [](auto& c, auto& f) {
         theme::fitted_text(c, f, {640, 200}, "A long text squeezed", 20, 80, plenvas::Align::Right, theme::TEXT);
       }},
      {"text_width", false, [](auto& c, auto& f) { (void)theme::text_width(c, f, 20, "Measured"); }},
      {"shade_screen", true,
       [](auto& c, auto&) {
         theme::shade_screen(c, {1280, 720}, 0.6f);
       }},
      {"backdrop", true, [](auto& c, auto&) { theme::backdrop(c, 3.7f); }},
      {"title_decor", true, [=](auto& c, auto&) { theme::title_decor(c, main_page.title_y, main_page.title_size); }},
  };
  for (std::size_t car = 0; car <= rallox_logic::car_variant_count; ++car) {
    list.push_back({"car picture " + std::to_string(car), true,
                    [car](auto& c, auto&) { car_picture::render_car_body(c, static_cast<CarVariant>(car)); }});
  }
  return list;
}

TEST(WidgetKit, EveryPrimitiveLeavesTheCanvasStateAsItFoundIt) {
  for (const bool with_fonts : {true, false}) {
    for (const Primitive& primitive : every_primitive()) {
      RecordingCanvas canvas = recording_canvas();
      // Without fonts every text fails inside the canvas; the rest still draws.
      const FontPair fonts = with_fonts ? load_interface_font(canvas) : FontPair{};
      canvas.save();
      canvas.translate({20, 15});
      canvas.scale({1.5f, 1.5f});
      canvas.state().alpha = 0.6f;
      canvas.scissor({-50, -40}, {300, 200});
      const plenvas::State before = canvas.state();
      const std::size_t depth = canvas.state_count();

      primitive.call(canvas, fonts);

      const std::string what = primitive.name + (with_fonts ? "" : " without fonts");
      EXPECT_EQ(canvas.state_count(), depth) << what;
      EXPECT_EQ(canvas.state(), before) << what;
      EXPECT_EQ(canvas.current_render_target(), plenvas::RenderTarget::screen()) << what;
      const bool texts_only = primitive.name == "text" || primitive.name == "fitted_text";
      if (primitive.draws && (with_fonts || !texts_only)) {
        EXPECT_FALSE(canvas.commands().empty()) << what;
      }
    }
  }
}

TEST(WidgetKit, ColourFunctions) {
  struct Case {
    std::string what;
    Color actual;
    Color expected;
  };
  const std::vector<Case> cases = {
      {"health 0.25", theme::health_color(0.25f), {1.0f, 0.58f, 0.26f, 1.0f}},
      {"health 0", theme::health_color(0.0f), theme::RED},
      {"health 0.5", theme::health_color(0.5f), theme::ACCENT},
      {"health 1", theme::health_color(1.0f), theme::GREEN},
      {"health above 1", theme::health_color(7.0f), theme::GREEN},
      {"health below 0", theme::health_color(-2.0f), theme::RED},
      {"health NaN", theme::health_color(NAN), theme::RED},
      {"mix halfway", theme::mix(theme::RED, theme::BLUE, 0.5f), {0.725f, 0.53f, 0.635f, 1.0f}},
      {"mix clamped", theme::mix(theme::RED, theme::BLUE, 3.0f), theme::BLUE},
      {"mix alpha", theme::mix(theme::PANEL, theme::IDLE, 1.0f), theme::IDLE},
      {"with_alpha", theme::with_alpha(theme::PANEL, 0.5f), {0.05f, 0.055f, 0.08f, 0.43f}},
      {"with_alpha clamped", theme::with_alpha(theme::TEXT, 4.0f), theme::TEXT},
      {"with_alpha below 0", theme::with_alpha(theme::TEXT, -1.0f), {0.88f, 0.89f, 0.92f, 0.0f}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.actual.r, c.expected.r, 1e-5f) << c.what;
    EXPECT_NEAR(c.actual.g, c.expected.g, 1e-5f) << c.what;
    EXPECT_NEAR(c.actual.b, c.expected.b, 1e-5f) << c.what;
    EXPECT_NEAR(c.actual.a, c.expected.a, 1e-5f) << c.what;
  }
}

TEST(WidgetKit, BarsLeaveOutFillsOfHalfAUnitOrLess) {
  struct Case {
    float fraction;
    std::size_t draws;
    float fill_right;
  };
  const std::vector<Case> cases = {
      {0.001f, 1, 0}, {0.0025f, 1, 0}, {0.003f, 2, 100.6f}, {0.5f, 2, 200}, {2.0f, 2, 300}, {NAN, 1, 0}, {-1.0f, 1, 0},
  };
  for (const Case& c : cases) {
    RecordingCanvas canvas = recording_canvas();
    theme::bar(canvas, {100, 100, 200, 10}, c.fraction, theme::GREEN);
    const std::vector<Drawn> draws = drawn(canvas);
    ASSERT_EQ(draws.size(), c.draws) << c.fraction;
    EXPECT_EQ(draws[0], fill(255, 255, 255, 36)) << c.fraction;
    expect_bounds(drawn_bounds(canvas)[0], {100, 100, 300, 110}, fringe, "track");
    if (c.draws == 2) {
      EXPECT_EQ(draws[1], fill_of(theme::GREEN)) << c.fraction;
      expect_bounds(drawn_bounds(canvas)[1], {100, 100, c.fill_right, 110}, fringe, "fill");
    }
  }
}

TEST(WidgetKit, PanelsHighlightsButtonsAndBadges) {
  const Rect box{100, 100, 300, 40};
  {
    RecordingCanvas canvas = recording_canvas();
    theme::panel(canvas, box, theme::RED);
    EXPECT_EQ(drawn(canvas), (std::vector<Drawn>{fill_of(theme::PANEL), fill_of(theme::RED)}));
    expect_bounds(drawn_bounds(canvas)[1], {100, 100, 400, 104}, fringe, "panel strip");
  }
  for (const float pulse : {0.0f, 1.0f}) {
    RecordingCanvas canvas = recording_canvas();
    theme::highlight_bar(canvas, box, pulse);
    EXPECT_EQ(drawn(canvas), (std::vector<Drawn>{fill_of(theme::with_alpha(theme::ACCENT, 0.12f + 0.1f * pulse)),
                                                 fill_of(theme::ACCENT)}));
    expect_bounds(drawn_bounds(canvas)[1], {100, 100, 104 + 2 * pulse, 140}, fringe, "left bar");
  }
  {
    RecordingCanvas canvas = recording_canvas();
    const FontPair fonts = load_interface_font(canvas);
    theme::button(canvas, fonts, box, "Back", false, 1.0f);
    EXPECT_EQ(drawn(canvas).front(), fill_of(theme::IDLE));
    EXPECT_EQ(drawn(canvas).size(), 1u);
  }
  {
    RecordingCanvas canvas = recording_canvas();
    const FontPair fonts = load_interface_font(canvas);
    const float width = theme::text_width(canvas, fonts, 15, "NEW RECORD");
    ASSERT_GT(width, 40.0f);
    theme::badge(canvas, fonts, {640, 300}, "NEW RECORD", theme::GREEN);
    EXPECT_EQ(drawn(canvas).front(), fill_of(theme::GREEN));
    const float half = width / 2.0f + 10.0f;
    expect_bounds(drawn_bounds(canvas).front(), {640 - half, 287.5f, 640 + half, 312.5f}, fringe, "badge pill");
  }
  {
    RecordingCanvas canvas = recording_canvas();
    theme::outline(canvas, box, 4, 2, theme::ACCENT);
    theme::fill_circle(canvas, {500, 300}, 8, theme::DIM);
    EXPECT_EQ(drawn(canvas), (std::vector<Drawn>{stroke(255, 209, 64), fill_of(theme::DIM)}));
    expect_bounds(drawn_bounds(canvas)[0], {99, 99, 401, 141}, fringe, "outline");
    expect_bounds(drawn_bounds(canvas)[1], {492, 292, 508, 308}, fringe, "circle");
  }
}

TEST(WidgetKit, ShadeCoversTheWindowWhateverTheTransform) {
  struct Case {
    float alpha;
    int expected;
  };
  const std::vector<Case> cases = {{0.5f, 70}, {1.0f, 140}, {3.0f, 140}, {-1.0f, 0}, {NAN, 0}};
  for (const Case& c : cases) {
    RecordingCanvas canvas = recording_canvas(1000, 600);
    theme::Viewport::of_window({1000, 600}).apply(canvas);
    const plenvas::State letterboxed = canvas.state();
    theme::shade_screen(canvas, {1000, 600}, c.alpha);
    EXPECT_EQ(canvas.state(), letterboxed);
    ASSERT_EQ(drawn(canvas).size(), 1u) << c.alpha;
    EXPECT_EQ(drawn(canvas)[0].a, c.expected) << c.alpha;
    if (c.expected > 0) {
      EXPECT_EQ(drawn(canvas)[0], fill(0, 0, 0, c.expected));
    }
    expect_bounds(drawn_bounds(canvas)[0], {0, 0, 1000, 600}, fringe, "shade");
  }
}

TEST(WidgetKit, BackdropStripesDriftAndWrap) {
  struct Case {
    float time;
    float first_stripe_x;
  };
  // The stripes move 40 units a second and repeat every 90: 2.25 s brings them back.
  const std::vector<Case> cases = {{0.0f, -810}, {1.0f, -770}, {2.25f, -810}, {-0.5f, -740}, {100.3f, -758}};
  // The fringe reaches past the stripes' sharp corners, by the same amount at every time.
  const auto first_stripe_left = [](float time) {
    RecordingCanvas canvas = recording_canvas();
    theme::backdrop(canvas, time);
    return drawn_bounds(canvas)[1].minx;
  };
  const float at_rest = first_stripe_left(0.0f);
  EXPECT_NEAR(at_rest, -810.0f, 1.5f);
  for (const Case& c : cases) {
    RecordingCanvas canvas = recording_canvas();
    theme::backdrop(canvas, c.time);
    const std::vector<Drawn> draws = drawn(canvas);
    const std::vector<Bounds> bounds = drawn_bounds(canvas);
    ASSERT_EQ(draws.size(), 74u) << c.time;
    EXPECT_EQ(draws[0], fill_of(theme::BACKGROUND));
    expect_bounds(bounds[0], {-1280, -720, 2560, 1440}, fringe, "background");
    EXPECT_EQ(draws[1], fill_of(theme::with_alpha(theme::ACCENT, 0.035f)));
    EXPECT_NEAR(bounds[1].minx - at_rest, c.first_stripe_x + 810.0f, 0.01f) << c.time;
    EXPECT_NEAR(bounds[1].miny, 0.0f, fringe);
    EXPECT_NEAR(bounds[1].maxy, 720.0f, fringe);
    // The band: even cells along the bottom first, then odd cells above them.
    for (std::size_t i = 2; i < draws.size(); ++i) EXPECT_EQ(draws[i], fill(224, 227, 235, 13)) << i;
    expect_bounds(bounds[2], {0, 702, 18, 720}, fringe, "first even cell");
    expect_bounds(bounds[37], {1260, 702, 1278, 720}, fringe, "last even cell");
    expect_bounds(bounds[38], {18, 684, 36, 702}, fringe, "first odd cell");
    expect_bounds(bounds[73], {1278, 684, 1296, 702}, fringe, "last odd cell");
  }
  // A clock that is not a number draws the background and the band, and no stripes.
  RecordingCanvas canvas = recording_canvas();
  theme::backdrop(canvas, NAN);
  EXPECT_EQ(drawn(canvas).size(), 73u);
}

TEST(WidgetKit, TitleChequerAlternatesUnderTheTitle) {
  RecordingCanvas canvas = recording_canvas();
  const layout::PageLayout page = layout::layout(layout::LayoutKind::Main, 0, 10, 0);
  theme::title_decor(canvas, page.title_y, page.title_size);
  const std::vector<Drawn> draws = drawn(canvas);
  ASSERT_EQ(draws.size(), 26u);
  const Drawn solid = fill_of(theme::TEXT);
  const Drawn faint = fill_of(theme::with_alpha(theme::TEXT, 0.12f));
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(draws[2 * i], i % 2 == 0 ? solid : faint) << i;
    EXPECT_EQ(draws[2 * i + 1], i % 2 == 0 ? faint : solid) << i;
  }
  const float top = 106.0f + 0.62f * 64.0f;
  expect_bounds(drawn_bounds(canvas)[0], {510, top, 530, top + 10}, fringe, "first upper cell");
  expect_bounds(drawn_bounds(canvas)[25], {750, top + 10, 770, top + 20}, fringe, "last lower cell");
}

TEST(WidgetKit, FittedTextShrinksButNeverGrows) {
  struct Case {
    float size;
    float width;
    float max_width;
    float expected;
  };
  const std::vector<Case> cases = {
      {20, 300, 240, 16}, {20, 100, 240, 20}, {20, 300, 300, 20}, {20, 300, -5, 0}, {20, 0, -5, 20}, {20, 300, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(theme::fitted_size(c.size, c.width, c.max_width), c.expected) << c.width << " into " << c.max_width;
  }

  // Drawn: the glyphs of a text fitted into 80 % of its width span 80 % of what they span unfitted.
  const auto glyph_span = [](float max_width) {
    RecordingCanvas canvas = recording_canvas();
    const FontPair fonts = load_interface_font(canvas);
    const std::string line = "Abandon the cup? Its progress is lost.";
    const float width = theme::text_width(canvas, fonts, 20, line);
    canvas.commands().clear();
    canvas.verts().clear();
    theme::fitted_text(canvas, fonts, {100, 300}, line, 20, max_width * width, plenvas::Align::Left, theme::TEXT);
    float left = INFINITY;
    float right = -INFINITY;
    for (const plenvas::Command& command : canvas.commands()) {
      if (command.glyph_texture.kind == plenvas::GlyphTexture::Kind::None || !command.triangles_verts) continue;
      for (std::size_t i = 0; i < command.triangles_verts->count; ++i) {
        const float x = canvas.verts()[command.triangles_verts->offset + i].x;
        left = std::fmin(left, x);
        right = std::fmax(right, x);
      }
    }
    return right - left;
  };
  const float full = glyph_span(1.0f);
  ASSERT_GT(full, 200.0f);
  EXPECT_NEAR(glyph_span(0.8f) / full, 0.8f, 0.03f);
  EXPECT_EQ(glyph_span(2.0f), full);
}

TEST(CarPicture, BodiesWindshieldsAndWheels) {
  using Shape = car_picture::Piece::Shape;
  struct Case {
    CarVariant variant;
    Shape body;
    float body_radius;
    bool windshield;
    std::size_t wheels;
  };
  const std::vector<Case> cases = {
      {CarVariant::Racer, Shape::Polygon, 0, true, 4},   {CarVariant::Buggy, Shape::Rounded, 5, true, 4},
      {CarVariant::Drifter, Shape::Rounded, 2, true, 4}, {CarVariant::Tank, Shape::Rect, 0, true, 4},
      {CarVariant::Glass, Shape::Rounded, 4, false, 4},  {CarVariant::Truck, Shape::Rect, 0, false, 6},
  };
  const Color windshield = rendering::rgba(130, 190, 240);
  const Color wheel = rendering::rgba(30, 30, 30);
  for (const Case& c : cases) {
    const car_picture::Pieces pieces = car_picture::pieces_of(c.variant);
    const CarLook& look = car_look(c.variant);
    const int id = static_cast<int>(c.variant);
    const car_picture::Piece& body = pieces.pieces().front();
    EXPECT_EQ(body.shape, c.body) << id;
    EXPECT_EQ(body.radius, c.body_radius) << id;
    std::size_t windshields = 0;
    std::size_t wheels = 0;
    for (const car_picture::Piece& piece : pieces.pieces()) {
      windshields += piece.color == windshield ? 1 : 0;
      if (piece.color != wheel) continue;
      ++wheels;
      // Each wheel stands 0.06·W out of the body's side and 0.14·W in.
      const float hW = look.half_width();
      const float outer = piece.corner[1] < 0 ? -piece.corner[1] : piece.corner[1] + piece.size[1];
      EXPECT_NEAR(outer, hW + 0.06f * look.width, 1e-4f) << id;
      EXPECT_NEAR(piece.size[0], 0.2f * look.length, 1e-4f) << id;
      EXPECT_NEAR(piece.size[1], 0.2f * look.width, 1e-4f) << id;
    }
    EXPECT_EQ(windshields, c.windshield ? 1u : 0u) << id;
    EXPECT_EQ(wheels, c.wheels) << id;
    // The wheels come last.
    for (std::size_t k = pieces.count - wheels; k < pieces.count; ++k) EXPECT_EQ(pieces.list[k].color, wheel) << id;
  }

  // The Drifter's stripes are 3 long and overlap in the middle.
  const car_picture::Pieces drifter = car_picture::pieces_of(CarVariant::Drifter);
  EXPECT_EQ(drifter.list[2].size, (plenvas::Float2{3.0f, 1.5f}));
  EXPECT_EQ(drifter.list[2].corner[1], -1.25f);
  EXPECT_EQ(drifter.list[3].corner[1], -0.25f);
  EXPECT_EQ(drifter.list[3].corner[1] + drifter.list[3].size[1], 1.25f);
}

TEST(CarPicture, DrawsItsPiecesInOrderAndColour) {
  const auto draws_of = [](CarVariant variant) {
    RecordingCanvas canvas = recording_canvas();
    canvas.translate({200, 200});
    canvas.scale({10, 10});
    car_picture::render_car_body(canvas, variant);
    return drawn(canvas);
  };
  const Drawn wheel = fill(30, 30, 30);
  const Drawn windshield = fill(130, 190, 240);
  EXPECT_EQ(draws_of(CarVariant::Tank),
            (std::vector<Drawn>{fill(48, 64, 112), fill(60, 80, 140), fill(80, 80, 80), fill(0, 0, 0, 40),
                                fill(0, 0, 0, 40), windshield, wheel, wheel, wheel, wheel}));
  // The translucent Glass is the only car with an outline.
  EXPECT_EQ(draws_of(CarVariant::Glass),
            (std::vector<Drawn>{fill(180, 220, 240, 100), fill(200, 235, 255, 60), fill(255, 255, 255, 80),
                                stroke(100, 200, 255), wheel, wheel, wheel, wheel}));
  EXPECT_EQ(draws_of(CarVariant::Truck),
            (std::vector<Drawn>{fill(160, 128, 40), fill(60, 50, 30), fill(200, 160, 50), fill(60, 60, 60), wheel,
                                wheel, wheel, wheel, wheel, wheel}));
  EXPECT_EQ(draws_of(CarVariant::Racer), (std::vector<Drawn>{fill(176, 24, 24), fill(220, 30, 30), fill(176, 24, 24),
                                                             windshield, wheel, wheel, wheel, wheel}));
  EXPECT_EQ(draws_of(static_cast<CarVariant>(9)), draws_of(CarVariant::Racer));
}

}  // namespace
}  // namespace rallox::game::ui
