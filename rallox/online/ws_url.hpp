#pragma once

// The game server's address as the player gives it in the online options.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace rallox::online {

// The parts of a "ws://" address.
struct WsUrl {
  std::string host;  // without the brackets of an IPv6 literal
  std::uint16_t port = 80;
  std::string target;  // path and query, at least "/"
};

std::expected<WsUrl, std::string> parse_ws_url(std::string_view url);

}  // namespace rallox::online
