// The online shots on a headless device, each built from the loopback game server's messages:
// the lobby's seats, the race's panels over the race picture and the results panel show where the
// layout puts them.

#include <cstdlib>

#include <gtest/gtest.h>

#include "shot_probes.hpp"

namespace rallox::game::screenshots {
namespace {

bool green(const Pixel& p) { return p[1] > 150 && p[0] < 150 && p[2] < 160; }
bool idle(const Pixel& p) { return p[0] > 20 && p[0] < 50 && std::abs(p[0] - p[2]) < 12; }
bool purple(const Pixel& p) { return p[0] > 130 && p[2] > 160 && p[1] < 90; }
bool dark(const Pixel& p) { return p[0] < 50 && p[1] < 50 && p[2] < 60; }

TEST(OnlineViewPictures, LobbyRaceAndResults) {
  struct Case {
    const char* shot;
    std::initializer_list<Probe> probes;
  };
  const Case cases[] = {
      {"online_lobby",
       {{111, 228, "the ready outline of the first seat", green},
        {1034, 200, "the empty fourth seat", idle},
        {640, 62, "the panel's strip", accent}}},
      {"online_race",
       {{120, 17, "the heads-up panel's strip", accent},
        {1150, 17, "the standings panel's strip", accent},
        {1051, 26, "the own car's swatch", purple}}},
      {"online_results",
       // Four results: a panel 294 high from y 213.
       {{640, 214, "the results panel's strip", accent}, {640, 206, "the backdrop above the panel", dark}}},
  };
  for (const Case& c : cases) {
    const auto picture = shoot_named(c.shot);
    if (!picture) GTEST_SKIP() << "no headless GPU device";
    expect_probes(*picture, c.shot, c.probes);
  }
}

}  // namespace
}  // namespace rallox::game::screenshots
