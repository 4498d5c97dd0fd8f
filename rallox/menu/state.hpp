#pragma once

// The menu's own state: the page stack, the online page's text fields, the leaderboard connection
// with its filter, and the page the menu was last set up for over a race.

#include "menu/page.hpp"
#include "menu/stack.hpp"
#include "menu/text_field.hpp"
#include "online/online_state.hpp"

#include "rallox_profile/options.hpp"
#include "rallox_protocol/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rallox::game::menu {

using ui::Page;

// The online page's text fields.
enum class FieldId : std::uint8_t { Server = 0, Room = 1, Nickname = 2 };
inline constexpr std::size_t field_count = 3;

struct MenuState {
  ui::stack::Stack stack;
  ui::text_field::TextField server{"", ui::text_field::server_chars};
  ui::text_field::TextField room{"", ui::text_field::room_chars};
  ui::text_field::TextField nickname{"", ui::text_field::nickname_chars};
  // A connection used only for leaderboard queries.
  std::optional<online::OnlineState> leaderboard;
  // The key of the leaderboard query, compared with the key of the answer.
  rallox_protocol::LeaderboardKey leaderboard_filter{0, 0, false, rallox_protocol::TimeKind::BestLap};
  float leaderboard_query_time = 0.0f;
  // The page (pause or results) the menu was last set up for in a race scene.
  std::optional<Page> overlay_page;

  MenuState() = default;
  // The text fields hold the stored server address, room and nickname.
  explicit MenuState(const rallox_profile::OnlineOptions& online);

  ui::text_field::TextField& field(FieldId id);
  const ui::text_field::TextField& field(FieldId id) const;
};

}  // namespace rallox::game::menu
