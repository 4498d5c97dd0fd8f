#include "race/view/camera.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "race/view/shapes.hpp"

namespace rallox::game::rendering {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

float distance(plenvas::Float2 a, plenvas::Float2 b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

TEST(Camera, ValuesOfOneSeatAt1280x720AndZoom12) {
  const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {500, 300}, 0.3f);
  EXPECT_NEAR(camera.focal, 750.05f, 0.01f);
  EXPECT_NEAR(camera.distance, 62.50f, 0.01f);
  EXPECT_NEAR(camera.height, 40.80f, 0.01f);
  EXPECT_NEAR(camera.back, 47.35f, 0.01f);
  const ViewReach reach = view_reach(camera);
  EXPECT_NEAR(reach.far, 419.0f, 0.1f);
  EXPECT_NEAR(reach.half_angle, 0.8533f, 0.0001f);
  EXPECT_NEAR(reach.lateral, 536.4f, 0.1f);
  EXPECT_NEAR(reach.radius, 744.7f, 0.1f);
  EXPECT_EQ(view_radius(camera), reach.radius);
}

TEST(Camera, EyeIsBehindTheCarOnTheGroundAndShakeMovesOnlyTheCentre) {
  const Camera still = Camera::chase({100, 50, 640, 360}, 6.0f, {0, 0}, {10, 20}, pi / 2);
  EXPECT_NEAR(still.eye.x, 10.0f, 1e-4f);
  EXPECT_NEAR(still.eye.y, 20.0f - still.back, 1e-4f);
  EXPECT_EQ(still.centre, (plenvas::Float2{420, 230}));

  const Camera shaken = Camera::chase({100, 50, 640, 360}, 6.0f, {3, -4}, {10, 20}, pi / 2);
  EXPECT_EQ(shaken.centre, (plenvas::Float2{423, 226}));
  EXPECT_EQ(shaken.eye, still.eye);
  EXPECT_EQ(view_radius(shaken), view_radius(still));
}

TEST(Projection, TheCarLiesAFixedShareOfTheHeightBelowTheCentre) {
  struct Case {
    Viewport viewport;
    float zoom;
    float heading;
    planar2::Vector car;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1280, 720}, 12.0f, 0.0f, {0, 0}},        {{0, 0, 1280, 720}, 12.0f, 2.5f, {830, 410}},
      {{0, 0, 1280, 720}, 3.0f, -1.2f, {-50, 4000}},   {{640, 360, 640, 360}, 6.0f, pi, {1600, 1600}},
      {{0, 0, 400, 900}, 40.0f, 5.9f, {12.5f, 7.25f}},
  };
  for (const Case& c : cases) {
    const Camera camera = Camera::chase(c.viewport, c.zoom, {0, 0}, c.car, c.heading);
    const plenvas::Float2 screen = make_screen_projection(camera)({c.car.x, c.car.y, 0.0f});
    EXPECT_NEAR(screen[0], camera.centre[0], 0.01f) << "heading " << c.heading;
    EXPECT_NEAR(screen[1] - camera.centre[1], 0.15f * c.viewport.h, 0.02f) << "heading " << c.heading;
  }
}

TEST(Projection, FartherPointsAheadAreHigherAndRightIsRight) {
  const float heading = 0.7f;
  const planar2::Vector car{300, 200};
  const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, car, heading);
  const ScreenProjection project = make_screen_projection(camera);
  const planar2::Vector forward{std::cos(heading), std::sin(heading)};
  const planar2::Vector right{-std::sin(heading), std::cos(heading)};

  float previous_y = INFINITY;
  for (float ahead = -20.0f; ahead <= 2000.0f; ahead += 30.0f) {
    const planar2::Vector p = car + forward * ahead;
    const plenvas::Float2 screen = project({p.x, p.y, 0.0f});
    EXPECT_LT(screen[1], previous_y) << ahead << " ahead";
    EXPECT_NEAR(screen[0], camera.centre[0], 0.05f);
    previous_y = screen[1];
  }
  const planar2::Vector beside = car + right * 20.0f;
  EXPECT_GT(project({beside.x, beside.y, 0.0f})[0], camera.centre[0] + 1.0f);
  // Up is up.
  EXPECT_LT(project({car.x, car.y, 10.0f})[1], project({car.x, car.y, 0.0f})[1]);
}

TEST(Projection, TurningCarAndWorldTogetherKeepsEveryScreenPoint) {
  const std::vector<plenvas::Float3> local = {{0, 0, 0}, {40, -15, 0}, {-5, 30, 16}, {250, 120, 3}, {-60, 0, 0}};
  const Camera reference = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {0, 0}, 0.0f);
  const ScreenProjection reference_projection = make_screen_projection(reference);
  for (const float turn : {0.4f, 1.9f, -2.8f, pi}) {
    const planar2::Vector car{123, -45};
    const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, car, turn);
    const ScreenProjection project = make_screen_projection(camera);
    for (const plenvas::Float3& q : local) {
      const float c = std::cos(turn);
      const float s = std::sin(turn);
      const plenvas::Float3 world{car.x + q[0] * c - q[1] * s, car.y + q[0] * s + q[1] * c, q[2]};
      EXPECT_LT(distance(project(world), reference_projection(q)), 0.01f) << "turn " << turn;
    }
  }
}

// The camera's own place in the world and its view axis.
struct Axis {
  plenvas::Float3 eye;
  plenvas::Float3 direction;

  plenvas::Float3 at(float t) const {
    return {eye[0] + direction[0] * t, eye[1] + direction[1] * t, eye[2] + direction[2] * t};
  }
};

Axis axis_of(const Camera& camera, float heading) {
  return {{camera.eye.x, camera.eye.y, camera.height},
          {std::cos(heading) * cos_pitch, std::sin(heading) * cos_pitch, -sin_pitch}};
}

TEST(Projection, PointsOnTheViewAxisStayNearTheCentre) {
  const float heading = 0.0f;
  const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {0, 0}, heading);
  const ScreenProjection project = make_screen_projection(camera);
  const Axis axis = axis_of(camera, heading);
  for (const float t : {30.0f, 0.0f, -0.5f, -10.0f, -200.0f}) {
    EXPECT_LT(distance(project(axis.at(t)), camera.centre), camera.focal) << "at " << t;
  }
  EXPECT_LT(distance(project(axis.at(30.0f)), camera.centre), 0.01f);
}

// The projection as written out with the library's atan2 and hypot.
plenvas::Float2 reference_projection(const ScreenProjection& p, const plenvas::Float3& q) {
  const float dx = q[0] - p.target_x;
  const float dy = q[1] - p.target_y;
  const float dz = q[2] - p.height;
  const float right = dx * p.yaw_cos - dy * p.yaw_sin;
  const float fwd = dy * p.yaw_cos + dx * p.yaw_sin - p.back;
  const float up = dz * p.pitch_cos - fwd * p.pitch_sin;
  const float depth = -fwd * p.pitch_cos - dz * p.pitch_sin;
  const float rho = std::hypot(right, up);
  const float k = rho > 0.001f ? p.focal * std::atan2(rho, depth) / rho : p.focal / std::fmax(depth, 0.001f);
  return {p.centre_x + right * k, p.centre_y - up * k};
}

// Ahead, beside, behind and above the camera, near and far: the projection stays within a
// hundredth of a pixel of the written-out one.
TEST(Projection, AgreesWithTheWrittenOutFormulaEverywhere) {
  for (const float heading : {0.0f, 1.1f, -2.7f}) {
    const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {400, 300}, heading);
    const ScreenProjection project = make_screen_projection(camera);
    float worst = 0.0f;
    for (float x = -2600.0f; x <= 3400.0f; x += 37.0f) {
      for (float y = -2700.0f; y <= 3300.0f; y += 41.0f) {
        for (const float z : {0.0f, 5.0f, 40.0f, 300.0f}) {
          const plenvas::Float3 q{x, y, z};
          worst = std::max(worst, distance(project(q), reference_projection(project, q)));
        }
      }
    }
    EXPECT_LT(worst, 0.01f) << "heading " << heading;
  }
  // On the view axis and behind the camera on it.
  const float heading = 0.3f;
  const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {0, 0}, heading);
  const ScreenProjection project = make_screen_projection(camera);
  const Axis axis = axis_of(camera, heading);
  for (const float t : {25.0f, 1.0f, -3.0f, -50.0f}) {
    EXPECT_LT(distance(project(axis.at(t)), reference_projection(project, axis.at(t))), 0.01f) << "at " << t;
  }
}

// Many points at once, whatever their number, land on the very bits that projecting each on its
// own gives: on and off the view axis, behind the camera, at its eye, and at points that are not
// numbers or not finite.
TEST(Projection, ManyAtOnceGiveTheBitsOfOneAtATime) {
  const float heading = 0.3f;
  const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {120, -40}, heading);
  const ScreenProjection project = make_screen_projection(camera);
  const Axis axis = axis_of(camera, heading);
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<plenvas::Float3> points;
  for (const float t : {40.0f, 1.0f, 0.0f, -0.0005f, -3.0f, -50.0f}) points.push_back(axis.at(t));
  for (float x = -900.0f; x <= 1100.0f; x += 97.0f) {
    for (float y = -1000.0f; y <= 900.0f; y += 113.0f) {
      for (const float z : {0.0f, 5.0f, 40.8f, 300.0f}) points.push_back({x, y, z});
    }
  }
  for (const plenvas::Float3& odd : std::initializer_list<plenvas::Float3>{
           {nan, 0, 0}, {0, nan, 0}, {0, 0, nan}, {inf, 0, 0}, {-inf, 5, 0}, {0, 0, inf}, {3e38f, -3e38f, 0}}) {
    points.push_back(odd);
  }
  const auto bits = [](plenvas::Float2 p) {
    return std::array{std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[1])};
  };
  // Runs of every length up to 9 and some longer ones, from the front and up to the back.
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // first, count
  for (std::size_t count = 0; count <= points.size(); count += count < 9 ? 1 : 61) {
    for (std::size_t skip = 0; skip < 4 && skip + count <= points.size(); ++skip) {
      runs.emplace_back(skip, count);
      runs.emplace_back(points.size() - count - skip, count);
    }
  }
  for (const auto& [first, count] : runs) {
    const std::span<const plenvas::Float3> some = std::span(points).subspan(first, count);
    std::vector<plenvas::Float2> at_once(count);
    project.project(some, at_once);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(bits(at_once[i]), bits(project(some[i])))
          << "point " << first + i << " of a run of " << count << " starting at " << first;
    }
  }
}

TEST(Projection, AWholePathComesOutAsMapMakesIt) {
  const ScreenProjection project = make_screen_projection(Camera::chase({0, 0, 1280, 720}, 8.0f, {0, 0}, {0, 0}, 1.0f));
  const auto same_bits = [](std::span<const plenvas::Float2> a, std::span<const plenvas::Float2> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
  };
  plenvas::Path3 path;
  for (const float x : {-40.0f, 0.0f, 35.0f, 90.0f, 400.0f}) {
    add_quad(path, {{{x, -5, 0}, {x + 10, -5, 0}, {x + 10, 5, 16}, {x, 5, 16}}});
    add_flat_circle(path, {x, 30, 4}, 6.0f);
    path.move_to({x, -60, 4});
    path.line_to({x + 3, -70, 4});
  }
  close_solid_contour(path);
  const plenvas::Path2 mapped = path.map(project);
  const plenvas::Path2 projected = project_all(path, project);
  EXPECT_TRUE(std::ranges::equal(projected.verbs(), mapped.verbs()));
  EXPECT_TRUE(same_bits(projected.coords(), mapped.coords()));
  const auto bits = [](plenvas::Float2 p) { return std::bit_cast<std::array<std::uint32_t, 2>>(p); };
  EXPECT_EQ(bits(projected.last_pos()), bits(mapped.last_pos()));
  EXPECT_EQ(project_all(plenvas::Path3{}, project).verbs().size(), 0u);
}

TEST(Projection, PointsBehindTheCameraLandFarOutOnTheirOwnSide) {
  const float heading = 0.0f;
  const Camera camera = Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {0, 0}, heading);
  const ScreenProjection project = make_screen_projection(camera);
  const Axis axis = axis_of(camera, heading);
  for (const float side : {-30.0f, 30.0f}) {
    plenvas::Float3 behind = axis.at(-40.0f);
    behind[1] += side;  // heading 0: the car's right is +y
    const plenvas::Float2 screen = project(behind);
    const float off = distance(screen, camera.centre);
    EXPECT_GT(off, camera.focal);
    EXPECT_LE(off, camera.focal * pi * 1.0001f);
    EXPECT_EQ(screen[0] > camera.centre[0], side > 0.0f);
  }
}

TEST(ViewRadius, WideViewportsAndFarCamerasAreCapped) {
  const auto radius = [](float width, float zoom) {
    return view_radius(Camera::chase({0, 0, width, 720}, zoom, {0, 0}, {0, 0}, 0.0f));
  };
  // Above a half-width of one radian (w > 2f = 1500) the radius stops growing.
  EXPECT_LT(radius(1280, 12), radius(1500, 12));
  EXPECT_EQ(radius(1501, 12), radius(4000, 12));
  EXPECT_EQ(radius(1501, 12), radius(100000, 12));
  EXPECT_EQ(radius(1280, 0.5f), 3000.0f);
  EXPECT_EQ(radius(1280, 0.001f), 3000.0f);
}

TEST(CarShapes, RectanglesAndPolygonsGoThroughTheCarTransform) {
  const CarFrame frame = CarFrame::of({100, 50}, pi / 2);  // forward is +y, right is −x
  plenvas::Path3 path;
  rect_c3d(path, body_transform(frame), {-8, -3}, {16, 6});
  const std::vector<plenvas::Float3> expected = {{103, 42, 5}, {103, 58, 5}, {97, 58, 5}, {97, 42, 5}};
  ASSERT_EQ(path.coords().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(path.coords()[i][k], expected[i][k], 1e-4f);
  }
  const std::vector<plenvas::PackedVerb> verbs(path.verbs().begin(), path.verbs().end());
  EXPECT_EQ(verbs, (std::vector<plenvas::PackedVerb>{plenvas::PackedVerb::MoveTo, plenvas::PackedVerb::LineTo,
                                                     plenvas::PackedVerb::LineTo, plenvas::PackedVerb::LineTo,
                                                     plenvas::PackedVerb::Close}));

  plenvas::Path3 ground;
  const std::vector<plenvas::Float2> triangle = {{1, 0}, {0, 1}, {0, -1}};
  poly_c3d(ground, ground_transform(frame), triangle);
  ASSERT_EQ(ground.coords().size(), 3u);
  EXPECT_EQ(ground.coords()[0][2], 0.0f);
  EXPECT_NEAR(ground.coords()[1][0], 99.0f, 1e-4f);
  EXPECT_NEAR(ground.coords()[1][1], 50.0f, 1e-4f);
  EXPECT_EQ(ground.verbs().back(), plenvas::PackedVerb::Close);
}

// A closed square on the ground from (x0, y0) to (x1, y1), its corners in the order given.
struct GroundSquare {
  float x0, y0, x1, y1;

  void add_to(plenvas::Path3& path) const {
    add_quad(path, {{{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}}});
  }
  GroundSquare reversed() const { return {x1, y0, x0, y1}; }
};

std::vector<plenvas::Float2> projected_corners(const GroundSquare& square, const ScreenProjection& project) {
  plenvas::Path3 path;
  square.add_to(path);
  const plenvas::Path2 flat = path.map(project);
  return {flat.coords().begin(), flat.coords().end()};
}

bool lies_outside(const std::vector<plenvas::Float2>& corners, const Viewport& view) {
  const auto all = [&](auto test) { return std::ranges::all_of(corners, test); };
  return all([&](plenvas::Float2 p) { return p[0] < view.x - fill_reach; }) ||
         all([&](plenvas::Float2 p) { return p[0] > view.x + view.w + fill_reach; }) ||
         all([&](plenvas::Float2 p) { return p[1] < view.y - fill_reach; }) ||
         all([&](plenvas::Float2 p) { return p[1] > view.y + view.h + fill_reach; });
}

float shoelace(const std::vector<plenvas::Float2>& corners) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const plenvas::Float2& a = corners[i];
    const plenvas::Float2& b = corners[(i + 1) % corners.size()];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum;
}

// The box of many points at once is the box that adding them one by one makes, to the bit: the
// sign of a zero the box keeps, and a point with one NaN coordinate adding neither coordinate.
TEST(ScreenExtents, ManyAtOnceAsOneByOne) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<plenvas::Float2> points;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"one", {{3, -4}}},
      {"a square", {{10, 20}, {30, 20}, {30, 40}, {10, 40}}},
      {"zeros of both signs", {{0.0f, -0.0f}, {-0.0f, 0.0f}, {-0.0f, -0.0f}, {0.0f, 0.0f}}},
      {"zeros the other way round", {{-0.0f, 0.0f}, {0.0f, -0.0f}}},
      {"infinities", {{inf, -inf}, {-inf, inf}, {1, 2}}},
      {"a NaN x keeps its y out", {{1, 1}, {nan, -500}, {2, 2}}},
      {"a NaN y keeps its x out", {{1, 1}, {700, nan}, {2, 2}}},
      {"only NaN", {{nan, nan}}},
  };
  const auto bits = [](const ScreenExtent& e) {
    return std::array{std::bit_cast<std::uint32_t>(e.min_x), std::bit_cast<std::uint32_t>(e.min_y),
                      std::bit_cast<std::uint32_t>(e.max_x), std::bit_cast<std::uint32_t>(e.max_y)};
  };
  for (const Case& c : cases) {
    ScreenExtent one_by_one;
    for (const plenvas::Float2& p : c.points) one_by_one.add(p);
    const ScreenExtent at_once = ScreenExtent::of(c.points);
    EXPECT_EQ(bits(at_once), bits(one_by_one)) << c.name;
    EXPECT_EQ(at_once.has_nan, one_by_one.has_nan) << c.name;
  }
  const ScreenExtent square = ScreenExtent::of(cases[2].points);
  EXPECT_EQ(bits(square), (std::array{std::bit_cast<std::uint32_t>(10.0f), std::bit_cast<std::uint32_t>(20.0f),
                                      std::bit_cast<std::uint32_t>(30.0f), std::bit_cast<std::uint32_t>(40.0f)}));
}

// Every repeat is found, however many points the slots have grown to hold, and a point is told
// apart by its bits (0 and −0 are two points). Cleared, the set forgets the points of the last
// round: indices start again from 0 and an old point is added anew.
TEST(GroundPoints, OneIndexForEachDistinctPointAcrossGrowthAndRounds) {
  GroundPoints points;
  const auto grid = [&](float offset, std::size_t side) {
    std::vector<std::uint32_t> indices;
    for (std::size_t k = 0; k < side * side; ++k) {
      indices.push_back(points.index_of({static_cast<float>(k % side) + offset, static_cast<float>(k / side)}));
    }
    return indices;
  };
  for (const float offset : {0.5f, 0.5f, 7.25f}) {
    points.clear();
    const std::vector<std::uint32_t> first = grid(offset, 100);  // 10 000 points: grows past its first slots
    std::vector<std::uint32_t> in_order(first.size());
    std::iota(in_order.begin(), in_order.end(), 0u);
    EXPECT_EQ(first, in_order) << offset;
    EXPECT_EQ(grid(offset, 100), first) << offset;  // every one a repeat
    ASSERT_EQ(points.points().size(), first.size()) << offset;
    EXPECT_EQ(points.points()[101], (plenvas::Float3{1.0f + offset, 1.0f, 0.0f})) << offset;
  }
  points.clear();
  EXPECT_EQ(points.index_of({0.0f, 0.0f}), 0u);
  EXPECT_EQ(points.index_of({-0.0f, 0.0f}), 1u);
  EXPECT_EQ(points.index_of({0.0f, 0.0f}), 0u);
  EXPECT_EQ(points.points().size(), 2u);
}

TEST(VisibleContours, WhenContoursOutsideTheViewMayBeLeftOut) {
  struct Case {
    const char* name;
    std::size_t all, kept;
    float all_area, kept_area;
    bool leave_out;
  };
  const std::vector<Case> cases = {
      {"all in view", 3, 3, 30.0f, 30.0f, false},
      {"two of three in view", 3, 2, 30.0f, 20.0f, true},
      {"two of three, negative winding", 3, 2, -30.0f, -20.0f, true},
      {"one of several in view", 3, 1, 30.0f, 10.0f, false},
      {"the only contour, in view", 1, 1, 10.0f, 10.0f, false},
      {"the winding would turn", 3, 2, -30.0f, 20.0f, false},
      {"the winding would turn the other way", 3, 2, 30.0f, -20.0f, false},
      {"none in view", 4, 0, 30.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_leave_out(c.all, c.kept, c.all_area, c.kept_area), c.leave_out) << c.name;
  }
}

TEST(VisibleContours, OnlyContoursWhollyOutsideTheViewAndInsideTheOutermostAreLeftOut) {
  const Viewport view{0, 0, 1280, 720};
  const ScreenProjection project = make_screen_projection(Camera::chase(view, 12.0f, {0, 0}, {0, 0}, 0.0f));
  // Heading 0: ahead is +x, the car's right +y; the camera stands 47 behind the car.
  const GroundSquare ahead{50, -10, 70, 10};
  const GroundSquare ahead_right{100, 20, 120, 40};
  const GroundSquare tiny_far_ahead{300, -1, 301, 0};
  const GroundSquare right{-100, 200, -80, 220};
  const GroundSquare left{-100, -220, -80, -200};
  const GroundSquare behind_right{-300, 300, -250, 350};
  const GroundSquare behind_left{-300, -350, -250, -300};
  const GroundSquare huge_below{-150, -40, -100, 40};
  const GroundSquare far_behind{-2000, -10, -1000, 10};
  for (const GroundSquare& square : {ahead, ahead_right, tiny_far_ahead}) {
    ASSERT_FALSE(lies_outside(projected_corners(square, project), view));
  }
  for (const GroundSquare& square : {right, left, behind_right, behind_left, huge_below, far_behind}) {
    ASSERT_TRUE(lies_outside(projected_corners(square, project), view));
  }
  // The huge square below the view, reversed, outweighs the others: leaving it out would turn the
  // path's winding.
  float others = 0.0f;
  for (const GroundSquare& square : {tiny_far_ahead, ahead_right, far_behind, behind_left, behind_right}) {
    others += std::abs(shoelace(projected_corners(square, project)));
  }
  ASSERT_GT(std::abs(shoelace(projected_corners(huge_below, project))), others);

  struct Case {
    const char* name;
    std::vector<GroundSquare> squares;
    std::vector<std::size_t> kept;
  };
  const std::vector<Case> cases = {
      {"all in view", {ahead, ahead_right}, {0, 1}},
      {"the outermost on each side stay", {ahead, right, ahead_right, behind_right, left, behind_left}, {0, 2, 3, 5}},
      {"none in view: only the outermost stay", {behind_right, behind_left, huge_below, far_behind}, {0, 1, 3}},
      {"a lone square out of view stays", {behind_right}, {0}},
      {"the winding would turn",
       {tiny_far_ahead, ahead_right, huge_below.reversed(), far_behind, behind_left, behind_right},
       {0, 1, 2, 3, 4, 5}},
      {"the winding stays",
       {tiny_far_ahead, ahead_right, huge_below, far_behind, behind_left, behind_right},
       {0, 1, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    plenvas::Path3 path;
    for (const GroundSquare& square : c.squares) square.add_to(path);
    plenvas::Path3 expected_path;
    for (const std::size_t i : c.kept) c.squares[i].add_to(expected_path);
    const plenvas::Path2 expected = expected_path.map(project);

    const plenvas::Path2 visible = project_visible(path, project);
    EXPECT_TRUE(std::ranges::equal(visible.verbs(), expected.verbs())) << c.name;
    EXPECT_TRUE(std::ranges::equal(visible.coords(), expected.coords())) << c.name;

    ScreenFill fill{project};
    for (const GroundSquare& square : c.squares) fill.add_polygon(projected_corners(square, project));
    const plenvas::Path2 filled = fill.path();
    EXPECT_TRUE(std::ranges::equal(filled.verbs(), expected.verbs())) << c.name << ", from screen polygons";
    EXPECT_TRUE(std::ranges::equal(filled.coords(), expected.coords())) << c.name << ", from screen polygons";
  }
}

// A path that held another path, and its flattening, takes a projection as a new path takes it:
// the same verbs and points to the bit, the same last position, and no flattening left over.
TEST(VisibleContours, ProjectedIntoAUsedPathAsIntoANewOne) {
  const ScreenProjection project =
      make_screen_projection(Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {0, 0}, 0.0f));
  const auto bits = [](std::span<const plenvas::Float2> points) {
    std::vector<std::array<std::uint32_t, 2>> out;
    for (const plenvas::Float2& p : points) out.push_back(std::bit_cast<std::array<std::uint32_t, 2>>(p));
    return out;
  };
  plenvas::Path3 squares;
  for (const GroundSquare& square :
       {GroundSquare{50, -10, 70, 10}, GroundSquare{-300, 300, -250, 350}, GroundSquare{-100, 200, -80, 220}}) {
    square.add_to(squares);
  }
  plenvas::Path3 circle;
  add_flat_circle(circle, {60, 5, 3}, 9.0f);
  plenvas::Path3 behind;
  GroundSquare{-300, 300, -250, 350}.add_to(behind);
  struct Case {
    const char* name;
    const plenvas::Path3* path;
  };
  const std::vector<Case> cases = {
      {"squares, one left out", &squares},
      {"a curved contour", &circle},
      {"a lone square out of view", &behind},
      {"nothing", nullptr},
  };
  const plenvas::Path3 empty;
  plenvas::Path2 used;
  for (const Case& c : cases) {
    const plenvas::Path3& path = c.path != nullptr ? *c.path : empty;
    for (const bool visible_only : {true, false}) {
      // Something else first, with a flattening of its own.
      project_all_into(squares, project, used);
      { const auto flattening = used.cache(plenvas::Transform2D::identity(), 0.25f, 0.01f, 1280.0f); }
      ASSERT_TRUE(used.has_cache());

      const plenvas::Path2 fresh = visible_only ? project_visible(path, project) : project_all(path, project);
      if (visible_only) {
        project_visible_into(path, project, used);
      } else {
        project_all_into(path, project, used);
      }
      EXPECT_TRUE(std::ranges::equal(used.verbs(), fresh.verbs())) << c.name << " " << visible_only;
      EXPECT_EQ(bits(used.coords()), bits(fresh.coords())) << c.name << " " << visible_only;
      const plenvas::Float2 used_last = used.last_pos();
      const plenvas::Float2 fresh_last = fresh.last_pos();
      EXPECT_EQ(bits(std::span(&used_last, 1)), bits(std::span(&fresh_last, 1))) << c.name;
      EXPECT_FALSE(used.has_cache()) << c.name;
    }
  }
  // Some square out of view is left out, so the contours were sorted out, not passed on whole.
  EXPECT_LT(project_visible(squares, project).verbs().size(), squares.verbs().size());
}

TEST(VisibleContours, AProjectionWithoutACameraKeepsEverything) {
  ScreenProjection project = make_screen_projection(Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {0, 0}, 0.0f));
  project.visible_min_x = ScreenProjection{}.visible_min_x;
  project.visible_min_y = ScreenProjection{}.visible_min_y;
  project.visible_max_x = ScreenProjection{}.visible_max_x;
  project.visible_max_y = ScreenProjection{}.visible_max_y;
  plenvas::Path3 path;
  for (const GroundSquare& square :
       {GroundSquare{50, -10, 70, 10}, GroundSquare{-300, 300, -250, 350}, GroundSquare{-300, -350, -250, -300}}) {
    square.add_to(path);
  }
  const plenvas::Path2 visible = project_visible(path, project);
  EXPECT_TRUE(std::ranges::equal(visible.coords(), path.map(project).coords()));
}

}  // namespace
}  // namespace rallox::game::rendering
