#pragma once

// Online play as the game holds it: the client state of the room while a connection is open,
// and what the online page and the lobby say about the connection beside it.

#include "online/online_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace rallox::game {

// Where connecting stands: nothing, under way since a game time, or why it ended.
struct ConnectStatus {
  struct Connecting {
    float since = 0.0f;
    bool operator==(const Connecting&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };

  std::variant<std::monostate, Connecting, Failed> value;

  bool is_connecting() const { return std::holds_alternative<Connecting>(value); }
  const std::string* failure() const {
    const Failed* failed = std::get_if<Failed>(&value);
    return failed ? &failed->text : nullptr;
  }
  void clear() { value = std::monostate{}; }
  // A failure stays, so the online page still says why the last connection ended.
  void clear_unless_failed() {
    if (!failure()) clear();
  }

  bool operator==(const ConnectStatus&) const = default;
};

struct OnlinePlay {
  std::optional<online::OnlineState> state;  // from Connect until leaving, failure or disconnect
  ConnectStatus connect_status;
  std::uint32_t host_refusals = 0;  // the last refusal count seen from the online state
  float host_refusal_until = 0.0f;  // game time until which the refusal notice shows
};

}  // namespace rallox::game
