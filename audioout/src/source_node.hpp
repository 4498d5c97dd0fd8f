#pragma once

// The hand-over between the game thread and the audio thread. A source travels inside a node
// allocated by the sending thread; the audio thread only relinks nodes, and the nodes of
// finished sources go back through a second stack to be freed off the audio thread.

#include <audioout/source.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace audioout::detail {

struct SourceNode {
  std::unique_ptr<Source> source;
  SourceNode* next = nullptr;
  // The player's stop count when the source was queued; a later stop drops it.
  std::uint64_t generation = 0;
};

// Many pushers, one taker that takes everything at once (so there is no ABA hazard). Pushing
// is lock-free and never allocates.
class NodeStack {
public:
  NodeStack() = default;
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;
  ~NodeStack() { free_list(take_all()); }

  void push(SourceNode* node) {
    SourceNode* head = head_.load(std::memory_order_relaxed);
    do {
      node->next = head;
    } while (!head_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
  }

  // Everything pushed so far, oldest first.
  SourceNode* take_all() {
    SourceNode* newest_first = head_.exchange(nullptr, std::memory_order_acquire);
    SourceNode* oldest_first = nullptr;
    while (newest_first != nullptr) {
      SourceNode* next = newest_first->next;
      newest_first->next = oldest_first;
      oldest_first = newest_first;
      newest_first = next;
    }
    return oldest_first;
  }

  static void free_list(SourceNode* node) {
    while (node != nullptr) {
      SourceNode* next = node->next;
      delete node;
      node = next;
    }
  }

private:
  std::atomic<SourceNode*> head_{nullptr};
};

// What the sending side of a mixer shares with its audio side.
struct MixerShared {
  std::uint16_t channels;
  std::uint32_t sample_rate;
  NodeStack inbox;
  NodeStack graveyard;
};

}  // namespace audioout::detail
