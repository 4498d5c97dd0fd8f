/*
 * Flattens a track into one byte string and hashes that string with 64-bit FNV-1a. The walk goes
 * through the track in a fixed order, and overloads of one append function break vectors, point
 * lists and fields down to single scalars, whose raw bytes land in a shared buffer. Changing the
 * order or adding a value therefore changes the digest.
 */
#pragma once

// A digest over every field of a track, meshes and decorations included, for checking that
// construction is deterministic.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "basis/hash.hpp"

#include "rallox_logic/track.hpp"

namespace rallox_logic::testing {

class TrackDigest {
 public:
  std::uint64_t of(const Track& track) {
    // Drops the bytes of the previous call, so one object can digest several tracks in turn; calls
    // on the same object must not overlap.
    bytes_.clear();
    add(track.road);
    add(track.surfaces.size());
    for (const auto& [ground, field] : track.surfaces) {
      add(ground);
      add(field);
    }
    add(track.meshes.size());
    for (const MeshChunk& chunk : track.meshes) {
      add(chunk.polygons.size());
      for (const MeshPolygon& polygon : chunk.polygons) {
        add(polygon.points);
        add(polygon.shade);
        add(polygon.ground);
      }
      add(chunk.edges.size());
      for (const Segment& edge : chunk.edges) {
        add(edge[0]);
        add(edge[1]);
      }
      add(chunk.bounds.min_x);
      add(chunk.bounds.min_y);
      add(chunk.bounds.max_x);
      add(chunk.bounds.max_y);
    }
    add(track.obstacles.size());
    for (const Obstacle& o : track.obstacles) {
      add(o.a);
      add(o.b);
      add(o.radius);
      add(o.kind);
    }
    add(track.boosts.size());
    for (const Boost& b : track.boosts) {
      add(b.position);
      add(b.radius);
      add(b.strength);
    }
    add(track.centerline);
    add(track.shortcuts.size());
    for (const Shortcut& s : track.shortcuts) {
      add(s.from);
      add(s.to);
      add(s.width);
    }
    add(track.decorations.size());
    for (const Decoration& d : track.decorations) {
      add(d.position);
      add(d.size);
      add(d.kind);
    }
    add(track.width_tiles);
    add(track.height_tiles);
    add(track.finish_line.a);
    add(track.finish_line.b);
    add(track.finish_line.direction);
    add(track.respawn);
    add(track.laps);
    for (const Rgb& color : track.ground_colors) {
      for (const std::uint8_t channel : color) {
        add(channel);
      }
    }
    return basis::fnv1a64(bytes_);
  }

 private:
  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void add(T value) {
    // Bytes are compared, not values: 0.0f and -0.0f are equal but give different digests. Byte
    // order and the size of size_t also enter, so digests can differ between platforms.
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes_.append(raw, sizeof(T));
  }
  void add(planar2::Vector v) {
    add(v.x);
    add(v.y);
  }
  void add(const std::vector<planar2::Vector>& points) {
    // The count marks where a list ends; without it, lists of 2 and 1 points would append the same
    // bytes as lists of 1 and 2.
    add(points.size());
    for (const planar2::Vector& p : points) {
      add(p);
    }
  }
  void add(const Field& field) {
    add(field.width);
    add(field.height);
    add(field.cell);
    add(field.outside);
    add(field.values.size());
    for (const float v : field.values) {
      add(v);
    }
  }

  std::string bytes_;
};

}  // namespace rallox_logic::testing
