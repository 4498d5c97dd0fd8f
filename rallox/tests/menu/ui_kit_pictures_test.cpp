// The widget kit drawn through the GPU back end on a headless device and read back: a sheet of
// every widget (panel, highlight bar, buttons, choices, toggles, sliders, text fields with their
// caret, badges, progress bars, scroll hints, shrunk and CJK texts, the six car pictures on the
// backdrop), checked at points whose colour the geometry decides, and the letterbox with the
// screen shade. The pictures are written as PNGs into RALLOX_PICTURE_DIR for a look.

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "look/canvas.hpp"
#include "look/theme.hpp"
#include "menu/car_picture.hpp"
#include "menu/layout.hpp"
#include "offscreen.hpp"
#include "png.hpp"

namespace rallox::game::ui {
namespace {

using offscreen::OffscreenCanvas;
using offscreen::Picture;
using plenvas::Align;
using plenvas::Color;
using plenvas::Float2;
using plenvas::Rect;
using rallox_logic::CarVariant;
using theme::FontPair;

// With a GPU device present, a font missing from either path fails the tests rather than skipping
// them.
constexpr const char* interface_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* cjk_font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

using Pixel = std::array<int, 4>;

// Scales channels from 0..1 to 0..255, rounding to nearest, so 0.5 gives 128. Alpha is set to 255
// whatever the colour holds; expect_pixel does not compare it.
Pixel pixel_of(Color color) {
  return {static_cast<int>(std::lround(color.r * 255.0f)), static_cast<int>(std::lround(color.g * 255.0f)),
          static_cast<int>(std::lround(color.b * 255.0f)), 255};
}

// The point is cut down to whole pixels, not rounded: x 61.5 reads column 61. It must lie inside
// the picture and not be negative. Each of the three colour channels may differ by the tolerance
// on its own, and a mismatch lets the test go on to its other points.
void expect_pixel(const Picture& picture, Float2 at, const Pixel& expected, int tolerance, const std::string& what) {
  const Pixel actual = picture.at(static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(at[1]));
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", channel " << c << " at " << at[0] << ", " << at[1];
  }
}

// The rows of the sheet follow the page drawing's row geometry: box inset 3, label 20 in from
// the left, values 20 in from the right.
struct RowBox {
  Rect rect;
  // A row at y 135 and 46 high gets a box from 138 to 178; the next row's box starts at 184, so
  // touching rows still show a gap of 6.
  Rect box() const { return {rect.x, rect.y + 3, rect.w, rect.h - 6}; }
  float cy() const { return rect.y + rect.h / 2; }
  float right() const { return rect.x + rect.w - 20; }
};

// Holds one canvas and one pair of fonts for the whole suite. As the tests draw on the same
// canvas, each must clear it first and undo its own transforms, or its result would depend on
// which test ran before.
class WidgetKitPictures : public ::testing::Test {
 protected:
  // A missing device is no failure here: the error is kept for SetUp to report, and offscreen_
  // stays empty.
  static void SetUpTestSuite() {
    auto made = OffscreenCanvas::create(1280, 720);
    if (!made) {
      setup_error_ = made.error();
      return;
    }
    offscreen_.emplace(std::move(*made));
    const plenvas::TextContext& text = offscreen_->canvas().text_context();
    const auto main = text.borrow_mut()->add_font_file(interface_font);
    const auto cjk = text.borrow_mut()->add_font_file(cjk_font);
    // Set only when both fonts load, so a filled fonts_ means that Latin and CJK text can both be
    // drawn.
    if (main && cjk) fonts_ = FontPair{*main, *cjk};
  }
  static void TearDownTestSuite() { offscreen_.reset(); }

  // Either exit keeps the test body from running, so the tests may dereference offscreen_ and
  // fonts_ without a check. The skip must come first, because without a device the fonts were not
  // loaded either.
  void SetUp() override {
    if (!offscreen_) GTEST_SKIP() << "no headless GPU device: " << setup_error_;
    ASSERT_TRUE(fonts_) << "the interface fonts " << interface_font << " and " << cjk_font << " must load";
  }
  // GoogleTest calls this after a skipped SetUp too, hence the check for a canvas.
  void TearDown() override {
    if (offscreen_) {
      EXPECT_EQ(offscreen_->gpu_error_count(), 0u);
    }
  }

  // Hands back a copy of the picture so that rendering, saving and keeping it fit in one
  // expression. A failed write is recorded but does not stop the test, so the colours are still
  // checked.
  static Picture written(const std::string& name, const Picture& picture) {
    const std::filesystem::path dir = RALLOX_PICTURE_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(offscreen::write_png(dir / (name + ".png"), picture));
    return picture;
  }

  static inline std::optional<OffscreenCanvas> offscreen_;
  static inline std::optional<FontPair> fonts_;
  static inline std::string setup_error_;
};

void label(GameCanvas& canvas, const FontPair& fonts, const RowBox& row, std::string_view text, Color color) {
  theme::text(canvas, fonts, {row.rect.x + 20, row.cy()}, text, 20, Align::Left, color);
}

// Drawn as the selected row in every case; the bar goes first so that the texts lie on top of it.
void choice_row(GameCanvas& canvas, const FontPair& fonts, const RowBox& row, std::string_view name,
                std::string_view value, float pulse) {
  theme::highlight_bar(canvas, row.box(), pulse);
  label(canvas, fonts, row, name, theme::ACCENT);
  theme::text(canvas, fonts, {row.right(), row.cy()}, value, 20, Align::Right, theme::ACCENT);
}

void toggle_row(GameCanvas& canvas, const FontPair& fonts, const RowBox& row, std::string_view name, bool on) {
  label(canvas, fonts, row, name, theme::TEXT);
  const Rect& r = row.rect;
  // The track ends 20 from the row's right edge and is 52 wide. The knob's centre at 34 or 58 from
  // that edge is therefore 14 in from one end of the track or the other.
  theme::fill_rounded(canvas, {r.x + r.w - 72, row.cy() - 12, 52, 24}, 12,
                      on ? theme::with_alpha(theme::GREEN, 0.45f) : theme::IDLE);
  theme::fill_circle(canvas, {r.x + r.w - (on ? 34.0f : 58.0f), row.cy()}, 9, on ? theme::GREEN : theme::DIM);
}

void slider_row(GameCanvas& canvas, const FontPair& fonts, const RowBox& row, std::string_view name,
                std::string_view value, float fraction, bool selected, float pulse) {
  const Color colour = selected ? theme::ACCENT : theme::TEXT;
  if (selected) theme::highlight_bar(canvas, row.box(), pulse);
  label(canvas, fonts, row, name, colour);
  theme::text(canvas, fonts, {row.right(), row.cy()}, value, 16, Align::Right, colour);
  const float t = 0.32f * row.rect.w;
  // In a row 540 wide starting at x 60, the track is 172.8 long and runs from 337.2 to 510,
  // leaving the last 90 for the value. The hit tests for sliders use the same 0.32 and 90.
  const Rect track{row.rect.x + row.rect.w - 90 - t, row.cy() - 4, t, 8};
  theme::fill_rounded(canvas, track, 4, theme::bar_track);
  const float filled = t * fraction;
  // A fill of half a pixel or less is left out. The corner radius is at most half the fill's
  // width, so a fill 4 wide gets radius 2 instead of 4.
  if (filled > 0.5f) {
    theme::fill_rounded(canvas, {track.x, track.y, filled, 8}, std::fmin(filled / 2, 4.0f),
                        selected ? theme::ACCENT : theme::DIM);
  }
  // Drawn after the fill to cover its end: at 0.7 the centre lies at 337.2 + 120.96 = 458.16.
  theme::fill_circle(canvas, {track.x + fraction * t, row.cy()}, 8, colour);
}

void text_field_row(GameCanvas& canvas, const FontPair& fonts, const RowBox& row, std::string_view name,
                    std::string_view value, bool selected, float pulse) {
  if (selected) theme::highlight_bar(canvas, row.box(), pulse);
  label(canvas, fonts, row, name, selected ? theme::ACCENT : theme::TEXT);
  const float x0 = row.rect.x + 0.32f * row.rect.w;
  const Rect field{x0, row.rect.y + 7, row.right() - x0, row.rect.h - 14};
  theme::fill_rounded(canvas, field, 4, {0.07f, 0.075f, 0.11f, 0.9f});
  theme::outline(canvas, field, 4, 1.5f, selected ? theme::ACCENT : Color{0.36f, 0.38f, 0.44f, 1.0f});
  // The caret is part of the string, so it counts towards the width when the text is fitted. It
  // shows only in a selected field while the pulse is above 0.5.
  const std::string shown = std::string(value) + (selected && pulse > 0.5f ? "|" : "");
  theme::fitted_text(canvas, fonts, {x0 + 10, row.cy()}, shown, 16, field.w - 20, Align::Left, theme::TEXT);
}

// Draws the sheet; the points the test checks are returned through `probes`.
struct Probes {
  // The points are in layout units, which equal picture pixels here because the sheet is drawn
  // without a viewport on a 1280 by 720 canvas.
  Float2 selected_bar;
  Float2 toggle_knob;
  Float2 slider_fill;
  Float2 racer_body;
  Float2 truck_cab;
  Float2 bar_full;
  Rect cjk_text;
};

Probes draw_sheet(GameCanvas& canvas, const FontPair& fonts) {
  // Fixed, so that each run draws the same picture, and above 0.5, so that the selected text field
  // shows its caret.
  constexpr float pulse = 0.8f;
  Probes probes{};
  theme::backdrop(canvas, 1.3f);

  layout::PageLayout title;
  title.title_y = 46;
  title.title_size = 64;
  theme::text(canvas, fonts, {640, title.title_y}, "RALLOX", title.title_size, Align::Center, theme::ACCENT);
  theme::title_decor(canvas, title.title_y, title.title_size);

  // Left: the rows of a menu page.
  theme::panel(canvas, {40, 120, 580, 590}, theme::ACCENT);
  // The calls below step y by the row height of 46, so the rows touch without overlapping.
  const auto row_at = [](float y) { return RowBox{{60, y, 540, 46}}; };
  theme::button(canvas, fonts, row_at(135).box(), "Start race", true, pulse);
  // Just 1.5 in from the box's left edge and at half the row's height, where the bar of a selected
  // button is drawn.
  probes.selected_bar = {61.5f, 135 + 23};
  theme::button(canvas, fonts, row_at(181).box(), "Back", false, pulse);
  choice_row(canvas, fonts, row_at(227), "Difficulty", "\u25C0  Hard  \u25B6", pulse);
  toggle_row(canvas, fonts, row_at(273), "Weapons", true);
  // Repeats the knob offset of 34 from toggle_row, giving (566, 296); the two must change
  // together.
  probes.toggle_knob = {60 + 540 - 34, 273 + 23};
  toggle_row(canvas, fonts, row_at(319), "Ghost", false);
  slider_row(canvas, fonts, row_at(365), "Music", "70%", 0.7f, true, pulse);
  // Lies 10 past the start of the track, at x 347.2, well to the left of the knob around 458, so
  // it reads the fill itself.
  probes.slider_fill = {60 + 540 - 90 - 0.32f * 540 + 10, 365 + 23};
  slider_row(canvas, fonts, row_at(411), "Bots", "3", 3.0f / 7.0f, false, pulse);
  text_field_row(canvas, fonts, row_at(457), "Server", "rallox.example:9000", true, pulse);
  text_field_row(canvas, fonts, row_at(503), "Nickname", "\u30C9\u30E9\u30A4\u30D0\u30FC", false, pulse);
  const RowBox reset = row_at(549);
  theme::fill_rounded(canvas, reset.box(), 4, theme::with_alpha(theme::RED, 0.25f));
  theme::fitted_text(canvas, fonts, {reset.rect.x + reset.rect.w / 2, reset.cy()}, "Reset progress", 20,
                     reset.rect.w - 24, Align::Center, theme::TEXT);
  const RowBox hints = row_at(595);
  theme::text(canvas, fonts, {hints.rect.x + 20, hints.cy()}, "Scroll hints", 16, Align::Left, theme::DIM);
  theme::text(canvas, fonts, {hints.right(), hints.rect.y + 10}, "\u25B2", 15, Align::Center, theme::DIM);
  theme::text(canvas, fonts, {hints.right(), hints.rect.y + 36}, "\u25BC", 15, Align::Center, theme::DIM);
  theme::fitted_text(canvas, fonts, {340, 680}, "\u2191\u2193 Select   \u2190\u2192 Change   Esc Back", 13, 540,
                     Align::Center, theme::DIM);

  // Right: badges, bars, texts and cars.
  theme::panel(canvas, {660, 120, 580, 590}, theme::GREEN);
  theme::badge(canvas, fonts, {710, 150}, "1st", theme::ACCENT);
  theme::badge(canvas, fonts, {820, 150}, "NEW RECORD", theme::GREEN);
  theme::badge(canvas, fonts, {950, 150}, "LOCKED", theme::RED);
  theme::badge(canvas, fonts, {1065, 150}, "Connecting", theme::BLUE);
  theme::badge(canvas, fonts, {1175, 150}, "\u5B8C\u8D70", theme::TEXT);
  for (int i = 0; i <= 4; ++i) {
    const float h = static_cast<float>(i) / 4.0f;
    const float y = 185.0f + 22.0f * static_cast<float>(i);
    theme::text(canvas, fonts, {690, y + 5}, std::to_string(25 * i) + "%", 13, Align::Left, theme::DIM);
    theme::bar(canvas, {750, y, 460, 10}, h, theme::health_color(h));
  }
  // The last bar has y 273 and runs from x 750 to 1210. This point is 10 before its end at
  // mid-height, so a bar that fell short of full would miss it.
  probes.bar_full = {1200, 185 + 88 + 5};
  const Rect narrow{690, 300, 240, 30};
  theme::outline(canvas, narrow, 4, 1, theme::DIM);
  theme::fitted_text(canvas, fonts, {narrow.x + 8, narrow.y + 15}, "Delete records, stats, achievements and unlocks?",
                     16, narrow.w - 16, Align::Left, theme::TEXT);
  theme::text(canvas, fonts, {950, 315}, "\u2190 shrunk to fit", 13, Align::Left, theme::DIM);
  probes.cjk_text = {690, 335, 520, 40};
  theme::text(canvas, fonts, {690, 355},
              "\u8BBE\u7F6E \u00B7 \u8A2D\u5B9A \u00B7 \u65E5\u672C\u8A9E \u00B7 Fran\u00E7ais", 24, Align::Left,
              theme::TEXT);

  constexpr std::array<CarVariant, 6> cars = {CarVariant::Racer, CarVariant::Buggy, CarVariant::Drifter,
                                              CarVariant::Tank,  CarVariant::Glass, CarVariant::Truck};
  // Matched to the cars by index, so both lists must keep the same order.
  constexpr std::array<const char*, 6> names = {"Racer", "Buggy", "Drifter", "Tank", "Glass", "Truck"};
  constexpr float car_scale = 6.0f;
  for (std::size_t i = 0; i < cars.size(); ++i) {
    // Three cars to a row: the Truck, index 5, falls in column 2 of row 1, at (1140, 600).
    const Float2 centre{760.0f + 190.0f * static_cast<float>(i % 3), 450.0f + 150.0f * static_cast<float>(i / 3)};
    // A light card, so the dark wheels stand out.
    theme::fill_rounded(canvas, {centre[0] - 80, centre[1] - 55, 160, 110}, 6, theme::with_alpha(theme::TEXT, 0.35f));
    // The translation puts the car's origin at the centre of its card. Restoring before the
    // caption keeps the name from being moved and enlarged six times along with the car.
    canvas.save();
    canvas.translate(centre);
    canvas.scale({car_scale, car_scale});
    car_picture::render_car_body(canvas, cars[i]);
    canvas.restore();
    theme::text(canvas, fonts, {centre[0], centre[1] + 68}, names[i], 15, Align::Center, theme::TEXT);
  }
  probes.racer_body = {760, 450};
  // The Truck's centre at x 1140 plus 5 car units at scale 6 gives x 1170.
  probes.truck_cab = {760 + 380 + 5 * car_scale, 600};
  return probes;
}

TEST_F(WidgetKitPictures, Sheet) {
  GameCanvas& canvas = offscreen_->canvas();
  // Wipes whatever an earlier test left on the shared canvas.
  canvas.clear_rect({0, 0}, {1280, 720}, theme::BACKGROUND);
  const Probes probes = draw_sheet(canvas, *fonts_);
  const Picture sheet = written("widget_kit", offscreen_->render());

  expect_pixel(sheet, probes.selected_bar, pixel_of(theme::ACCENT), 2, "the selected button's left bar");
  expect_pixel(sheet, probes.toggle_knob, pixel_of(theme::GREEN), 2, "the switched-on knob");
  expect_pixel(sheet, probes.slider_fill, pixel_of(theme::ACCENT), 2, "the selected slider's fill");
  expect_pixel(sheet, probes.racer_body, {220, 30, 30, 255}, 2, "the Racer's body");
  expect_pixel(sheet, probes.truck_cab, {200, 160, 50, 255}, 2, "the Truck's cab");
  expect_pixel(sheet, probes.bar_full, pixel_of(theme::GREEN), 2, "a full bar in the health colour");

  // The CJK line has ink well beyond its Latin word: its glyphs came from the fallback font.
  std::size_t inked = 0;
  // Only the first 200 of the 520 columns are scanned, 8000 pixels in all, and a pixel counts as
  // ink when its red channel exceeds 150.
  const Rect& cjk = probes.cjk_text;
  for (auto y = static_cast<std::uint32_t>(cjk.y); y < static_cast<std::uint32_t>(cjk.y + cjk.h); ++y) {
    for (auto x = static_cast<std::uint32_t>(cjk.x); x < static_cast<std::uint32_t>(cjk.x + 200); ++x) {
      inked += sheet.at(x, y)[0] > 150 ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 300u);
}

TEST_F(WidgetKitPictures, LetterboxedBackdropAndShade) {
  // The backdrop letterboxed into a tall window of 400×600 at the top left: the layout fills its
  // width, and the bars above and below it show the background colour too.
  GameCanvas& canvas = offscreen_->canvas();
  // Magenta marks what no later drawing touches; the last check looks for it with no tolerance.
  canvas.clear_rect({0, 0}, {1280, 720}, {1, 0, 1, 1});
  canvas.save();
  // The scale is 400 / 1280 = 0.3125, so the layout is 225 high and starts at y 187.5. The bars
  // are the rows above that and those below 412.5, where the points at y 50 and y 580 lie.
  theme::Viewport::of_window({400, 600}).apply(canvas);
  theme::backdrop(canvas, 0.0f);
  canvas.restore();
  // The shade covers the window from its corner whatever the transform.
  canvas.save();
  // If the shade followed this transform, it would cover x 600 to 1400 and y 100 to 700, and so
  // darken the point (700, 500) that is checked below.
  canvas.translate({600, 100});
  canvas.scale({2, 2});
  // At 400 by 300 it reaches the upper bar but stops short of the lower one, so one picture shows
  // the background both shaded and plain.
  theme::shade_screen(canvas, {400, 300}, 1.0f);
  canvas.restore();
  const Picture picture = written("letterbox_and_shade", offscreen_->render());

  const Pixel background = pixel_of(theme::BACKGROUND);
  // A full shade is expected to leave 45 percent of each channel. Integer division drops the
  // remainder, so 25 gives 11 rather than 11.25, which the tolerance of 2 absorbs.
  const Pixel shaded{background[0] * 45 / 100, background[1] * 45 / 100, background[2] * 45 / 100, 255};
  expect_pixel(picture, {200, 50}, shaded, 2, "the bar above the layout, shaded");
  expect_pixel(picture, {200, 580}, background, 1, "the bar below the layout");
  expect_pixel(picture, {700, 500}, background, 1, "where a transformed shade would have been");
  expect_pixel(picture, {1000, 300}, {255, 0, 255, 255}, 0, "beyond the backdrop");
}

}  // namespace
}  // namespace rallox::game::ui
