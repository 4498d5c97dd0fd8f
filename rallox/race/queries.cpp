/*
 * Read-only helpers that turn race state into places, names and time texts. Standings hold player
 * indices in race order, and a place is found by searching them, so one list can serve several
 * lookups.
 */
#include "race/queries.hpp"

#include "basis/saturate.hpp"
#include "rallox_logic/race_session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace rallox::game {
namespace {

// The text of each seat device, by device kind.
constexpr std::array<std::size_t, 3> device_texts{text::wasd, text::arrow_keys, text::gamepad};

}  // namespace

std::vector<std::size_t> race_standings(const LocalRace& race) {
  if (!race.state) return {};
  return rallox_logic::standings(*race.state);
}

std::size_t place_in(std::span<const std::size_t> standings, std::size_t player) {
  const auto it = std::find(standings.begin(), standings.end(), player);
  return it == standings.end() ? 1 : static_cast<std::size_t>(it - standings.begin()) + 1;
}

std::string driver_name(const Texts& texts, const SeatLobby& lobby, std::size_t player) {
  const auto& seats = lobby.slots;
  if (player < seats.size()) {
    const auto& source = seats[player].source;
    // An empty seat takes the text of the first keyboard layout. The kind indexes `device_texts`,
    // so that table must follow the enum's order.
    const auto kind = source ? source->kind : player::InputSource::Kind::Wasd;
    return std::string(texts[device_texts[static_cast<std::size_t>(kind)]]);
  }
  // Computer drivers follow the seats: with 2 seats, player 3 is bot 2.
  return fmt::format("{} {}", texts[text::bot], player - seats.size() + 1);
}

std::string format_time(float seconds) {
  // 75.5 s gives 1 minute, 15.5 s left, then 15 and 500: "1:15.500". Saturation turns negative
  // parts into 0.
  const auto minutes = basis::saturating_cast<std::uint32_t>(seconds / 60.0f);
  const float within_minute = seconds - 60.0f * static_cast<float>(minutes);
  const auto whole_seconds = basis::saturating_cast<std::uint32_t>(within_minute);
  const auto millis =
      basis::saturating_cast<std::uint32_t>(1000.0f * (within_minute - static_cast<float>(whole_seconds)));
  return fmt::format("{}:{:02}.{:03}", minutes, whole_seconds, millis);
}

}  // namespace rallox::game
