/*
 * Checks joining the lobby and changing a seat's car through the game's actions, which change
 * game.seats.lobby and leave cues that the tests count. The car-step tests join their devices
 * first and then forget the cues so far, because a join plays a cue of its own. Which cars a step
 * may reach depends on the saved profile.
 */
#include "seats/seats.hpp"
#include "app/actions.hpp"
#include "app/game.hpp"
#include "menu/menu.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rallox::game {
namespace {

using namespace harness;

using Seats = GameFixture;

TEST_F(Seats, JoiningPlaysTheJoinTonesOnlyForANewSeat) {
  Game game;
  forget_sounds(game);
  join(game, {InputSource::wasd(), InputSource::gamepad(2), InputSource::gamepad(5), InputSource::arrows()});
  EXPECT_EQ(count_of(game, Cue::Join), 4u);
  ASSERT_EQ(game.seats.lobby.slots.size(), 4u);
  // Slots fill in the order of joining, so the third device holds slot 2, unready and on car 0.
  EXPECT_EQ(game.seats.lobby.slots[2].source, InputSource::gamepad(5));
  EXPECT_FALSE(game.seats.lobby.slots[2].ready);
  EXPECT_EQ(game.seats.lobby.slots[2].player.car, 0u);

  // A fifth device, and a device that already has a seat, get nothing and hear nothing.
  join(game, {InputSource::gamepad(6), InputSource::wasd()});
  EXPECT_EQ(game.seats.lobby.slots.size(), 4u);
  EXPECT_EQ(count_of(game, Cue::Join), 4u);
}

TEST_F(Seats, TheGamesLobbyHoldsNoComputerSeats) {
  Game game;
  join(game, {InputSource::wasd()});
  // The callback can supply a player, so a None event means the request itself was turned down.
  const auto event = game.seats.lobby.press(InputSource::wasd(), seatplan::seats::LobbyButton::AddBot,
                                            [] { return player::Player{}; });
  EXPECT_EQ(event.kind, seatplan::seats::LobbyEvent::Kind::None);
  EXPECT_EQ(game.seats.lobby.slots.size(), 1u);
}

struct CarStepCase {
  const char* profile;  // the profile file, which decides the unlocked cars
  std::size_t from;
  int direction;
  std::size_t to;
};

class StepSlotCar : public GameFixture, public ::testing::WithParamInterface<CarStepCase> {};

TEST_P(StepSlotCar, MovesToTheNextUnlockedCarAndAlwaysUnreadies) {
  const CarStepCase& c = GetParam();
  // Written before the Game exists, so that its unlocked cars come from this text.
  write_file(data_dir() / "profile.cfg", c.profile);
  Game game;
  join(game, {InputSource::wasd(), InputSource::arrows()});
  // Seat 1 is used rather than 0, so a step that ignored its seat index would be noticed.
  game.seats.lobby.slots[1].player.car = c.from;
  game.seats.lobby.slots[1].ready = true;
  forget_sounds(game);

  step_slot_car(game, 1, c.direction);
  EXPECT_EQ(game.seats.lobby.slots[1].player.car, c.to);
  EXPECT_FALSE(game.seats.lobby.slots[1].ready);
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Navigate});
}

// Steps wrap at both ends and pass over locked cars. With everything open, right from 5 gives 0
// and left from 0 gives 5; after five races, right from 1 passes over 2 and lands on 3.
INSTANTIATE_TEST_SUITE_P(Table, StepSlotCar,
                         ::testing::Values(
                             // Only the first two cars are open on a new profile.
                             CarStepCase{"", 0, 1, 1}, CarStepCase{"", 1, 1, 0}, CarStepCase{"", 0, -1, 1},
                             // Five races open the Tank (3): stepping left from it skips the locked Drifter.
                             CarStepCase{"stats.races=5\n", 3, -1, 1}, CarStepCase{"stats.races=5\n", 1, 1, 3},
                             // Everything open.
                             CarStepCase{"settings.unlock_all=true\n", 5, 1, 0},
                             CarStepCase{"settings.unlock_all=true\n", 0, -1, 5}));

TEST_F(Seats, SteppingASeatThatDoesNotExistDoesNothing) {
  Game game;
  join(game, {InputSource::wasd()});
  // A step wrongly applied to the only seat would clear this flag. Index 1 is the first one past
  // the end.
  game.seats.lobby.slots[0].ready = true;
  forget_sounds(game);
  step_slot_car(game, 1, 1);
  EXPECT_TRUE(cues(game).empty());
  EXPECT_TRUE(game.seats.lobby.slots[0].ready);
}

}  // namespace
}  // namespace rallox::game
