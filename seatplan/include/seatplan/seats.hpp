#pragma once

// The seat lobby: binds input devices to ordered seats before a game starts. Every device press
// becomes a `LobbyEvent`; the caller decides what a join, a ready or an all-ready means to it.
//
// Generic over the device type `Source` (compared with ==) and the per-seat state `Player`
// (made by a factory the caller passes with each press, so a seat's state starts however the
// caller wants). Seats may also be computer seats, which no device owns and which are always
// ready.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace seatplan::seats {

enum class LobbyButton : std::uint8_t {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  Join = 4,
  Ready = 5,
  Back = 6,
  Leave = 7,
  Unready = 8,
  Other = 9,
  AddBot = 10,
  RemoveBot = 11,
};

struct LobbyEvent {
  enum class Kind : std::uint8_t {
    Joined = 0,
    Left = 1,
    Ready = 2,
    Unready = 3,
    Other = 4,
    BotAdded = 5,
    BotRemoved = 6,
    AllReady = 7,
    Back = 8,
    None = 255,
  };

  Kind kind = Kind::None;
  std::size_t seat = 0;                     // for every kind but AllReady, Back and None
  LobbyButton button = LobbyButton::Other;  // for Other: the button that was pressed

  static constexpr LobbyEvent none() { return {}; }
  static constexpr LobbyEvent of(Kind kind, std::size_t seat = 0) { return {kind, seat}; }

  friend bool operator==(const LobbyEvent&, const LobbyEvent&) = default;
};

template <class Source, class Player>
struct Slot {
  std::optional<Source> source;  // the device on this seat; none for a computer seat
  Player player{};
  bool ready = false;

  bool is_human() const { return source.has_value(); }
};

// The first seat whose device is `source`; computer seats never match.
template <class Source, class Player>
std::optional<std::size_t> slot_of(std::span<const Slot<Source, Player>> slots, const Source& source) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].source && *slots[i].source == source) return i;
  }
  return std::nullopt;
}

template <class Source, class Player>
class Lobby {
 public:
  using SlotType = Slot<Source, Player>;

  std::vector<SlotType> slots;
  std::size_t max_seats = 4;
  std::size_t min_seats = 1;
  // When non-zero, the last human leaving empties the lobby: computer seats alone make no game.
  std::size_t min_humans = 1;
  bool allow_bots = false;

  std::optional<std::size_t> slot_of(const Source& source) const {
    return seats::slot_of(std::span<const SlotType>(slots), source);
  }

  // All-ready is judged before the press changes any seat, so it only ever answers a Ready
  // press of a seat that was already ready: a second confirmation, not the first.
  bool all_ready() const {
    const auto humans = static_cast<std::size_t>(
        std::count_if(slots.begin(), slots.end(), [](const SlotType& slot) { return slot.is_human(); }));
    return slots.size() >= min_seats && humans >= min_humans &&
           std::all_of(slots.begin(), slots.end(), [](const SlotType& slot) { return slot.ready; });
  }

  template <class MakePlayer>
  LobbyEvent press(const Source& source, LobbyButton button, MakePlayer&& make_player) {
    switch (button) {
      case LobbyButton::AddBot:
        return add_bot(make_player);
      case LobbyButton::RemoveBot:
        return remove_bot();
      default:
        break;
    }
    if (const auto seat = slot_of(source)) return press_seat(*seat, button);
    return press_without_seat(source, button, make_player);
  }

  // Removes seat `seat` (later seats move up one place). `seat` must be a current seat.
  LobbyEvent leave(std::size_t seat) {
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(seat));
    const bool human_left =
        std::any_of(slots.begin(), slots.end(), [](const SlotType& slot) { return slot.is_human(); });
    if (min_humans != 0 && !human_left) slots.clear();
    return LobbyEvent::of(LobbyEvent::Kind::Left, seat);
  }

 private:
  using Kind = LobbyEvent::Kind;

  template <class MakePlayer>
  LobbyEvent add_bot(MakePlayer& make_player) {
    if (!allow_bots || slots.size() >= max_seats) return LobbyEvent::none();
    slots.push_back(SlotType{std::nullopt, make_player(), true});
    return LobbyEvent::of(Kind::BotAdded, slots.size() - 1);
  }

  LobbyEvent remove_bot() {
    const auto last_bot =
        std::find_if(slots.rbegin(), slots.rend(), [](const SlotType& slot) { return !slot.is_human(); });
    if (last_bot == slots.rend()) return LobbyEvent::none();
    const auto seat = static_cast<std::size_t>(std::distance(slots.begin(), last_bot.base()) - 1);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(seat));
    return LobbyEvent::of(Kind::BotRemoved, seat);
  }

  LobbyEvent press_seat(std::size_t seat, LobbyButton button) {
    SlotType& slot = slots[seat];
    switch (button) {
      case LobbyButton::Join:
        return LobbyEvent::none();
      case LobbyButton::Ready:
        if (slot.ready) return all_ready() ? LobbyEvent::of(Kind::AllReady) : LobbyEvent::none();
        slot.ready = true;
        return LobbyEvent::of(Kind::Ready, seat);
      case LobbyButton::Back:
        if (!slot.ready) return leave(seat);
        slot.ready = false;
        return LobbyEvent::of(Kind::Unready, seat);
      case LobbyButton::Leave:
        return leave(seat);
      case LobbyButton::Unready:
        if (!slot.ready) return LobbyEvent::none();
        slot.ready = false;
        return LobbyEvent::of(Kind::Unready, seat);
      default:  // the directions and Other
        if (slot.ready) return LobbyEvent::none();
        return {Kind::Other, seat, button};
    }
  }

  template <class MakePlayer>
  LobbyEvent press_without_seat(const Source& source, LobbyButton button, MakePlayer& make_player) {
    switch (button) {
      case LobbyButton::Back:
        return LobbyEvent::of(Kind::Back);
      case LobbyButton::Leave:
      case LobbyButton::Unready:
        return LobbyEvent::none();
      default:  // Join, Ready, the directions and Other all take a free seat
        if (slots.size() >= max_seats) return LobbyEvent::none();
        slots.push_back(SlotType{source, make_player(), false});
        return LobbyEvent::of(Kind::Joined, slots.size() - 1);
    }
  }
};

}  // namespace seatplan::seats
