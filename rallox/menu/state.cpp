/*
 * Fills the online page's fields from the stored options and maps a field id to its text field.
 */
#include "menu/state.hpp"

namespace rallox::game::menu {

MenuState::MenuState(const rallox_profile::OnlineOptions& online)
    : server(online.server_url, ui::text_field::server_chars),
      room(online.room, ui::text_field::room_chars),
      nickname(online.nickname, ui::text_field::nickname_chars) {}

ui::text_field::TextField& MenuState::field(FieldId id) {
  switch (id) {
    case FieldId::Room:
      return room;
    case FieldId::Nickname:
      return nickname;
    case FieldId::Server:
      break;
  }
  return server;
}

// Reuses the switch above, which only picks a member; the caller gets it back as const.
const ui::text_field::TextField& MenuState::field(FieldId id) const { return const_cast<MenuState&>(*this).field(id); }

}  // namespace rallox::game::menu
