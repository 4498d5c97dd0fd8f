/*
 * Checks a cache of limited size that gives up its least recently used entry. Both get and put
 * move an entry to the front, while peek and for_each leave the order alone. A put that needs room
 * hands the displaced entry back to the caller, so most tests compare that result and then the
 * remaining key order.
 */
#include "basis/lru_cache.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Cache = basis::LruCache<int, std::string>;

// Relies on for_each visiting the most recent entry first, so the last key in the result is the
// next to be evicted.
std::vector<int> keys_most_recent_first(const Cache& cache) {
  std::vector<int> keys;
  cache.for_each([&](int key, const std::string&) { keys.push_back(key); });
  return keys;
}

TEST(LruCache, EvictsTheLeastRecentlyUsedEntry) {
  Cache cache(3);
  EXPECT_EQ(cache.put(1, "one"), std::nullopt);
  cache.put(2, "two");
  cache.put(3, "three");
  ASSERT_NE(cache.get(1), nullptr);  // 1 becomes the most recent; 2 is now the oldest
  const auto evicted = cache.put(4, "four");
  ASSERT_TRUE(evicted.has_value());
  EXPECT_EQ(evicted->first, 2);
  EXPECT_EQ(evicted->second, "two");
  EXPECT_FALSE(cache.contains(2));
  // The order was 3, 2, 1; get(1) made it 1, 3, 2, and adding 4 pushed out 2.
  EXPECT_EQ(keys_most_recent_first(cache), (std::vector<int>{4, 1, 3}));
  EXPECT_EQ(cache.size(), 3u);
}

TEST(LruCache, PeekDoesNotRefreshButReplacingDoes) {
  Cache cache(2);
  cache.put(1, "one");
  cache.put(2, "two");
  ASSERT_NE(cache.peek(1), nullptr);
  EXPECT_EQ(*cache.peek(1), "one");
  cache.put(3, "three");  // 1 was only peeked at, so it goes
  EXPECT_FALSE(cache.contains(1));

  EXPECT_EQ(cache.put(2, "TWO"), std::nullopt);  // replacing needs no room and refreshes
  cache.put(4, "four");
  // Replacing 2 turned the order 3, 2 into 2, 3, so 4 pushed out 3.
  EXPECT_EQ(keys_most_recent_first(cache), (std::vector<int>{4, 2}));
  EXPECT_EQ(*cache.get(2), "TWO");
}

TEST(LruCache, ResizeDropsTheOldestAndRemoveFreesRoom) {
  Cache cache(4);
  for (int i = 1; i <= 4; ++i) {
    cache.put(i, std::to_string(i));
  }
  cache.get(1);
  // The order here is 1, 4, 3, 2, so shrinking to two keeps 1 and 4.
  cache.resize(2);
  EXPECT_EQ(keys_most_recent_first(cache), (std::vector<int>{1, 4}));
  EXPECT_EQ(cache.remove(4), "4");
  EXPECT_EQ(cache.remove(4), std::nullopt);
  // The removal left one of the two places free, so nothing is evicted.
  EXPECT_EQ(cache.put(5, "5"), std::nullopt);
  EXPECT_EQ(keys_most_recent_first(cache), (std::vector<int>{5, 1}));
  cache.clear();
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(cache.get(1), nullptr);
}

TEST(LruCache, ZeroCapacityStoresNothing) {
  Cache cache(0);
  // With no room at all, put returns the very entry it was given.
  const auto evicted = cache.put(1, "one");
  ASSERT_TRUE(evicted.has_value());
  EXPECT_EQ(evicted->first, 1);
  EXPECT_TRUE(cache.empty());
}

}  // namespace
