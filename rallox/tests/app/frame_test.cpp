// The values the frame and the heads-up display show, without a canvas: the start lights, the
// toasts' places and texts, the split-screen views, and each figure of the heads-up display.

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/lang.hpp"
#include "rallox_profile/achievements.hpp"

#include "app/frame.hpp"
#include "look/theme.hpp"
#include "race/camera_zoom.hpp"
#include "race/hud.hpp"
#include "race/view/split_screen.hpp"
#include "texts/texts.hpp"

namespace rallox::game {
namespace {

using frame::Lamp;
using plenvas::Color;
using rallox_logic::CarVariant;
using rallox_logic::Language;
using rendering::Viewport;
namespace theme = ui::theme;
namespace hud = rendering::hud;

// Compares channel by channel within 1e-5, because the expected colours of the speed bar are mixed
// with float arithmetic. `what` is printed on a failure and tells which row of a table it came
// from.
void expect_color(const Color& actual, const Color& expected, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
  EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// Exact equality is right here: the split-screen views are halves of 1280 and 720, which floats
// hold without rounding.
void expect_view(const Viewport& actual, const Viewport& expected, const std::string& what) {
  EXPECT_EQ(actual.x, expected.x) << what;
  EXPECT_EQ(actual.y, expected.y) << what;
  EXPECT_EQ(actual.w, expected.w) << what;
  EXPECT_EQ(actual.h, expected.h) << what;
}

// ---- start lights ----

TEST(StartLights, OneLampTurnsRedEachQuarterSecondAndAllTurnGreenBeforeTheStart) {
  // The rows fit step = floor((1 - countdown) / 0.25). For 0.6 that is 0.4 / 0.25 = 1.6, so step 1
  // and one red lamp; for 0.2 it is 3.2, so step 3 and green. There is no moment with three red
  // lamps, since the third step turns the whole row green a quarter second before the start.
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr Lamp D = Lamp::Dark, R = Lamp::Red, G = Lamp::Green;
  struct Case {
    float countdown;
    int step;
    std::array<Lamp, 3> lamps;
  };
  // The step has to round down and not towards zero: 1.6 gives -2.4, which must become -3. NaN
  // counts as step 0, and an infinite countdown ends at the smallest int, so neither reaches a
  // float-to-int conversion that is undefined in C++.
  const Case cases[] = {
      {1.0f, 0, {D, D, D}},
      {0.76f, 0, {D, D, D}},
      {0.6f, 1, {R, D, D}},
      {0.3f, 2, {R, R, D}},
      {0.2f, 3, {G, G, G}},
      {0.0f, 4, {G, G, G}},
      {-0.5f, 6, {G, G, G}},
      // Longer than the countdown of a race: nothing is lit yet.
      {1.6f, -3, {D, D, D}},
      {nan, 0, {D, D, D}},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::min(), {D, D, D}},
  };
  for (const Case& c : cases) {
    const frame::StartLights lights = frame::start_lights(c.countdown);
    EXPECT_EQ(lights.step, c.step) << c.countdown;
    EXPECT_EQ(lights.lamps, c.lamps) << c.countdown;
    // go() has to agree with the lamps: it turns true at step 3 and stays true after the start, as
    // the rows with steps 4 and 6 show.
    EXPECT_EQ(lights.go(), c.step > 2) << c.countdown;
  }
}

// The panel is 208 by 76 pixels around the point at half the width and a third of the height: 960
// and 360 in a window of 1920 by 1080. The smaller window at the end has the same panel width, so
// the size doesn't scale with the window.
TEST(StartLights, ThePanelKeepsItsPixelSizeInTheUpperThirdOfAnyWindow) {
  const plenvas::Rect panel = frame::start_light_panel({1920, 1080});
  EXPECT_EQ(panel.x, 856.0f);
  EXPECT_EQ(panel.x + panel.w, 1064.0f);
  EXPECT_EQ(panel.y, 322.0f);
  EXPECT_EQ(panel.y + panel.h, 398.0f);
  // The middle lamp sits on the panel's centre and its neighbours 64 pixels to either side.
  const float xs[] = {896.0f, 960.0f, 1024.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frame::lamp_centre({1920, 1080}, i)[0], xs[i]);
    EXPECT_EQ(frame::lamp_centre({1920, 1080}, i)[1], 360.0f);
  }
  EXPECT_EQ(frame::start_light_panel({1280, 720}).w, 208.0f);
}

// ---- toasts ----

TEST(Toasts, TheFourNewestAreShownNewestLowest) {
  // Six toasts are pushed and the two oldest are left out. Slot 0 is the newest and lowest; each
  // further slot lies 56 pixels higher, which leaves a gap of 10 between boxes 46 high.
  rallox_profile::Toasts toasts;
  for (std::size_t course = 0; course < 6; ++course) toasts.push_kind(rallox_profile::ToastKind::Track{course});
  const frame::ShownToasts shown = frame::shown_toasts(toasts);
  ASSERT_EQ(shown.count, 4u);
  const float tops[] = {600.0f, 544.0f, 488.0f, 432.0f};
  for (std::size_t i = 0; i < shown.count; ++i) {
    // Compares addresses: the shown items point into the list held by `toasts`, so they are good
    // only while that list lives and stays unchanged. With six toasts, slot 0 is item 5 and slot 3
    // is item 2.
    EXPECT_EQ(shown.items[i], &toasts.items()[5 - i]) << i;
    const plenvas::Rect box = frame::toast_box(i);
    EXPECT_EQ(box.y, tops[i]) << i;
    EXPECT_EQ(box.x, 940.0f);
    EXPECT_EQ(box.x + box.w, 1260.0f);
    EXPECT_EQ(box.h, 46.0f);
  }

  // With fewer toasts than slots the count shrinks to what is there, and the order is still newest
  // first. From the temporary at the end just the count is read, as pointers into it would not
  // outlive the statement.
  rallox_profile::Toasts two;
  two.push_kind(rallox_profile::ToastKind::Car{1});
  two.push_kind(rallox_profile::ToastKind::Car{2});
  const frame::ShownToasts both = frame::shown_toasts(two);
  ASSERT_EQ(both.count, 2u);
  EXPECT_EQ(both.items[0], &two.items()[1]);
  EXPECT_EQ(frame::shown_toasts(rallox_profile::Toasts{}).count, 0u);
}

TEST(Toasts, SayWhatTheyAnnounceInTheInterfaceLanguage) {
  using rallox_profile::ToastKind;
  const rallox_profile::Achievement& first = rallox_profile::Achievement::all()[0];
  const auto german_title = rallox_logic::achievement_text(Language::German, first.id);
  ASSERT_TRUE(german_title.has_value());
  // Without this difference the German row below would pass even if the language were ignored.
  ASSERT_NE(german_title->title, first.name);

  struct Case {
    ToastKind kind;
    Language language;
    std::string text;
  };
  // Course and car numbers count from 0, so 11 is the last course and 5 the last car. One past the
  // end gives an empty text instead of a read outside the list. Places are shown as they are, with
  // nothing added.
  const std::vector<Case> cases = {
      {ToastKind::Achievement{first}, Language::English, std::string(first.name)},
      {ToastKind::Achievement{first}, Language::German, std::string(german_title->title)},
      {ToastKind::Track{3}, Language::English, "+ Mud"},
      {ToastKind::Track{11}, Language::English, "+ Finale"},
      {ToastKind::Track{12}, Language::English, ""},
      {ToastKind::Car{0}, Language::English, "+ Racer"},
      {ToastKind::Car{5}, Language::English, "+ Truck"},
      {ToastKind::Car{6}, Language::English, ""},
      {ToastKind::RaceTimePlace{3}, Language::English, "Leaderboard race time: place 3"},
      {ToastKind::LapTimePlace{12}, Language::English, "Leaderboard lap: place 12"},
  };
  for (const Case& c : cases) {
    // The language and its text table are passed side by side and must belong together; taking the
    // table from texts_of for the same language ensures it.
    EXPECT_EQ(frame::toast_text(c.kind, c.language, texts_of(c.language)), c.text) << c.text;
  }
}

// ---- split screen ----

TEST(SplitScreen, ViewsCoverTheWindowBySeatCount) {
  constexpr float W = 1280, H = 720;
  struct Case {
    std::size_t seats;
    std::vector<Viewport> views;
  };
  // The order is the seat order: top left, top right, bottom left, bottom right.
  const std::vector<Viewport> quarters = {
      {0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}, {640, 360, 640, 360}};
  // No seats gives the whole window, as one seat does, so there is a view to draw in either way.
  // With three seats the third view takes the full width of the lower half. Five seats still give
  // four views.
  const Case cases[] = {
      {0, {{0, 0, W, H}}},
      {1, {{0, 0, W, H}}},
      {2, {{0, 0, 640, H}, {640, 0, 640, H}}},
      {3, {{0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, W, 360}}},
      {4, quarters},
      {5, quarters},
  };
  for (const Case& c : cases) {
    const rendering::SplitViews split = rendering::split_views(c.seats, {W, H});
    // Stops the test on a wrong count, because the loop below uses split.count to index the
    // expected views.
    ASSERT_EQ(split.count, c.views.size()) << c.seats << " seats";
    for (std::size_t i = 0; i < split.count; ++i) {
      expect_view(split.views[i], c.views[i], std::to_string(c.seats) + " seats, view " + std::to_string(i));
    }
  }
}

// A zoom of 0 means none has been set yet, and view_zoom then works out the base from the view;
// other values, such as 9.5, pass through unchanged.
TEST(SplitScreen, ViewsFallBackToTheBaseZoomThatTheUpdateEasesFrom) {
  for (std::size_t seats = 1; seats <= 4; ++seats) {
    const rendering::SplitViews split = rendering::split_views(seats, {1280, 720});
    for (const Viewport& view : split.list()) {
      // The view's own height and split_view_height are two ways to the same number. If they came
      // apart, the first drawn zoom would differ from the one the update starts from.
      EXPECT_EQ(rendering::view_zoom(0.0f, view), zoom_base(split_view_height(720, seats))) << seats;
      EXPECT_EQ(rendering::view_zoom(9.5f, view), 9.5f) << seats;
    }
  }
  // The height alone decides: a view 720 high gets 12, and one 360 high gets 6 although it is just
  // as wide.
  EXPECT_EQ(rendering::view_zoom(0.0f, {0, 0, 1280, 720}), 12.0f);
  EXPECT_EQ(rendering::view_zoom(0.0f, {0, 360, 1280, 360}), 6.0f);
}

// ---- heads-up display ----

TEST(Hud, PlaceSuffixesByLanguage) {
  struct Case {
    Language language;
    std::size_t place;
    std::string_view suffix;
  };
  // English looks at the last two digits before the last one: 11, 12, 13 and 111 take "th", while
  // 21 and 101 take "st". French sets only the first place apart, so 11 is "e". A language value
  // outside the enum falls back to the English rule.
  const Case cases[] = {
      {Language::English, 1, "st"},   {Language::English, 2, "nd"},        {Language::English, 3, "rd"},
      {Language::English, 4, "th"},   {Language::English, 11, "th"},       {Language::English, 12, "th"},
      {Language::English, 13, "th"},  {Language::English, 21, "st"},       {Language::English, 22, "nd"},
      {Language::English, 111, "th"}, {Language::English, 101, "st"},      {Language::German, 1, "."},
      {Language::German, 12, "."},    {Language::French, 1, "er"},         {Language::French, 2, "e"},
      {Language::French, 11, "e"},    {Language::Spanish, 3, "º"},         {Language::Chinese, 2, "名"},
      {Language::Japanese, 4, "位"},  {static_cast<Language>(9), 2, "nd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hud::place_suffix(c.language, c.place), c.suffix) << static_cast<int>(c.language) << " place " << c.place;
  }
}

TEST(Hud, PlaceColoursAreGoldSilverBronzeThenDim) {
  expect_color(hud::place_color(1), theme::ACCENT, "1");
  expect_color(hud::place_color(2), {0.8f, 0.8f, 0.87f, 1.0f}, "2");
  expect_color(hud::place_color(3), {0.84f, 0.6f, 0.27f, 1.0f}, "3");
  expect_color(hud::place_color(4), theme::DIM, "4");
  // The whole number counts, not its last digit: 11 is dim and not gold.
  expect_color(hud::place_color(11), theme::DIM, "11");
}

TEST(Hud, BarsAreAQuarterOfTheViewAtMost180WideAndThePanelMakesRoomForLaps) {
  struct Case {
    float view_width;
    std::uint32_t laps;
    float bar;
    float panel;
  };
  // The bar is min(width / 4, 180): 1280 would give 320 and is cut to 180, while 640 gives 160.
  // The panel is the bar plus 28 on a course of one lap, and 56 more from two laps on: 180 + 28 =
  // 208 and 180 + 84 = 264.
  const Case cases[] = {
      {1280, 3, 180, 264}, {1280, 1, 180, 208}, {640, 3, 160, 244}, {640, 2, 160, 244}, {320, 1, 80, 108},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hud::bar_width(c.view_width), c.bar) << c.view_width;
    EXPECT_EQ(hud::bottom_panel_width(hud::bar_width(c.view_width), c.laps), c.panel) << c.view_width;
  }
}

TEST(Hud, SpeedBarFillsToTheCarTypesTopSpeedFromGreenToRed) {
  struct Case {
    float speed;
    CarVariant car;
    float fraction;
    Color color;
  };
  // The fraction is speed over the top speed of the car type, capped at 1, so 400 still fills the
  // bar exactly. Up to half the colour stays green; above it the share of red is 2 * (fraction -
  // 0.5). For 176.25 of 235 the fraction is 0.75 and the share 0.5.
  const Case cases[] = {
      {0.0f, CarVariant::Racer, 0.0f, theme::GREEN},
      {117.5f, CarVariant::Racer, 0.5f, theme::GREEN},
      {120.0f, CarVariant::Racer, 120.0f / 235.0f,
       theme::mix(theme::GREEN, theme::RED, 2.0f * (120.0f / 235.0f - 0.5f))},
      {176.25f, CarVariant::Racer, 0.75f, theme::mix(theme::GREEN, theme::RED, 0.5f)},
      {235.0f, CarVariant::Racer, 1.0f, theme::RED},
      {400.0f, CarVariant::Racer, 1.0f, theme::RED},
      {222.0f, CarVariant::Buggy, 1.0f, theme::RED},
      {120.0f, CarVariant::Glass, 0.5f, theme::GREEN},
      {225.0f, CarVariant::Truck, 1.0f, theme::RED},
  };
  for (const Case& c : cases) {
    const float fraction = hud::speed_fraction(c.speed, c.car);
    EXPECT_NEAR(fraction, c.fraction, 1e-6f) << c.speed;
    expect_color(hud::speed_color(fraction), c.color, std::to_string(c.speed));
  }
  // Just above half the top speed the bar has barely started to turn.
  EXPECT_GT(hud::speed_color(hud::speed_fraction(120.0f, CarVariant::Racer)).g, 0.8f);
}

TEST(Hud, TheWeaponBarLightsUpOnlyWhenTheGunIsReady) {
  expect_color(hud::weapon_color(1.0f), theme::ACCENT, "ready");
  // Half charged looks the same as just fired: the colour doesn't fade in with the charge but
  // switches when it is full.
  expect_color(hud::weapon_color(0.5f), theme::DIM, "cooling");
  expect_color(hud::weapon_color(0.0f), theme::DIM, "just fired");
}

TEST(Hud, FinalLapOnlyOnTheLastLapOfACourseOfSeveralLaps) {
  struct Case {
    std::uint32_t completed;
    std::uint32_t laps;
    bool final_lap;
  };
  // The last lap is on when completed + 1 equals laps and there is more than one lap. With 3 of 3
  // completed the race is over, and a course of one lap has no lap to announce.
  const Case cases[] = {{0, 3, false}, {1, 3, false}, {2, 3, true}, {3, 3, false}, {0, 1, false}, {1, 2, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(hud::on_final_lap(c.completed, c.laps), c.final_lap) << c.completed << " of " << c.laps;
  }
  // The alpha swings between 0.5 and 1 and is back at its start after 0.6; 0.15 is halfway up. It
  // doesn't drop below one half in these samples, so the notice stays readable throughout.
  EXPECT_NEAR(hud::final_lap_alpha(0.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(hud::final_lap_alpha(0.3f), 1.0f, 1e-6f);
  EXPECT_NEAR(hud::final_lap_alpha(0.6f), 0.5f, 1e-5f);
  EXPECT_NEAR(hud::final_lap_alpha(0.15f), 0.75f, 1e-5f);
}

TEST(Hud, SplitDeltaSignsAndColours) {
  struct Case {
    float delta;
    std::string text;
    Color color;
  };
  // A delta above zero gets a plus and red; zero and negative zero count with the gains, in green
  // with a minus. The minus is the character U+2212 and not the ASCII hyphen, so a text search for
  // "-" doesn't find it.
  const Case cases[] = {
      {0.0f, "\u22120.00", theme::GREEN}, {0.354f, "+0.35", theme::RED},       {-1.234f, "\u22121.23", theme::GREEN},
      {12.5f, "+12.50", theme::RED},      {-0.0f, "\u22120.00", theme::GREEN},
  };
  for (const Case& c : cases) {
    const hud::SplitDelta delta = hud::split_delta(c.delta);
    EXPECT_EQ(delta.text, c.text) << c.delta;
    expect_color(delta.color, c.color, c.text);
  }
}

TEST(Hud, TheCourseMapFitsTheCourseIntoItsBoxCentredInThePanel) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const Viewport view{640, 360, 640, 360};
  // The middle of the map's box: 72 pixels in from the right edge of the view and 96 down from its
  // top, here 1208 and 456. The view's own offset is part of both, or the map of a split-screen
  // seat would land in another seat's view.
  const float cx = 640 + 640 - 72, cy = 360 + 96;
  struct Case {
    std::string name;
    std::vector<planar2::Vector> centerline;
    float scale;
    planar2::Vector probe;
    plenvas::Float2 mapped;
  };
  // The scale is the smaller of 104 / width and 68 / height, so the course fits both ways. The
  // tall course is 20 by 136: 104 / 20 = 5.2 against 68 / 136 = 0.5, and 0.5 wins.
  const std::vector<Case> cases = {
      // Wide: the width decides, 208 units into 104 pixels.
      {"wide", {{0, 0}, {208, 0}, {208, 40}, {0, 40}}, 0.5f, {0, 0}, {cx - 52, cy - 10}},
      // Tall: the height decides, 136 units into 68 pixels.
      {"tall", {{100, 100}, {120, 236}}, 0.5f, {120, 236}, {cx + 5, cy + 34}},
      // NaN coordinates take no part in the box.
      {"nan", {{0, 0}, {nan, 20}, {100, nan}, {208, 40}}, 0.5f, {208, 40}, {cx + 52, cy + 10}},
      // No extent: each axis counts as 1 wide.
      {"point", {{5, 5}, {5, 5}}, 68.0f, {5, 5}, {cx, cy}},
  };
  for (const Case& c : cases) {
    const hud::MapFit fit = hud::MapFit::of(c.centerline, view);
    EXPECT_EQ(fit.scale(), c.scale) << c.name;
    // A point is mapped by its distance from the middle of the course's box, times the scale,
    // added to the panel's middle. In the wide case the middle is (104, 20), so the corner (0, 0)
    // lands 52 left and 10 above.
    const plenvas::Float2 at = fit.map(c.probe);
    EXPECT_NEAR(at[0], c.mapped[0], 1e-4f) << c.name;
    EXPECT_NEAR(at[1], c.mapped[1], 1e-4f) << c.name;
  }
}

TEST(Hud, TheMapClosesCircuitsAndArenasAndLeavesOutTheArenasLineStub) {
  struct Case {
    std::uint32_t laps;
    bool derby;
    bool closed;
    bool finish_line;
  };
  // The line is closed with more than one lap or in a derby; a single lap outside a derby stays
  // open, as its start and end are different places. The finish line is left out in the derby row
  // alone.
  const Case cases[] = {
      {3, false, true, true}, {2, false, true, true}, {1, false, false, true}, {1, true, true, false}};
  for (const Case& c : cases) {
    const hud::MapLines lines = hud::map_lines(c.laps, c.derby);
    EXPECT_EQ(lines.closed, c.closed) << c.laps << (c.derby ? " derby" : "");
    EXPECT_EQ(lines.finish_line, c.finish_line) << c.laps << (c.derby ? " derby" : "");
  }
}

}  // namespace
}  // namespace rallox::game
