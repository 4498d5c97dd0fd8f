/*
 * Checks a linked stack whose nodes carry their own link, pushed to by many threads and emptied in
 * one step. take_all detaches every node and hands the list over, oldest first; the caller then
 * owns it and frees it with delete_list. Nodes still on the stack are deleted by its destructor. A
 * shared counter of living nodes shows leaks.
 */
#include "basis/node_stack.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Counts itself in alive for as long as it exists. The counter is atomic because pushing threads
// create nodes while the taking thread deletes others, and it must outlive every node.
struct Node {
  explicit Node(std::size_t sender, std::size_t sequence, std::atomic<int>* alive)
      : sender(sender), sequence(sequence), alive(alive) {
    ++*alive;
  }
  ~Node() { --*alive; }

  std::size_t sender;
  std::size_t sequence;
  std::atomic<int>* alive;
  // The link that the stack sets through the member pointer in its type; it also chains the list
  // that take_all returns.
  Node* next = nullptr;
};

using Stack = basis::NodeStack<Node, &Node::next>;

TEST(NodeStack, TakesEverythingOldestFirstAndDeletesWhatIsLeft) {
  // Declared outside the block because the stack's destructor deletes nodes that still count down
  // here.
  std::atomic<int> alive{0};
  {
    Stack stack;
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(stack.take_all(), nullptr);
    for (std::size_t i = 0; i < 3; ++i) stack.push(new Node(0, i, &alive));
    EXPECT_FALSE(stack.empty());

    Node* taken = stack.take_all();
    EXPECT_TRUE(stack.empty());
    std::size_t expected = 0;
    for (const Node* node = taken; node != nullptr; node = node->next) EXPECT_EQ(node->sequence, expected++);
    EXPECT_EQ(expected, 3u);
    EXPECT_EQ(Stack::delete_list(taken), 3u);
    EXPECT_EQ(alive.load(), 0);

    stack.push(new Node(0, 3, &alive));
    stack.push(new Node(0, 4, &alive));
    EXPECT_EQ(alive.load(), 2);
  }
  EXPECT_EQ(alive.load(), 0) << "the nodes still on the stack go with it";
}

// Four threads push while one takes: every node arrives once, each sender's nodes in the order
// it pushed them.
TEST(NodeStack, ConcurrentPushersLoseNothingAndKeepTheirOrder) {
  constexpr std::size_t senders = 4;
  constexpr std::size_t per_sender = 5'000;
  std::atomic<int> alive{0};
  Stack stack;
  std::vector<std::thread> threads;
  for (std::size_t s = 0; s < senders; ++s) {
    // s is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&, s] {
      for (std::size_t i = 0; i < per_sender; ++i) stack.push(new Node(s, i, &alive));
    });
  }

  std::vector<std::size_t> next_expected(senders, 0);
  std::size_t received = 0;
  bool in_order = true;
  // A lost node would keep received below 20,000 for good; the deadline turns that hang into a
  // failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (received < senders * per_sender && std::chrono::steady_clock::now() < deadline) {
    // The list is null whenever the pushers have nothing ready, so delete_list gets null as well.
    Node* taken = stack.take_all();
    for (const Node* node = taken; node != nullptr; node = node->next) {
      // Only the order within one sender is fixed, also across batches; nodes of different senders
      // may mix freely.
      in_order = in_order && node->sequence == next_expected[node->sender];
      next_expected[node->sender] = node->sequence + 1;
      ++received;
    }
    Stack::delete_list(taken);
  }
  // The threads use stack and alive by reference, so they must end before either is destroyed.
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(received, senders * per_sender);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(alive.load(), 0);
}

}  // namespace
