/*
 * Builds the picture of a car type as a short list of flat shapes and paints it. pieces_of turns
 * the type's look into a set of measures, has the body, the windshield and the wheels append their
 * shapes in that order, and returns the list by value. render_car_body then paints the list from
 * its first piece to its last, so a later shape covers an earlier one and the order of the add
 * calls is part of the picture.
 */
#include "menu/car_picture.hpp"

#include <algorithm>

#include "plenvas/path/path.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"
#include "look/theme.hpp"

namespace rallox::game::ui::car_picture {

using plenvas::Color;
using plenvas::Float2;
using rallox_logic::CarVariant;
using rendering::rgba;

// A piece beyond the 12 places is dropped without notice. The fullest pictures, the Tank with 5 +
// 1 + 4 pieces and the Truck with 4 + 0 + 6, take 10.
void Pieces::add(const Piece& piece) {
  if (count < list.size()) list[count++] = piece;
}

namespace {

Piece rect(Float2 corner, Float2 size, Color color) { return {Piece::Shape::Rect, corner, size, 0.0f, {}, color}; }

Piece rounded(Float2 corner, Float2 size, float radius, Color color) {
  return {Piece::Shape::Rounded, corner, size, radius, {}, color};
}

Piece polygon(std::initializer_list<Float2> points, Color color) {
  return {Piece::Shape::Polygon, {}, {}, 0.0f, LocalShape::polygon(points), color};
}

// The measures of one car type as drawn.
struct Measures {
  float L;
  float W;
  float hL;
  float hW;
  Color base;
  Color shade;
};

void add_body(Pieces& p, CarVariant variant, const Measures& m) {
  // The names bind by position, so they have to keep the order in which Measures declares its
  // fields.
  const auto [L, W, hL, hW, base, shade] = m;
  switch (variant) {
    case CarVariant::Buggy:
      // The shade goes down first and the base, inset by 2, on top of it, which leaves a rim of
      // shade around the body.
      p.add(rounded({-hL, -hW}, {L, W}, 5.0f, shade));
      p.add(rounded({2 - hL, 2 - hW}, {L - 4, W - 4}, 4.0f, base));
      // Starting 1 outside the body and W + 2 long, the bar stands out by 1 on both sides.
      p.add(rect({-2, -1 - hW}, {4, W + 2}, rgba(50, 50, 50)));
      p.add(rect({-0.3f * hL, -1 - hW}, {3, W + 2}, rgba(50, 50, 50)));
      break;
    case CarVariant::Drifter:
      p.add(rounded({-hL, -hW}, {L, W}, 2.0f, shade));
      p.add(rounded({1.5f - hL, 1 - hW}, {L - 3, W - 2}, 1.5f, base));
      p.add(rect({4 - hL, 2 - hW}, {L - 12, 1.5f}, rgba(255, 255, 255, 80)));
      // Mirrors the stripe before it: that one lies 2 to 3.5 in from its side, and this one runs
      // from hW - 3.5 to hW - 2.
      p.add(rect({4 - hL, hW - 3.5f}, {L - 12, 1.5f}, rgba(255, 255, 255, 80)));
      break;
    case CarVariant::Tank:
      p.add(rect({-hL, -hW}, {L, W}, shade));
      p.add(rect({2 - hL, 2 - hW}, {L - 4, W - 4}, base));
      // Tapers from the full width at the nose to half of it 4 units further on, so the Tank
      // reaches beyond hL.
      p.add(polygon({{hL, -hW}, {hL + 4, -hW / 2}, {hL + 4, hW / 2}, {hL, hW}}, rgba(80, 80, 80)));
      p.add(rect({5 - hL, -hW}, {0.15f * L, W}, rgba(0, 0, 0, 40)));
      p.add(rect({hL - 0.3f * L, -hW}, {0.15f * L, W}, rgba(0, 0, 0, 40)));
      break;
    case CarVariant::Glass:
      // The Glass has fixed translucent colours in place of base and shade; its layers blend where
      // they overlap.
      p.add(rounded({-hL, -hW}, {L, W}, 4.0f, rgba(180, 220, 240, 100)));
      p.add(rounded({1 - hL, 1 - hW}, {L - 2, W - 2}, 3.0f, rgba(200, 235, 255, 60)));
      p.add(rounded({3 - hL, 2 - hW}, {0.4f * L, 0.3f * W}, 2.0f, rgba(255, 255, 255, 80)));
      p.add({Piece::Shape::Outline, {-hL, -hW}, {L, W}, 4.0f, {}, rgba(100, 200, 255, 120)});
      break;
    case CarVariant::Truck:
      // The rear takes 0.6 of the length and the cab 0.4, so one share can't change without the
      // other if the two are to meet.
      p.add(rect({-hL, -hW}, {0.6f * L, W}, shade));
      p.add(rect({2 - hL, 2 - hW}, {0.6f * L - 4, W - 4}, rgba(60, 50, 30)));
      p.add(rounded({hL - 0.4f * L, -hW}, {0.4f * L, W}, 3.0f, base));
      p.add(rect({hL, 2 - hW}, {3, W - 4}, rgba(60, 60, 60)));
      break;
    case CarVariant::Racer:
    default:
      p.add(polygon({{-hL, 2 - hW}, {hL - 2, -hW / 2}, {hL, 0}, {hL - 2, hW / 2}, {-hL, hW - 2}}, shade));
      p.add(
          polygon({{2 - hL, 3 - hW}, {hL - 4, 1 - hW / 2}, {hL - 2, 0}, {hL - 4, hW / 2 - 1}, {2 - hL, hW - 3}}, base));
      p.add(rect({-3 - hL, 1 - hW}, {3, W - 2}, shade));
      break;
  }
}

// Rear, the Truck's middle axle, front; on each the left wheel, then the right. Each wheel
// stands 0.06·W out of the body's side and 0.14·W in.
void add_wheels(Pieces& p, CarVariant variant, const Measures& m) {
  const auto [L, W, hL, hW, base, shade] = m;
  const bool truck = variant == CarVariant::Truck;
  // The rear wheels end at 0.12 L + 0.2 L = 0.32 L from the tail, and the middle ones start half a
  // unit ahead of that. The other types use the first two places, so the second one holds their
  // front axle.
  const std::array<float, 3> axles{0.12f * L - hL, truck ? 0.32f * L - hL + 0.5f : hL - 0.32f * L, hL - 0.32f * L};
  for (std::size_t axle = 0; axle < (truck ? 3u : 2u); ++axle) {
    for (const float y : {-hW - 0.06f * W, hW - 0.14f * W}) {
      p.add(rounded({axles[axle], y}, {0.2f * L, 0.2f * W}, 0.5f, rgba(30, 30, 30)));
    }
  }
}

template <class R>
void draw_piece(plenvas::Canvas<R>& canvas, const Piece& piece) {
  switch (piece.shape) {
    case Piece::Shape::Rect:
      theme::fill_rect(canvas, piece.corner, piece.size, piece.color);
      break;
    case Piece::Shape::Rounded:
      theme::fill_rounded(canvas, plenvas::Rect::from(piece.corner, piece.size), piece.radius, piece.color);
      break;
    case Piece::Shape::Outline:
      theme::outline(canvas, plenvas::Rect::from(piece.corner, piece.size), piece.radius, outline_width, piece.color);
      break;
    case Piece::Shape::Polygon: {
      plenvas::Path2 path;
      const std::span<const Float2> points = piece.polygon.points();
      // front() and subspan(1) need at least one point, so an empty polygon draws nothing.
      if (points.empty()) break;
      path.move_to(points.front());
      for (const Float2& point : points.subspan(1)) path.line_to(point);
      path.close();
      rendering::fill_flat(canvas, path, piece.color);
      break;
    }
  }
}

}  // namespace

Pieces pieces_of(CarVariant variant) {
  const auto index = static_cast<std::size_t>(variant);
  // Settled before the look is fetched, so that look, body, windshield and wheels go by the same
  // type.
  const CarVariant kind = index < rallox_logic::car_variant_count ? variant : CarVariant::Racer;
  const CarLook& look = car_look(kind);
  const Measures m{look.length,       look.width,       look.half_length(),
                   look.half_width(), rgba(look.color), rendering::shaded(look.color, shade_factor)};
  Pieces p;
  add_body(p, kind, m);
  if (kind != CarVariant::Glass && kind != CarVariant::Truck) {
    // With a length of 20 the shield is 3.6 deep; from about 27.8 on the cap of 5 holds. Its front
    // edge stays 2 behind the nose either way.
    const float shield = std::min(0.18f * m.L, 5.0f);
    p.add(rounded({m.hL - shield - 2, 2.5f - m.hW}, {shield, m.W - 5}, 1.5f, rgba(130, 190, 240)));
  }
  add_wheels(p, kind, m);
  return p;
}

template <class R>
void render_car_body(plenvas::Canvas<R>& canvas, CarVariant variant) {
  const Pieces pieces = pieces_of(variant);
  for (const Piece& piece : pieces.pieces()) draw_piece(canvas, piece);
}

// The template is defined in this source file, so a canvas type needs an instantiation here before
// other sources can link to it.
template void render_car_body(GameCanvas&, CarVariant);
template void render_car_body(RecordingCanvas&, CarVariant);

}  // namespace rallox::game::ui::car_picture
