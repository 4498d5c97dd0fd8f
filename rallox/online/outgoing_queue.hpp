#pragma once

// The messages waiting to go out to the game server, oldest first. While the server does not read,
// the queue stops at its bound: the oldest droppable message (an input, which the next input
// replaces) makes room for a new one, and when every waiting message must arrive the queue refuses
// the new one, which ends the connection.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace rallox::online {

inline constexpr std::size_t outgoing_limit = 256;
inline constexpr std::string_view server_not_reading_text = "The server stopped reading";

enum class Delivery : std::uint8_t {
  Always = 0,     // kept until sent
  Droppable = 1,  // dropped, oldest first, when the queue is full
};

class OutgoingQueue {
 public:
  explicit OutgoingQueue(std::size_t limit = outgoing_limit) : limit_(limit) {}

  // Appends a message, making room at the bound by dropping the oldest droppable message that is
  // not being written. False, with nothing changed, when no message can make room.
  bool push(std::vector<std::uint8_t> bytes, Delivery delivery);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The oldest message, which stays in the queue while it is written: part of it may already be
  // on the wire, so it is never dropped.
  const std::vector<std::uint8_t>& start_writing();
  void finish_writing();
  // Drops every message that is not being written.
  void drop_waiting();

 private:
  struct Entry {
    std::vector<std::uint8_t> bytes;
    Delivery delivery;
  };
  std::deque<Entry> entries_;
  std::size_t limit_;
  bool writing_ = false;
};

}  // namespace rallox::online
