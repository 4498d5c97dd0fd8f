/*
 * Covers the table of best times, keyed by slot and car. Times enter through update, through
 * restore for a stored key and value, or through merge_legacy for whole lines of text, and on all
 * three ways the smaller time for a key is kept. The remaining tests check what the queries and
 * iteration make of the stored entries.
 */
#include "rallox_profile/records.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace rallox_profile {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(RecordsUpdate, RefusesTimesThatAreNotFiniteAndPositive) {
  for (float bad : {0.0f, -0.0f, -1.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    Records records;
    EXPECT_FALSE(records.update(3, 1, bad)) << bad;
    EXPECT_TRUE(records.empty()) << bad;
  }
  Records records;
  // The smallest positive float is accepted, so the limit is zero itself and not some minimum
  // plausible time.
  EXPECT_TRUE(records.update(3, 1, std::numeric_limits<float>::denorm_min()));
}

TEST(RecordsUpdate, ReplacesOnlyWithAStrictlySmallerTime) {
  Records records;
  EXPECT_TRUE(records.update(3, 1, 41.25f));
  // An equal time returns false, so repeating a record does not count as setting a new one.
  EXPECT_FALSE(records.update(3, 1, 41.25f));
  EXPECT_FALSE(records.update(3, 1, 50.0f));
  EXPECT_FALSE(records.update(3, 1, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(records.best(3, 1), 41.25f);
  EXPECT_TRUE(records.update(3, 1, 40.0f));
  EXPECT_EQ(records.best(3, 1), 40.0f);
  EXPECT_EQ(records.best(3, 2), std::nullopt);
}

TEST(RecordsQueries, BestForTrackLooksAtExactlyOneSlot) {
  Records records;
  records.update(3, 0, 45.0f);
  records.update(3, 2, 42.0f);
  records.update(2, 0, 10.0f);
  records.update(4, 0, 11.0f);
  records.update(15, 1, 30.0f);
  EXPECT_EQ(records.best_for_track(3), 42.0f);
  EXPECT_EQ(records.best_for_track(15), 30.0f);
  EXPECT_EQ(records.best_for_track(5), std::nullopt);
  // Slot 27 is 15 + 12, yet the time in slot 15 is not found: this query does no folding. Likewise
  // track 3 gives 42 and not the 30 stored in slot 15.
  EXPECT_EQ(records.best_for_track(27), std::nullopt);
}

TEST(RecordsQueries, TracksWithRecordFoldsTheReverseSlots) {
  Records records;
  records.update(15, 0, 30.0f);
  records.update(3, 1, 31.0f);
  records.update(7, 0, 32.0f);
  records.update(19, 5, 33.0f);
  // Slots from 12 up fold back by 12: 15 joins 3 and 19 becomes 7. The result is ascending and
  // lists a track once, even when both of its slots hold times.
  EXPECT_EQ(records.tracks_with_record(), (std::vector<std::uint64_t>{3, 7}));
  EXPECT_TRUE(Records{}.tracks_with_record().empty());
}

TEST(RecordsQueries, IterationIsInSlotThenCarOrder) {
  Records records;
  records.update(10, 0, 1.0f);
  records.update(2, 5, 2.0f);
  records.update(2, 1, 3.0f);
  records.update(12, 0, 4.0f);
  std::vector<RecordKey> keys;
  for (const auto& [key, seconds] : records) keys.push_back(key);
  // Slots compare as numbers, so 2 comes before 10; compared as text they would be the other way
  // round.
  EXPECT_EQ(keys, (std::vector<RecordKey>{{2, 1}, {2, 5}, {10, 0}, {12, 0}}));
}

TEST(RecordsRestore, ReadsSlotPointCar) {
  struct Case {
    const char* key;
    const char* value;
    std::optional<RecordKey> stored;
  };
  // The key must be two unsigned numbers around one point, with a plus sign allowed.
  // 18446744073709551615 is the largest 64-bit value, and one more is refused rather than wrapped
  // to 0. The value 1e39 exceeds the range of float, and "40.5s" shows that the whole text must be
  // a number.
  const Case cases[] = {
      {"3.1", "40.5", RecordKey{3, 1}},
      {"+3.+1", "40.5", RecordKey{3, 1}},
      {"18446744073709551615.0", "40.5", RecordKey{18446744073709551615ull, 0}},
      {"18446744073709551616.0", "40.5", std::nullopt},
      {"3", "40.5", std::nullopt},
      {"-3.1", "40.5", std::nullopt},
      {"3.1.2", "40.5", std::nullopt},
      {"3.", "40.5", std::nullopt},
      {".1", "40.5", std::nullopt},
      {"3.1", "0", std::nullopt},
      {"3.1", "-40", std::nullopt},
      {"3.1", "1e39", std::nullopt},
      {"3.1", "inf", std::nullopt},
      {"3.1", "nan", std::nullopt},
      {"3.1", "40.5s", std::nullopt},
  };
  for (const Case& c : cases) {
    Records records;
    records.restore(c.key, c.value);
    if (c.stored) {
      EXPECT_EQ(records.best(c.stored->slot, c.stored->car), 40.5f) << c.key;
      EXPECT_EQ(records.size(), 1u);
    } else {
      EXPECT_TRUE(records.empty()) << c.key << " = " << c.value;
    }
  }
}

TEST(RecordsRestore, TwoLinesOfOneKeyKeepTheSmallerTime) {
  Records records;
  records.restore("3.1", "40.5");
  // The later, slower line does not overwrite the first, so the order of duplicate lines does not
  // affect the result.
  records.restore("3.1", "42");
  EXPECT_EQ(records.best(3, 1), 40.5f);
  records.restore("3.1", "39.75");
  EXPECT_EQ(records.best(3, 1), 39.75f);
}

TEST(RecordsLegacy, MergesSlotCarSecondsLines) {
  Records records;
  // Lines with a missing field, a bad number or a negative time are dropped without affecting
  // their neighbours, and the last line counts without a newline. The literal is split after \x80
  // because a hex escape would otherwise swallow the digits that follow it.
  records.merge_legacy(
      "4 0 55.5 extra fields\r\n"
      "4 0\n"
      "# 1 1 1\n"
      "\t 5   2\t60.25  \n"
      "6 1 x\n"
      "\n"
      "7\xe3\x80\x80"
      "3\xe3\x80\x80"
      "70\n"  // ideographic spaces separate too
      "8 \xff 80\n"
      "9 0 -5\n"
      "10 1 100");
  std::vector<std::pair<RecordKey, float>> entries(records.begin(), records.end());
  EXPECT_EQ(entries, (std::vector<std::pair<RecordKey, float>>{
                         {{4, 0}, 55.5f}, {{5, 2}, 60.25f}, {{7, 3}, 70.0f}, {{10, 1}, 100.0f}}));
}

TEST(RecordsLegacy, KeepsTheBetterOfExistingAndLegacyTimes) {
  Records records;
  records.update(1, 1, 30.0f);
  records.update(2, 2, 30.0f);
  // 25 beats the stored 30 and replaces it, while 35 does not.
  records.merge_legacy("1 1 25\n2 2 35\n");
  EXPECT_EQ(records.best(1, 1), 25.0f);
  EXPECT_EQ(records.best(2, 2), 30.0f);
  Records empty;
  empty.merge_legacy("");
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace rallox_profile
