#pragma once

// A lock-free stack of nodes that a sending thread allocates and a receiving thread takes, so
// that the receiver (an audio thread) neither allocates nor blocks. Nodes are linked through
// their member `Link`.
//
// Many pushers, one taker that takes everything at once: no node can come back while a push
// or a take is looking at it, so there is no ABA hazard. Nodes still on the stack when it goes
// are deleted with it.

#include <atomic>
#include <cstddef>

namespace basis {

template <class Node, Node* Node::*Link>
class NodeStack {
 public:
  NodeStack() = default;
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;
  ~NodeStack() { delete_list(take_all()); }

  void push(Node* node) {
    Node* head = head_.load(std::memory_order_relaxed);
    do {
      node->*Link = head;
    } while (!head_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
  }

  // Everything pushed so far, oldest first.
  Node* take_all() {
    Node* newest_first = head_.exchange(nullptr, std::memory_order_acquire);
    Node* oldest_first = nullptr;
    while (newest_first != nullptr) {
      Node* next = newest_first->*Link;
      newest_first->*Link = oldest_first;
      oldest_first = newest_first;
      newest_first = next;
    }
    return oldest_first;
  }

  bool empty() const { return head_.load(std::memory_order_relaxed) == nullptr; }

  // Deletes every node of a list linked through `Link`; returns how many there were.
  static std::size_t delete_list(Node* node) {
    std::size_t count = 0;
    while (node != nullptr) {
      Node* next = node->*Link;
      delete node;
      node = next;
      ++count;
    }
    return count;
  }

 private:
  std::atomic<Node*> head_{nullptr};
};

}  // namespace basis
