/*
 * Checks a container that hands out keys made of a slot index and a version. Removing a value
 * frees its slot for reuse, and the next value there gets a higher version, so old keys find
 * nothing instead of the new value. Freed slots are taken again before new ones are added.
 */
#include "basis/slot_map.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using basis::SlotKey;
using basis::SlotMap;

TEST(SlotMap, StaleKeysNeverReachALaterValueInTheSameSlot) {
  SlotMap<std::string> map;
  const SlotKey a = map.insert("a");
  const SlotKey b = map.insert("b");
  // The first part of the key is the slot index, the second the version, which starts at 0 for a
  // fresh slot.
  EXPECT_EQ(a, (SlotKey{0, 0}));
  EXPECT_EQ(b, (SlotKey{1, 0}));

  EXPECT_EQ(map.remove(a), "a");
  EXPECT_EQ(map.get(a), nullptr);
  EXPECT_EQ(map.remove(a), std::nullopt);  // a second remove does nothing

  const SlotKey c = map.insert("c");
  EXPECT_EQ(c, (SlotKey{0, 1}));  // the slot is reused with a new version
  EXPECT_EQ(map.get(a), nullptr);
  EXPECT_FALSE(map.contains(a));
  ASSERT_NE(map.get(c), nullptr);
  EXPECT_EQ(*map.get(c), "c");
  EXPECT_EQ(*map.get(b), "b");
  // An index past the last slot gives null like a stale key does.
  EXPECT_EQ(map.get(SlotKey{7, 0}), nullptr);
  EXPECT_EQ(map.get(SlotKey{1, 1}), nullptr);  // a version the slot has not reached yet
  EXPECT_EQ(map.size(), 2u);

  EXPECT_EQ(map.remove(c), "c");
  // The third value in slot 0, so the version is 2 after two removals.
  EXPECT_EQ(map.insert("d"), (SlotKey{0, 2}));
}

TEST(SlotMap, RemovedSlotsAreReusedMostRecentFirst) {
  SlotMap<int> map;
  std::vector<SlotKey> keys;
  for (int i = 0; i < 4; ++i) {
    keys.push_back(map.insert(i));
  }
  map.remove(keys[1]);
  map.remove(keys[3]);
  // Slot 3 was freed last and comes back first, then slot 1. With no free slot left, the next
  // value gets the new slot 4.
  EXPECT_EQ(map.insert(10).index, 3u);
  EXPECT_EQ(map.insert(11).index, 1u);
  EXPECT_EQ(map.insert(12).index, 4u);
}

TEST(SlotMap, ClearRemovesInSlotOrderAndKillsEveryKey) {
  // unique_ptr cannot be copied, so this also shows that values are moved in.
  SlotMap<std::unique_ptr<int>> map;
  const SlotKey a = map.insert(std::make_unique<int>(1));
  const SlotKey b = map.insert(std::make_unique<int>(2));
  const SlotKey c = map.insert(std::make_unique<int>(3));
  map.remove(b);

  std::vector<std::pair<SlotKey, int>> seen;
  map.for_each([&](SlotKey key, std::unique_ptr<int>& value) { seen.emplace_back(key, *value); });
  // The freed slot of b is skipped, and the keys passed along are the ones insert returned.
  EXPECT_EQ(seen, (std::vector<std::pair<SlotKey, int>>{{a, 1}, {c, 3}}));

  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(a));
  EXPECT_FALSE(map.contains(c));
  const SlotKey d = map.insert(std::make_unique<int>(4));
  // Which slot d gets is left open; if it is an old one, the version must differ.
  EXPECT_NE(d, a);
  EXPECT_NE(d, c);
  EXPECT_EQ(**map.get(d), 4);
}

}  // namespace
