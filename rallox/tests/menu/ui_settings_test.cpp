// The menu's value functions: wrapping and lock-skipping steps, the lap choice, sliders on their
// grid, the online text fields, the leaderboard filter and notices, and the information pages'
// time text and static rows.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/leaderboard.hpp"
#include "menu/pages.hpp"
#include "menu/settings.hpp"
#include "menu/text_field.hpp"

namespace rallox::game::ui {
namespace {

using rallox_protocol::LeaderboardKey;
using rallox_protocol::TimeKind;
using settings::SliderRange;

TEST(Settings, CycleWrapsBothWays) {
  struct Case {
    std::size_t index;
    std::size_t count;
    int delta;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {0, 5, -1, 4},
      {4, 5, 1, 0},
      {2, 5, 0, 2},
      {2, 5, 13, 0},
      {2, 5, -13, 4},
      {3, 0, 1, 0},
      {0, 1, -1, 0},
      {9, 5, 1, 0},  // an index past the end is taken modulo count
      {0, 3, std::numeric_limits<int>::min(), 1},
      {0, 3, std::numeric_limits<int>::max(), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::cycle(c.index, c.count, c.delta), c.expected) << c.index << " " << c.count << " " << c.delta;
  }
}

TEST(Settings, NextOpenSkipsLockedPositions) {
  const std::vector<bool> some = {true, false, false, true, true, false};
  const std::vector<bool> none(6, false);
  const std::vector<bool> short_list = {true, false, true, true};  // positions 4 and 5 are locked
  struct Case {
    const std::vector<bool>* open;
    std::size_t index;
    std::size_t count;
    int delta;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {&some, 0, 6, 1, 3},       {&some, 0, 6, 2, 4},        {&some, 0, 6, -1, 4}, {&some, 4, 6, 1, 0},
      {&some, 3, 6, -2, 4},      {&some, 1, 6, 0, 1},   // no move: even a locked position stays
      {&none, 2, 6, 1, 2},       {&none, 2, 6, -3, 2},  // nothing open: stays put
      {&short_list, 3, 6, 1, 0}, {&short_list, 0, 6, -1, 3}, {&some, 2, 0, 1, 2},  // no positions
      {&some, 0, 6, 3, 0},  // three moves round the three open positions
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::next_open(c.index, c.count, c.delta, *c.open), c.expected)
        << "from " << c.index << " by " << c.delta;
  }
}

TEST(Settings, LapsStepThroughTheDefaultAndTenCounts) {
  using Laps = std::optional<std::uint32_t>;
  struct Case {
    Laps laps;
    int delta;
    Laps expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 1, 1},
      {10, 1, std::nullopt},
      {std::nullopt, -1, 10},
      {1, -1, std::nullopt},
      {4, 1, 5},
      {4, -1, 3},
      {0, 1, 2},  // a stored 0 counts as 1
      {15, -1, 9},
      {15, 1, std::nullopt},  // more than 10 counts as 10
      {3, 11, 3},
      {3, -22, 3},
      {std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::laps_choice(c.laps, c.delta), c.expected)
        << (c.laps ? std::to_string(*c.laps) : "default") << " by " << c.delta;
  }
}

TEST(Settings, SlidersSnapToTheirGridWithinTheRange) {
  struct Case {
    float value;
    SliderRange range;
    float step;
    int delta;
    float expected;
  };
  const std::vector<Case> cases = {
      {1.0f, settings::unit_range, 0.1f, 1, 1.0f},  {0.0f, settings::unit_range, 0.1f, -1, 0.0f},
      {0.33f, settings::unit_range, 0.1f, 1, 0.4f}, {0.33f, settings::unit_range, 0.1f, -1, 0.2f},
      {0.7f, settings::unit_range, 0.1f, 0, 0.7f},  {0.26f, settings::unit_range, 0.1f, 0, 0.3f},
      {3.0f, settings::bots_range, 1.0f, 1, 4.0f},  {7.0f, settings::bots_range, 1.0f, 1, 7.0f},
      {0.0f, settings::bots_range, 1.0f, -1, 0.0f}, {NAN, settings::unit_range, 0.1f, 1, 0.0f},
      {0.5f, {0.0f, 1.0f}, 0.0f, 1, 0.0f},  // a zero step snaps to min, never to NaN
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(settings::step_slider(c.value, c.range, c.step, c.delta), c.expected, 1e-6f)
        << c.value << " by " << c.delta;
  }

  // Ten steps up from 0 visit every tenth exactly as k·0.1 and stop at 1; ten down come back.
  float volume = 0.0f;
  for (int k = 1; k <= 12; ++k) {
    volume = settings::step_slider(volume, settings::unit_range, 0.1f, 1);
    EXPECT_EQ(volume, std::fmin(static_cast<float>(k) * 0.1f, 1.0f)) << k;
  }
  for (int k = 9; k >= -1; --k) {
    volume = settings::step_slider(volume, settings::unit_range, 0.1f, -1);
    EXPECT_EQ(volume, static_cast<float>(std::max(k, 0)) * 0.1f) << k;
  }
}

TEST(Settings, SliderPositionsAndFractions) {
  struct ValueCase {
    float fraction;
    SliderRange range;
    float step;
    float expected;
  };
  const std::vector<ValueCase> values = {
      {0.5f, settings::bots_range, 1.0f, 4.0f},  // 3.5 rounds away from zero
      {-0.2f, settings::bots_range, 1.0f, 0.0f}, {1.3f, settings::bots_range, 1.0f, 7.0f},
      {0.64f, settings::unit_range, 0.1f, 0.6f}, {0.66f, settings::unit_range, 0.1f, 0.7f},
      {NAN, settings::unit_range, 0.1f, 0.0f},
  };
  for (const ValueCase& c : values) {
    EXPECT_NEAR(settings::slider_value(c.fraction, c.range, c.step), c.expected, 1e-6f) << c.fraction;
  }

  struct FractionCase {
    float value;
    SliderRange range;
    float expected;
  };
  const std::vector<FractionCase> fractions = {
      {3.5f, settings::bots_range, 0.5f}, {-1.0f, settings::bots_range, 0.0f}, {9.0f, settings::bots_range, 1.0f},
      {2.0f, {2.0f, 2.0f}, 0.0f},         {1.0f, {2.0f, 2.0f}, 0.0f},          {3.0f, {2.0f, 2.0f}, 1.0f},
      {NAN, settings::unit_range, 0.0f},
  };
  for (const FractionCase& c : fractions) {
    EXPECT_EQ(settings::slider_fraction(c.value, c.range), c.expected) << c.value;
  }
}

TEST(TextField, LimitsCountCharactersNotBytes) {
  struct Case {
    std::string initial;
    std::size_t limit;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"rallox.example:9000", 6, "rallox"},
      {"日本語のへや", 3, "日本語"},                   // 3 characters, 9 bytes
      {"a\u00e9\U0001F697b", 3, "a\u00e9\U0001F697"},  // 1, 2 and 4 bytes
      {"ab", 5, "ab"},
      {"tab\there", 20, "tab\there"},   // an initial text is not filtered
      {"x\xff\xfeyz", 3, "x\xff\xfe"},  // each stray byte counts as one character
  };
  for (const Case& c : cases) {
    const text_field::TextField field(c.initial, c.limit);
    EXPECT_EQ(field.text(), c.kept) << c.initial;
  }

  text_field::TextField nickname("", 32);
  EXPECT_TRUE(nickname.insert(std::string(40, 'n')));
  EXPECT_EQ(nickname.text(), std::string(32, 'n'));
  text_field::TextField room("", 4);
  EXPECT_TRUE(room.insert("ルーム名前"));
  EXPECT_EQ(room.text(), "ルーム名");
  EXPECT_EQ(room.char_count(), 4u);
}

TEST(TextField, InsertSkipsControlsAndStopsWhenFull) {
  text_field::TextField field("x", 3);
  EXPECT_TRUE(field.insert("ab\ncd"));  // the line feed is skipped, c finds the field full
  EXPECT_EQ(field.text(), "xab");
  EXPECT_FALSE(field.insert("e"));
  EXPECT_EQ(field.text(), "xab");

  text_field::TextField empty("", 10);
  EXPECT_FALSE(empty.insert("\t"));
  EXPECT_FALSE(empty.insert("\x7f\u0085\u009f"));  // DEL and C1 controls
  EXPECT_FALSE(empty.insert(""));
  EXPECT_EQ(empty.text(), "");
  EXPECT_TRUE(empty.insert("\u00a0\u3000"));  // white space is text
  EXPECT_EQ(empty.char_count(), 2u);
}

TEST(TextField, BackspaceRemovesWholeCharacters) {
  text_field::TextField field("a\u00e9\U0001F697", 10);
  EXPECT_TRUE(field.backspace());
  EXPECT_EQ(field.text(), "a\u00e9");
  EXPECT_TRUE(field.backspace());
  EXPECT_EQ(field.text(), "a");
  EXPECT_TRUE(field.backspace());
  EXPECT_EQ(field.text(), "");
  EXPECT_FALSE(field.backspace());
  EXPECT_EQ(field.char_count(), 0u);

  // A field that was full takes a character again after a backspace.
  text_field::TextField full("日本", 2);
  EXPECT_FALSE(full.insert("語"));
  EXPECT_TRUE(full.backspace());
  EXPECT_TRUE(full.insert("語"));
  EXPECT_EQ(full.text(), "日語");

  // A stray byte goes as the one character it counted as.
  text_field::TextField stray("ab\xe6\x97", 10);
  EXPECT_TRUE(stray.backspace());
  EXPECT_EQ(stray.text(), "ab");
}

TEST(TextField, TrimmedOrFallsBackWhenOnlyWhiteSpaceIsLeft) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  ", "default"},     {" a b ", "a b"},       {"", "default"}, {"\u3000room\u00a0", "room"},
      {"\t\r\n", "default"}, {"\u2028x\u205f", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_field::TextField(c.text, 128).trimmed_or("default"), c.expected) << c.text;
  }
}

TEST(Leaderboard, StepBoardChangesOnlyItsPart) {
  const LeaderboardKey start{11, 5, false, TimeKind::BestLap};
  struct Case {
    LeaderboardKey filter;
    leaderboard::BoardField field;
    int delta;
    LeaderboardKey expected;
  };
  using leaderboard::BoardField;
  const std::vector<Case> cases = {
      {start, BoardField::Course, 1, {0, 5, false, TimeKind::BestLap}},
      {{0, 5, false, TimeKind::BestLap}, BoardField::Course, -1, start},
      {start, BoardField::Course, -13, {10, 5, false, TimeKind::BestLap}},
      {start, BoardField::Car, 1, {11, 0, false, TimeKind::BestLap}},
      {{11, 0, false, TimeKind::BestLap}, BoardField::Car, -1, start},
      {start, BoardField::Direction, 1, {11, 5, true, TimeKind::BestLap}},
      {{11, 5, true, TimeKind::BestLap}, BoardField::Direction, -5, start},
      {start, BoardField::TimeKind, -1, {11, 5, false, TimeKind::RaceTime}},
      {{11, 5, false, TimeKind::RaceTime}, BoardField::TimeKind, 3, start},
      // Out-of-range parts step back into range.
      {{200, 9, false, TimeKind::RaceTime}, BoardField::Course, 1, {9, 9, false, TimeKind::RaceTime}},
      {{0, 9, false, TimeKind::RaceTime}, BoardField::Car, 1, {0, 4, false, TimeKind::RaceTime}},
      {{0, 0, false, static_cast<TimeKind>(2)}, BoardField::TimeKind, 1, {0, 0, false, TimeKind::BestLap}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(leaderboard::step_board(cases[i].filter, cases[i].field, cases[i].delta), cases[i].expected) << i;
  }
}

TEST(Pages, BestOrDash) {
  struct Case {
    std::optional<float> seconds;
    std::string text;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "\u2014"}, {83.456f, "1:23.456"}, {59.9996f, "0:59.999"}, {0.0f, "0:00.000"},
      {600.5f, "10:00.500"},    {-5.0f, "0:00.000"},   {NAN, "0:00.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages::best_or_dash(c.seconds), c.text) << (c.seconds ? *c.seconds : -1.0f);
  }
}

TEST(Pages, StaticRowsCarryTheirStyle) {
  EXPECT_EQ(pages::line("Races", "12"), (Row{"Races", "12", RowStyle::Line{}}));
  EXPECT_EQ(pages::text("Thanks for playing"), (Row{"Thanks for playing", "", RowStyle::Text{}}));
  EXPECT_EQ(pages::header("Cars"), (Row{"Cars", "", RowStyle::Header{}}));
  EXPECT_EQ(pages::header("Cars").style.tag(), 6u);
  EXPECT_EQ(leaderboard::static_row("Track", "Normal", RowStyle::Choice{}),
            (Row{"Track", "Normal", RowStyle::Choice{}}));
  EXPECT_TRUE(pages::text("x").style.is_caption());
  EXPECT_FALSE(pages::line("x", "y").style.is_caption());
}

}  // namespace
}  // namespace rallox::game::ui
