/*
 * Drives a lobby of seats with button presses and checks the event that comes back, the seats left
 * afterwards and how often the factory was asked for a player. Two tables cover single presses,
 * one for a device that holds a seat and one for a device without, and the separate tests play
 * longer sequences. Starting seats are written straight into the slots, so a factory's count
 * begins at zero and shows just what the presses created. Seats are addressed by index, and a seat
 * that goes shifts the later ones down.
 */
#include "seatplan/seats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace seatplan::seats {
namespace {

struct Device {
  int id = 0;
  friend bool operator==(const Device&, const Device&) = default;
};

// Numbers each seat's state so a test can see which seat got which player, and that the factory
// is only called for seats that are created.
struct Seat {
  int serial = 0;
};

using TestLobby = Lobby<Device, Seat>;
using Kind = LobbyEvent::Kind;
using B = LobbyButton;

// The count is raised before it is stored, so the first seat made has serial 1. Tests read made
// after the press, which works only if the lobby calls this object and not a copy of it.
struct Factory {
  int made = 0;
  Seat operator()() { return Seat{++made}; }
};

// Fills the slots directly instead of pressing Join, so no factory is needed and a seat can start
// out ready. The serial equals the device id, and the seat and human limits keep their defaults
// unless a test sets them.
TestLobby lobby_with(std::initializer_list<std::pair<int, bool>> seats) {
  TestLobby lobby;
  for (const auto& [id, ready] : seats) lobby.slots.push_back({Device{id}, Seat{id}, ready});
  return lobby;
}

// One press by the device on seat 0, which is ready or not, in a lobby of two seats.
struct SeatPress {
  B button;
  bool ready;
  LobbyEvent expected;
  std::size_t seats_after;
  bool ready_after;  // of the seat that pressed, when it is still there
};

class PressOnASeat : public ::testing::TestWithParam<SeatPress> {};

TEST_P(PressOnASeat, FollowsThePressTable) {
  const SeatPress& c = GetParam();
  // The other seat is not ready, so no press here can make everyone ready.
  TestLobby lobby = lobby_with({{1, c.ready}, {2, false}});
  Factory factory;

  EXPECT_EQ(lobby.press(Device{1}, c.button, factory), c.expected);
  // The device already has a seat, so even Join must not ask for a new player.
  EXPECT_EQ(factory.made, 0);
  ASSERT_EQ(lobby.slots.size(), c.seats_after);
  // After a departure slot 0 holds device 2, so reading it without this check would compare the
  // wrong seat.
  if (lobby.slot_of(Device{1})) {
    EXPECT_EQ(lobby.slots[0].ready, c.ready_after);
  }
}

// Back works in two steps: a ready seat first becomes unready and stays, and an unready one
// leaves. Leave drops the seat in either state. A button with no lobby meaning, such as Left, is
// passed on as Other with seat and button while the seat is unready, and is swallowed once it is
// ready.
INSTANTIATE_TEST_SUITE_P(Table, PressOnASeat,
                         ::testing::Values(SeatPress{B::Join, false, LobbyEvent::none(), 2, false},
                                           SeatPress{B::Join, true, LobbyEvent::none(), 2, true},
                                           SeatPress{B::Ready, false, LobbyEvent::of(Kind::Ready, 0), 2, true},
                                           SeatPress{B::Ready, true, LobbyEvent::none(), 2, true},
                                           SeatPress{B::Back, false, LobbyEvent::of(Kind::Left, 0), 1, false},
                                           SeatPress{B::Back, true, LobbyEvent::of(Kind::Unready, 0), 2, false},
                                           SeatPress{B::Leave, false, LobbyEvent::of(Kind::Left, 0), 1, false},
                                           SeatPress{B::Leave, true, LobbyEvent::of(Kind::Left, 0), 1, false},
                                           SeatPress{B::Unready, false, LobbyEvent::none(), 2, false},
                                           SeatPress{B::Unready, true, LobbyEvent::of(Kind::Unready, 0), 2, false},
                                           SeatPress{B::Left, false, LobbyEvent{Kind::Other, 0, B::Left}, 2, false},
                                           SeatPress{B::Down, true, LobbyEvent::none(), 2, true},
                                           SeatPress{B::Other, false, LobbyEvent{Kind::Other, 0, B::Other}, 2, false},
                                           SeatPress{B::Other, true, LobbyEvent::none(), 2, true}));

struct FreePress {
  B button;
  LobbyEvent expected;
};

class PressWithoutASeat : public ::testing::TestWithParam<FreePress> {};

TEST_P(PressWithoutASeat, JoinsOrAnswersFromTheTable) {
  const FreePress& c = GetParam();
  TestLobby lobby = lobby_with({{1, true}});
  Factory factory;

  EXPECT_EQ(lobby.press(Device{7}, c.button, factory), c.expected);
  // Taken from the expected event, so the table needs no columns for the seat count or the factory
  // count.
  const bool joined = c.expected.kind == Kind::Joined;
  ASSERT_EQ(lobby.slots.size(), joined ? 2u : 1u);
  EXPECT_EQ(factory.made, joined ? 1 : 0);
  if (joined) {
    EXPECT_EQ(lobby.slots[1].source, Device{7});
    EXPECT_EQ(lobby.slots[1].player.serial, 1);
    // A newcomer's Ready press only takes the seat; being ready needs a second press.
    EXPECT_FALSE(lobby.slots[1].ready);
  }
}

// Back is reported without a seat, since the device has none, while Leave and Unready have nothing
// to undo and answer none.
INSTANTIATE_TEST_SUITE_P(Table, PressWithoutASeat,
                         ::testing::Values(FreePress{B::Join, LobbyEvent::of(Kind::Joined, 1)},
                                           FreePress{B::Ready, LobbyEvent::of(Kind::Joined, 1)},
                                           FreePress{B::Up, LobbyEvent::of(Kind::Joined, 1)},
                                           FreePress{B::Other, LobbyEvent::of(Kind::Joined, 1)},
                                           FreePress{B::Back, LobbyEvent::of(Kind::Back)},
                                           FreePress{B::Leave, LobbyEvent::none()},
                                           FreePress{B::Unready, LobbyEvent::none()}));

// No limit is set here, so the test also pins that four seats fill a lobby by default.
TEST(Lobby, AFullLobbyTurnsAwayEveryNewDevice) {
  TestLobby lobby = lobby_with({{1, false}, {2, false}, {3, false}, {4, false}});
  Factory factory;
  EXPECT_EQ(lobby.press(Device{5}, B::Join, factory), LobbyEvent::none());
  EXPECT_EQ(lobby.press(Device{5}, B::Ready, factory), LobbyEvent::none());
  EXPECT_EQ(lobby.slots.size(), 4u);
  EXPECT_EQ(factory.made, 0);
}

TEST(Lobby, AllReadyComesOnlyFromASecondReadyOnceEverySeatIsReady) {
  TestLobby lobby = lobby_with({{1, false}, {2, true}});
  Factory factory;
  // The first Ready makes the last seat ready but answers Ready, not AllReady.
  EXPECT_EQ(lobby.press(Device{1}, B::Ready, factory), LobbyEvent::of(Kind::Ready, 0));
  EXPECT_EQ(lobby.press(Device{1}, B::Ready, factory), LobbyEvent::of(Kind::AllReady));
  // Any seated device can give the signal, and the previous AllReady has not cleared the ready
  // marks.
  EXPECT_EQ(lobby.press(Device{2}, B::Ready, factory), LobbyEvent::of(Kind::AllReady));
}

TEST(Lobby, AllReadyNeedsEnoughSeatsAndHumans) {
  struct Case {
    std::size_t min_seats, min_humans;
    bool expected;
  };
  // The lobby holds two ready seats, one of them human. {3, 1} fails on seats, and {2, 2} fails
  // because the computer seat does not count as a human.
  for (const Case c : {Case{1, 1, true}, Case{3, 1, false}, Case{2, 2, false}, Case{2, 1, true}}) {
    TestLobby lobby = lobby_with({{1, true}});
    lobby.slots.push_back({std::nullopt, Seat{}, true});  // a computer seat
    lobby.min_seats = c.min_seats;
    lobby.min_humans = c.min_humans;
    EXPECT_EQ(lobby.all_ready(), c.expected) << c.min_seats << " seats, " << c.min_humans << " humans";
  }
}

// The ready mark must travel with its seat: device 2 was ready at index 1 and is still ready at
// index 0. An index kept from before a departure may name another seat.
TEST(Lobby, LeavingMovesTheLaterSeatsUp) {
  TestLobby lobby = lobby_with({{1, false}, {2, true}, {3, false}});
  EXPECT_EQ(lobby.leave(0), LobbyEvent::of(Kind::Left, 0));
  ASSERT_EQ(lobby.slots.size(), 2u);
  EXPECT_EQ(lobby.slot_of(Device{2}), 0u);
  EXPECT_EQ(lobby.slot_of(Device{3}), 1u);
  EXPECT_TRUE(lobby.slots[0].ready);
}

TEST(Lobby, TheLastHumanLeavingEmptiesTheLobbyUnlessHumansAreOptional) {
  for (const std::size_t min_humans : {std::size_t{1}, std::size_t{0}}) {
    TestLobby lobby = lobby_with({{1, false}});
    lobby.allow_bots = true;
    lobby.min_humans = min_humans;
    Factory factory;
    // The pressing device has id 0 and no seat; AddBot adds the computer seat at index 1 without
    // seating the device itself.
    ASSERT_EQ(lobby.press(Device{}, B::AddBot, factory), LobbyEvent::of(Kind::BotAdded, 1));
    EXPECT_EQ(lobby.press(Device{1}, B::Leave, factory), LobbyEvent::of(Kind::Left, 0));
    // With min_humans 1 the computer seat goes along with the last human, leaving 0 seats; with 0
    // it stays, leaving 1. The event is Left for seat 0 both times.
    EXPECT_EQ(lobby.slots.size(), min_humans == 0 ? 1u : 0u) << "min_humans " << min_humans;
  }
}

TEST(Lobby, ComputerSeatsComeReadyOnlyWhenAllowedAndLeaveFromTheBack) {
  TestLobby lobby = lobby_with({{1, false}});
  Factory factory;
  EXPECT_EQ(lobby.press(Device{1}, B::AddBot, factory), LobbyEvent::none());
  EXPECT_EQ(lobby.press(Device{1}, B::RemoveBot, factory), LobbyEvent::none());

  lobby.allow_bots = true;
  lobby.max_seats = 3;
  EXPECT_EQ(lobby.press(Device{1}, B::AddBot, factory), LobbyEvent::of(Kind::BotAdded, 1));
  EXPECT_EQ(lobby.press(Device{9}, B::Join, factory), LobbyEvent::of(Kind::Joined, 2));
  EXPECT_EQ(lobby.press(Device{1}, B::AddBot, factory), LobbyEvent::none());  // full
  EXPECT_TRUE(lobby.slots[1].ready);
  // Serial 1 shows that the two refused presses at the start made no player.
  EXPECT_EQ(lobby.slots[1].player.serial, 1);

  // The highest computer seat goes, even with a human behind it.
  EXPECT_EQ(lobby.press(Device{9}, B::RemoveBot, factory), LobbyEvent::of(Kind::BotRemoved, 1));
  ASSERT_EQ(lobby.slots.size(), 2u);
  EXPECT_EQ(lobby.slot_of(Device{9}), 1u);
}

TEST(Lobby, SlotOfFindsTheFirstSeatOfADeviceAndNeverAComputerSeat) {
  std::vector<Slot<Device, Seat>> slots{{std::nullopt, {}, true}, {Device{4}, {}, false}, {Device{4}, {}, false}};
  EXPECT_EQ(slot_of(std::span<const Slot<Device, Seat>>(slots), Device{4}), 1u);
  // Id 0 is also the default id, so this would catch an empty source being compared as if it were
  // a default device.
  EXPECT_EQ(slot_of(std::span<const Slot<Device, Seat>>(slots), Device{0}), std::nullopt);
}

}  // namespace
}  // namespace seatplan::seats
