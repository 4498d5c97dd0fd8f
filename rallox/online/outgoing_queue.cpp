#include "online/outgoing_queue.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace rallox::online {

bool OutgoingQueue::push(std::vector<std::uint8_t> bytes, Delivery delivery) {
  if (entries_.size() >= limit_) {
    const auto droppable = std::find_if(entries_.begin() + (writing_ ? 1 : 0), entries_.end(),
                                        [](const Entry& entry) { return entry.delivery == Delivery::Droppable; });
    if (droppable == entries_.end()) {
      return false;
    }
    // Erasing may move the entries before it, the one being written among them; a moved vector
    // keeps its storage, which the write in progress points into.
    entries_.erase(droppable);
  }
  entries_.push_back(Entry{std::move(bytes), delivery});
  return true;
}

const std::vector<std::uint8_t>& OutgoingQueue::start_writing() {
  if (entries_.empty() || writing_) {
    std::fputs("OutgoingQueue::start_writing without a message to start\n", stderr);
    std::abort();
  }
  writing_ = true;
  return entries_.front().bytes;
}

void OutgoingQueue::finish_writing() {
  if (writing_) {
    entries_.pop_front();
    writing_ = false;
  }
}

void OutgoingQueue::drop_waiting() { entries_.erase(entries_.begin() + (writing_ ? 1 : 0), entries_.end()); }

}  // namespace rallox::online
