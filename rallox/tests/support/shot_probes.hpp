#pragma once

// A shot drawn as the shell draws a frame on a headless device, and checks of single pixels whose
// colour the layout decides (through the tint, grain and vignette of the post-process pass).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "screenshots.hpp"

namespace rallox::game::screenshots {

using Pixel = std::array<int, 4>;

struct Probe {
  std::uint32_t x;
  std::uint32_t y;
  const char* what;
  bool (*holds)(const Pixel&);
};

// The accent colour of the theme's strips and selections after the post-process pass.
inline bool accent(const Pixel& p) { return p[0] > 190 && p[1] > 150 && p[2] < 110; }

// The picture of the named shot; none (and the test skipped) without a headless device.
inline std::optional<offscreen::Picture> shoot_named(std::string_view name) {
  const Shot* shot = find_shot(name);
  EXPECT_NE(shot, nullptr) << name;
  if (!shot) return std::nullopt;
  ScratchDataHome data_home;
  auto photographer = Photographer::create(shot->width, shot->height);
  if (!photographer) return std::nullopt;
  const std::unique_ptr<Game> game = build(*shot);
  return photographer->shoot(*game);
}

inline void expect_probes(const offscreen::Picture& picture, std::string_view shot, std::span<const Probe> probes) {
  for (const Probe& probe : probes) {
    const Pixel pixel = picture.at(probe.x, probe.y);
    EXPECT_TRUE(probe.holds(pixel)) << shot << ": " << probe.what << " at " << probe.x << ", " << probe.y << ": "
                                    << pixel[0] << " " << pixel[1] << " " << pixel[2];
  }
}

inline void expect_probes(const offscreen::Picture& picture, std::string_view shot,
                          std::initializer_list<Probe> probes) {
  expect_probes(picture, shot, std::span<const Probe>(probes.begin(), probes.size()));
}

}  // namespace rallox::game::screenshots
