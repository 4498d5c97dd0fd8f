/*
 * Checks how a bounded queue of one-byte messages gives up droppable entries when it is full, and
 * how it treats the message being written. push_all fills the queue from a string and drain reads
 * it back, so each expectation is a plain string in sending order. A test that calls start_writing
 * itself must call finish_writing before it drains.
 */
#include "online/outgoing_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rallox::online {
namespace {

// Messages are one byte, their name; upper case must arrive, lower case is droppable.
void push_all(OutgoingQueue& queue, std::string_view names) {
  for (char name : names) {
    const Delivery delivery = (name >= 'a' && name <= 'z') ? Delivery::Droppable : Delivery::Always;
    ASSERT_TRUE(queue.push({static_cast<std::uint8_t>(name)}, delivery)) << name;
  }
}

// Each round pairs start_writing with finish_writing; the second removes the front message, which
// is what ends the loop.
std::string drain(OutgoingQueue& queue) {
  std::string names;
  while (!queue.empty()) {
    names.push_back(static_cast<char>(queue.start_writing().at(0)));
    queue.finish_writing();
  }
  return names;
}

TEST(OutgoingQueue, AtTheBoundTheOldestDroppableWaitingMessageMakesRoom) {
  struct Case {
    const char* queued;
    bool front_being_written;
    char pushed;
    bool accepted;
    const char* then;
  };
  const Case cases[] = {
      {"AbcD", false, 'e', true, "AcDe"},
      {"AbcD", false, 'E', true, "AcDE"},  // a message that must arrive pushes out an input too
      {"bAcD", false, 'e', true, "AcDe"},
      {"bAcD", true, 'e', true, "bADe"},  // the input being written stays: it is partly sent
      {"ABCD", false, 'e', false, "ABCD"},
      {"aBCD", true, 'E', false, "aBCD"},
      {"AbC", false, 'D', true, "AbCD"},  // below the bound nothing is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queued) + " + " + c.pushed);
    OutgoingQueue queue(4);
    push_all(queue, c.queued);
    std::string written;
    if (c.front_being_written) {
      written.push_back(static_cast<char>(queue.start_writing().at(0)));
    }
    const Delivery delivery = (c.pushed >= 'a' && c.pushed <= 'z') ? Delivery::Droppable : Delivery::Always;
    EXPECT_EQ(queue.push({static_cast<std::uint8_t>(c.pushed)}, delivery), c.accepted);
    EXPECT_LE(queue.size(), 4u);
    if (c.front_being_written) {
      queue.finish_writing();
    }
    // For "bAcD" plus e with the front being written, written holds b and drain gives ADe,
    // together bADe.
    EXPECT_EQ(written + drain(queue), c.then);
  }
}

TEST(OutgoingQueue, DroppingTheWaitingMessagesKeepsTheOneBeingWritten) {
  OutgoingQueue queue(4);
  push_all(queue, "AbC");
  EXPECT_EQ(queue.start_writing(), std::vector<std::uint8_t>{'A'});
  queue.drop_waiting();
  EXPECT_EQ(queue.size(), 1u);
  queue.finish_writing();
  EXPECT_TRUE(queue.empty());

  // No write is under way this time, so nothing is kept, not even the Y that would otherwise have
  // to arrive.
  push_all(queue, "xY");
  queue.drop_waiting();
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace rallox::online
