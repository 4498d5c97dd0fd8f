/*
 * Checks the options a player sets for a race and for online play, and their way to and from text.
 * Entries gives key and text pairs for the race options, and restore takes one such pair and
 * leaves the value alone when the key or the text is not known. Normalize brings fields that were
 * set directly back into range. The enumeration helpers cover stepping through values and the key
 * texts, and clean prepares free text such as the nickname.
 */
#include "rallox_profile/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rallox_profile {
namespace {

// Text is first read as an unsigned 32-bit number and then clamped, laps to 1 to 10 and bots to at
// most 7. So 4294967295 still fits and gives 10 laps, while 4294967296 doesn't fit and leaves the
// 5 in place. A plus sign is accepted before digits but not alone, and the exact word "default"
// clears the laps.
TEST(RaceOptionsRestore, LapsAndBots) {
  struct Case {
    const char* key;
    const char* text;
    std::uint32_t bots;
    std::optional<std::uint32_t> laps;
  };
  // Every case starts from bots 3 and laps 5 so that "unchanged" is visible.
  const Case cases[] = {
      {"laps", "0", 3, 1},
      {"laps", "11", 3, 10},
      {"laps", "+4", 3, 4},
      {"laps", "-3", 3, 5},
      {"laps", "4.5", 3, 5},
      {"laps", "", 3, 5},
      {"laps", "default", 3, std::nullopt},
      {"laps", "Default", 3, 5},
      {"laps", "4294967295", 3, 10},
      {"laps", "4294967296", 3, 5},
      {"bots", "99", 7, 5},
      {"bots", "0", 0, 5},
      {"bots", "4294967295", 7, 5},
      {"bots", "4294967296", 3, 5},
      {"bots", " 2", 3, 5},
      {"bots", "+", 3, 5},
      {"Bots", "1", 3, 5},
      {"players", "1", 3, 5},
  };
  for (const Case& c : cases) {
    RaceOptions options;
    options.bots = 3;
    options.laps = 5;
    options.restore(c.key, c.text);
    EXPECT_EQ(options.bots, c.bots) << c.key << "=" << c.text;
    EXPECT_EQ(options.laps, c.laps) << c.key << "=" << c.text;
  }
}

TEST(RaceOptionsRestore, EnumerationsAndSwitchesTakeExactKeysOnly) {
  RaceOptions options;
  options.restore("mode", "Derby");
  EXPECT_EQ(options.mode, ModeKind::SingleRace);
  options.restore("mode", "derby");
  EXPECT_EQ(options.mode, ModeKind::Derby);
  options.restore("mode", "time_trial");
  EXPECT_EQ(options.mode, ModeKind::TimeTrial);
  options.restore("difficulty", "hard");
  options.restore("weather", "rain");
  options.restore("damage", "permanent");
  options.restore("direction", "reverse");
  options.restore("ghost", "true");
  options.restore("weapons", "yes");
  EXPECT_EQ(options.difficulty, Difficulty::Hard);
  EXPECT_EQ(options.weather, Weather::Rain);
  EXPECT_EQ(options.damage, Damage::Permanent);
  EXPECT_EQ(options.direction, Direction::Reverse);
  EXPECT_TRUE(options.ghost);
  // "yes" is not a switch text, so weapons keeps its default of false.
  EXPECT_FALSE(options.weapons);
  // Restore does not trim: the blank at the end makes this an unknown weather, and rain stays.
  options.restore("weather", "night ");
  EXPECT_EQ(options.weather, Weather::Rain);
}

TEST(RaceOptionsEntries, WriterTextsReadBack) {
  // Each field except weapons is moved off its default, so a value lost on the way shows in the
  // comparison. A missing weapons entry shows in the key string instead, which also pins the
  // order.
  RaceOptions options;
  options.bots = 5;
  options.difficulty = Difficulty::Easy;
  options.laps = 7;
  options.weather = Weather::Night;
  options.damage = Damage::Off;
  options.ghost = true;
  options.direction = Direction::Reverse;
  options.mode = ModeKind::Cup;
  RaceOptions copy;
  std::string keys;
  for (const auto& [key, text] : options.entries()) {
    copy.restore(key, text);
    keys += std::string{key} + "=" + text + ";";
  }
  EXPECT_EQ(copy, options);
  EXPECT_EQ(keys,
            "bots=5;difficulty=easy;laps=7;weather=night;damage=off;ghost=true;weapons=false;"
            "direction=reverse;mode=cup;");
}

TEST(RaceOptionsNormalize, ClampsBotsAndLaps) {
  RaceOptions options;
  options.bots = 8;
  options.laps = 0;
  options.normalize();
  EXPECT_EQ(options.bots, 7u);
  EXPECT_EQ(options.laps, 1u);
  options.laps = 12;
  options.normalize();
  EXPECT_EQ(options.laps, 10u);
  // No lap count means the default for the race; clamping must not turn it into a number.
  options.laps.reset();
  options.normalize();
  EXPECT_EQ(options.laps, std::nullopt);
}

// Stepping past the last value returns to the first. The order is that of the enumeration, not of
// the option's strength: damage goes from off to respawn.
TEST(OptionEnumerations, NextWrapsAndKeysReadBack) {
  EXPECT_EQ(next(ModeKind::TimeTrial), ModeKind::SingleRace);
  EXPECT_EQ(next(ModeKind::Cup), ModeKind::Derby);
  EXPECT_EQ(next(Difficulty::Hard), Difficulty::Easy);
  EXPECT_EQ(next(Weather::Rain), Weather::Day);
  EXPECT_EQ(next(Damage::Off), Damage::Respawn);
  EXPECT_EQ(next(Direction::Reverse), Direction::Forward);
  EXPECT_EQ(next(Direction::Forward), Direction::Reverse);
  EXPECT_EQ(index(ModeKind::TimeTrial), 3);

  for (ModeKind m : {ModeKind::SingleRace, ModeKind::Cup, ModeKind::Derby, ModeKind::TimeTrial}) {
    EXPECT_EQ(from_key<ModeKind>(key(m)), m);
  }
  for (Damage d : {Damage::Off, Damage::Respawn, Damage::Permanent}) {
    EXPECT_EQ(from_key<Damage>(key(d)), d);
  }
  EXPECT_EQ(from_key<Weather>("Day"), std::nullopt);
  EXPECT_EQ(from_key<Difficulty>(""), std::nullopt);
}

// The order of the steps matters. Controls go first and don't count against the limit, then the
// text is cut, then blanks are trimmed. "   abcdef" with limit 5 is cut to three blanks and "ab",
// which leaves "ab"; trimming first would have given "abcde".
TEST(Clean, DropsControlsCutsByCharactersThenTrims) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(40, 'a'), 32, std::string(32, 'a')},
      {"\tab c  ", 32, "ab c"},
      {std::string("\x01 \x7f \x1f") + "\xc2\x85" + "\xc2\x9f", 32, ""},
      {"   abcdef", 5, "ab"},  // leading blanks count against the limit
      {"a\x02"
       "b\x1b"
       "c",
       32, "abc"},
      {"日本語日本語", 4, "日本語日"},  // characters, not bytes
      {"x\xff"
       "y",
       32, "x\xef\xbf\xbdy"},                        // invalid UTF-8 is repaired
      {"\xe3\x80\x80名前\xe3\x80\x80", 32, "名前"},  // ideographic spaces are white space
      {"abc  ", 4, "abc"},
      {"", 32, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean(c.text, c.limit), c.expected) << testing::PrintToString(c.text);
  }
}

TEST(OnlineOptions, RestoreKeepsTheOldValueWhenNothingIsLeft) {
  OnlineOptions options;
  options.restore("nickname", "  Speedy  ");
  EXPECT_EQ(options.nickname, "Speedy");
  // Nothing is left after cleaning, so the earlier name stays instead of an empty one.
  options.restore("nickname", "\x01\x02 \t");
  EXPECT_EQ(options.nickname, "Speedy");
  // The room is cut at 128 characters, the nickname at 32.
  options.restore("room", std::string(200, 'r'));
  EXPECT_EQ(options.room, std::string(128, 'r'));
  options.restore("server_url", "wss://race.example/ws");
  EXPECT_EQ(options.server_url, "wss://race.example/ws");
  options.restore("Nickname", "Other");
  options.restore("password", "Other");
  EXPECT_EQ(options.nickname, "Speedy");
}

// Unlike restore, normalize has no earlier value to fall back on, so a field that cleans to
// nothing gets its default. The room here is a lone DEL, which is a control character. The
// nickname loses its line end and then its 33rd letter.
TEST(OnlineOptions, NormalizePutsDefaultsBackForEmptyFields) {
  OnlineOptions options;
  options.server_url = "";
  options.room = "\x7f";
  options.nickname = std::string(33, 'n') + "\n";
  options.normalize();
  EXPECT_EQ(options.server_url, OnlineOptions{}.server_url);
  EXPECT_EQ(options.room, "default");
  EXPECT_EQ(options.nickname, std::string(32, 'n'));
}

}  // namespace
}  // namespace rallox_profile
