/*
 * Checks the profile as a whole: the text it is written as, the reading of that text, and the
 * rewards that a race or a cup adds to it. Serialize writes one key=value line per entry, with
 * settings first and then stats, records and achievements; parse starts from a default profile and
 * applies the lines it understands. Round trips over random profiles tie the two together. The
 * later tests feed race outcomes to a profile and compare its stats, records and newly reported
 * unlocks.
 */
#include "rallox_profile/profile.hpp"

#include <gtest/gtest.h>

#include "printers.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

// Pins the names, the order and the number texts of the settings lines. A fresh profile writes no
// stats, record or achievement lines, so an entry that is absent stays absent in the file.
TEST(ProfileSerialize, DefaultProfileIsExactlyTheseLines) {
  EXPECT_EQ(Profile{}.serialize(),
            "# Rallox profile\n"
            "settings.music_volume=1\n"
            "settings.effects_volume=1\n"
            "settings.ambient_volume=1\n"
            "settings.language=auto\n"
            "settings.fullscreen=false\n"
            "settings.screen_shake=1\n"
            "settings.unlock_all=false\n"
            "race.bots=0\n"
            "race.difficulty=medium\n"
            "race.laps=default\n"
            "race.weather=day\n"
            "race.damage=respawn\n"
            "race.ghost=false\n"
            "race.weapons=false\n"
            "race.direction=forward\n"
            "race.mode=single_race\n"
            "online.server_url=ws://127.0.0.1:3030/ws\n"
            "online.room=default\n"
            "online.nickname=Player\n");
}

TEST(ProfileSerialize, ProgressLinesFollowInStatKeyAndIdOrder) {
  Profile profile;
  // Entries are added out of order on purpose. Stats come out in their own fixed order, records by
  // number, so that 3 stands before 12 where a text sort would swap them, and achievements by id.
  profile.stats.record(Stat::Distance, 48211.5);
  profile.stats.record(Stat::Races, 12);
  profile.records.update(12, 0, 50.0f);
  profile.records.update(3, 1, 41.25f);
  profile.records.update(3, 0, 0.1f);
  profile.achievements.unlock("first_win");
  profile.achievements.unlock("cup_champion");
  const std::string text = profile.serialize();
  // The settings are untouched, so the text starts with exactly the default profile's text and the
  // rest is progress.
  const std::string tail = text.substr(Profile{}.serialize().size());
  EXPECT_EQ(tail,
            "stats.races=12\n"
            "stats.distance=48211.5\n"
            "record.3.0=0.1\n"
            "record.3.1=41.25\n"
            "record.12.0=50\n"
            "achievement.cup_champion=unlocked\n"
            "achievement.first_win=unlocked\n");
}

// A profile in the normalised state that the reader produces, with values chosen to stress
// the number texts: random bit patterns of finite positive floats and non-negative doubles.
Profile random_profile(std::mt19937_64& random) {
  Profile profile;
  // Gives a value from 0 to n - 1; n must not be 0.
  auto pick = [&](std::uint64_t n) { return random() % n; };
  for (SettingId id : all_setting_ids) {
    switch (id) {
      case SettingId::Language:
        profile.settings.set(id, SettingValue::Choice{pick(7)});
        break;
      case SettingId::Fullscreen:
      case SettingId::UnlockAll:
        profile.settings.set(id, SettingValue::Toggle{pick(2) == 1});
        break;
      // The remaining settings are levels in tenths from 0 to 1. A new setting that is not a level
      // needs its own case above.
      default:
        profile.settings.set(id, SettingValue::Number{static_cast<float>(pick(11)) / 10.0f});
    }
  }
  RaceOptions& race = profile.settings.race;
  // The ranges here and below match what the reader accepts: 0 to 7 bots, 1 to 10 laps or none.
  // The counts given to pick for the casts equal the number of values in each enumeration, so a
  // value added there is not covered until its count grows.
  race.bots = static_cast<std::uint32_t>(pick(8));
  race.difficulty = static_cast<Difficulty>(pick(3));
  race.laps = pick(3) == 0 ? std::nullopt : std::optional<std::uint32_t>(1 + pick(10));
  race.weather = static_cast<Weather>(pick(3));
  race.damage = static_cast<Damage>(pick(3));
  race.ghost = pick(2) == 1;
  race.weapons = pick(2) == 1;
  race.direction = static_cast<Direction>(pick(2));
  race.mode = static_cast<ModeKind>(pick(4));

  // Chosen to upset a line-based format: the separator, the comment sign, blanks that may land at
  // an end, control characters and letters of two to four bytes.
  const char* pieces[] = {"a", "Z", " ", "=", "#", ".", "é", "名", "🏁", "\t", "\r", "\x7f", "x y"};
  auto text = [&](std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += pieces[pick(std::size(pieces))];
    return s;
  };
  profile.settings.online.server_url = text(pick(150));
  // Up to 149 pieces, so that the limit of 128 characters is crossed in some profiles; the
  // nickname below does the same with its limit of 32.
  profile.settings.online.room = text(pick(150));
  profile.settings.online.nickname = text(pick(40));
  // Cleans the random texts just as the reader would. Without it, control characters or blanks at
  // the ends would be lost in reading and the round trip would fail.
  profile.settings.normalize();

  for (Stat stat : all_stats) {
    // Leaves out about a quarter of the stats, so profiles with missing lines are covered too.
    if (pick(4) == 0) continue;
    double value = 0.0;
    switch (pick(3)) {
      case 0:
        value = static_cast<double>(pick(1000));
        break;
      case 1:
        // The mask clears the sign and the lowest exponent bit. The exponent can then never be all
        // ones, which rules out infinity and NaN and leaves a finite value that is not negative.
        value = std::bit_cast<double>(random() & 0x7fefffffffffffffull);
        break;
      default:
        value = std::numeric_limits<double>::max() / static_cast<double>(1 + pick(9));
        break;
    }
    profile.stats.record(stat, value);
  }
  const std::uint64_t record_count = pick(40);
  for (std::uint64_t i = 0; i < record_count; ++i) {
    // The same idea for a float: without the sign bit and the lowest exponent bit, the pattern is
    // finite and not negative.
    float seconds = std::bit_cast<float>(static_cast<std::uint32_t>(random() & 0x7f7fffffu));
    // About half of the times are ordinary ones, from 20 to 119.999 seconds.
    if (pick(2) == 0) seconds = 20.0f + static_cast<float>(pick(100000)) / 1000.0f;
    // Mostly small slots, which repeat and so exercise keeping the better time; one in five is any
    // 64-bit number.
    const std::uint64_t slot = pick(5) == 0 ? random() : pick(24);
    profile.records.update(slot, pick(6), seconds);
  }
  for (const Achievement& row : Achievement::all()) {
    if (pick(2) == 0) profile.achievements.unlock(row.id);
  }
  return profile;
}

TEST(ProfileRoundTrip, ReadingTheWrittenTextGivesTheSameProfile) {
  // The fixed seed gives the same 300 profiles on each run, so a failure can be repeated.
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 300; ++i) {
    const Profile profile = random_profile(random);
    const std::string text = profile.serialize();
    const Profile read = Profile::parse(text);
    ASSERT_TRUE(read == profile) << "written:\n" << text << "read back:\n" << read.serialize();
    // Writing the read profile again must give the same bytes, so loading and saving without a
    // change leaves the text as it was.
    ASSERT_EQ(read.serialize(), text);
  }
}

TEST(ProfileRoundTrip, KeepsNineStepLevelsAndExtremeNumbers) {
  Profile profile;
  // In float, nine times 0.1f is 0.90000004, the next value above 0.9f. The text below has to
  // carry that many digits to read back as the same level.
  profile.settings.set(SettingId::MusicVolume, SettingValue::Number{0.9f});
  profile.settings.set(SettingId::ScreenShake, SettingValue::Number{0.7f});
  profile.stats.record(Stat::Distance, std::numeric_limits<double>::max());
  // This is 2^53 + 1, which a double can't hold; the literal itself becomes 9007199254740992
  // before it is recorded.
  profile.stats.record(Stat::Races, 9007199254740993.0);
  profile.stats.record(Stat::Crashes, std::numeric_limits<double>::denorm_min());
  profile.records.update(std::numeric_limits<std::uint64_t>::max(), 5, std::numeric_limits<float>::denorm_min());
  profile.records.update(0, 0, std::numeric_limits<float>::max());
  const std::string text = profile.serialize();
  EXPECT_NE(text.find("settings.music_volume=0.90000004\n"), std::string::npos) << text;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The other lines hold words as well as numbers.
    if (!line.starts_with("stats.") && !line.starts_with("record.")) continue;
    const std::string value = line.substr(line.find('=') + 1);
    // No exponent and no sign may appear, even for the smallest and largest values, which are
    // written out with all their zeros.
    EXPECT_EQ(value.find_first_not_of("0123456789."), std::string::npos) << line;
  }
  const Profile read = Profile::parse(text);
  EXPECT_TRUE(read == profile) << read.serialize();
}

// One input text with a check of the resulting profile; the name goes into the failure trace.
struct ReaderCase {
  const char* name;
  std::string text;
  std::function<void(const Profile&)> check;
};

// Parsing has no failure result. A line that can't be understood is skipped, and the lines around
// it still count.
TEST(ProfileParse, IsLenient) {
  const ReaderCase cases[] = {
      {"crlf line ends", "# Rallox profile\r\nsettings.fullscreen=true\r\nrace.bots=3\r\nstats.races=2\r\n",
       [](const Profile& p) {
         EXPECT_TRUE(p.settings.fullscreen);
         EXPECT_EQ(p.settings.race.bots, 3u);
         EXPECT_EQ(p.stats.get(Stat::Races), 2.0);
       }},
      {"spaces around key, equals and value; level rounded", " settings.music_volume = 0.55 \n\t race.mode\t=\tcup\t\n",
       [](const Profile& p) {
         // 0.55 lies between two steps and is rounded to the upper one.
         EXPECT_EQ(p.settings.stored(SettingId::MusicVolume), "0.6");
         EXPECT_EQ(p.settings.race.mode, ModeKind::Cup);
       }},
      {"keys are case-sensitive", "settings.Music_volume=0.5\nSettings.music_volume=0.5\nRACE.bots=3\nstats.Races=4\n",
       [](const Profile& p) { EXPECT_TRUE(p == Profile{}); }},
      {"achievement lines need a table id and the word unlocked",
       "achievement.x=unlocked\nachievement.first_race=yes\nachievement.winner=Unlocked\n"
       "achievement.veteran = unlocked\n",
       [](const Profile& p) { EXPECT_EQ(p.achievements.ids(), (std::set<std::string, std::less<>>{"veteran"})); }},
      {"duplicate record lines keep the smaller time",
       "record.3.1=42\nrecord.3.1=40.5\nrecord.3.1=41\nrecord.4.0=9\nrecord.4.0=10\n",
       [](const Profile& p) {
         // Each line is treated like a new time: 42, then 40.5 is better, then 41 is not. The
         // order of the lines doesn't matter here, unlike for settings and stats.
         EXPECT_EQ(p.records.best(3, 1), 40.5f);
         EXPECT_EQ(p.records.best(4, 0), 9.0f);
       }},
      {"later lines override settings and stats",
       "settings.language=fr\nsettings.language=ja\nstats.wins=5\nstats.wins=2\n"
       "stats.wins=oops\n",
       [](const Profile& p) {
         // The last line that can be read wins, so "oops" does not undo the 2.
         EXPECT_EQ(p.settings.language, Language::Japanese);
         EXPECT_EQ(p.stats.get(Stat::Wins), 2.0);
       }},
      {"comments, blank lines, lines without equals and unknown keys",
       "#settings.fullscreen=true\n\n   \nsettings.fullscreen\nsettings.volume=0\nfoo=bar\n"
       "=true\nsettings.=1\n  # race.bots=4\n",
       [](const Profile& p) { EXPECT_TRUE(p == Profile{}); }},
      {"value splits at the first equals sign", "online.room=a=b\nonline.nickname==x\n",
       [](const Profile& p) {
         // What follows the first equals sign belongs to the value, further equals signs included.
         EXPECT_EQ(p.settings.online.room, "a=b");
         EXPECT_EQ(p.settings.online.nickname, "=x");
       }},
      {"empty online value keeps the default", "online.nickname=\nonline.room=   \n",
       [](const Profile& p) {
         EXPECT_EQ(p.settings.online.nickname, "Player");
         EXPECT_EQ(p.settings.online.room, "default");
       }},
      {"no final line end and a lone CR inside a line", "race.laps=4\rrace.bots=2\nrace.weapons=true",
       [](const Profile& p) {
         // A lone CR does not end a line. The value of race.laps is thus "4", a CR and
         // "race.bots=2", which is no number, so neither laps nor bots changes. The last line
         // counts without a line end.
         EXPECT_EQ(p.settings.race.laps, std::nullopt);
         EXPECT_EQ(p.settings.race.bots, 0u);
         EXPECT_TRUE(p.settings.race.weapons);
       }},
      {"invalid UTF-8 is repaired, not fatal",
       "online.nickname=A\xff\xfe"
       "B\nsettings.fullscreen=true\n",
       [](const Profile& p) {
         // Each of the two bad bytes is replaced by its own U+FFFD.
         EXPECT_EQ(p.settings.online.nickname,
                   "A\xef\xbf\xbd\xef\xbf\xbd"
                   "B");
         EXPECT_TRUE(p.settings.fullscreen);
       }},
      {"nan and infinite levels",
       "settings.music_volume=nan\nsettings.effects_volume=inf\nsettings.screen_shake=-inf\n",
       [](const Profile& p) {
         // NaN can't be clamped by comparison and is taken as 0, while the infinities go to the
         // nearer end of the range.
         EXPECT_EQ(p.settings.stored(SettingId::MusicVolume), "0");
         EXPECT_EQ(p.settings.stored(SettingId::EffectsVolume), "1");
         EXPECT_EQ(p.settings.stored(SettingId::ScreenShake), "0");
       }},
      {"empty text", "", [](const Profile& p) { EXPECT_TRUE(p == Profile{}); }},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Profile::parse(c.text));
  }
}

// Reduces rows to their ids in the order given, so the comparisons below also check the order in
// which achievements are reported.
std::vector<std::string> ids_of(const std::vector<Achievement>& rows) {
  std::vector<std::string> ids;
  for (const Achievement& row : rows) ids.emplace_back(row.id);
  return ids;
}

TEST(ProfileRecordRace, CountsByModeAndOutcome) {
  struct Case {
    const char* name;
    RaceOutcome outcome;
    double wins, derby_wins, cup_wins;
    std::vector<std::string> achievements;
    NewUnlocks unlocks;
  };
  // An outcome lists times, distance, crashes, won, the cup flag and the mode. A won time trial
  // adds no win, a won derby adds both a win and a derby win, and the cup flag adds a cup win even
  // if the race itself was lost. The first win opens track 4 and car 2, the first cup win track 8
  // and car 5.
  const Case cases[] = {
      {"lost single race", {{}, 100.0f, 2, false, false, ModeKind::SingleRace}, 0, 0, 0, {"first_race"}, {}},
      {"won time trial", {{}, 100.0f, 0, true, false, ModeKind::TimeTrial}, 0, 0, 0, {"first_race"}, {}},
      {"won single race",
       {{}, 100.0f, 0, true, false, ModeKind::SingleRace},
       1,
       0,
       0,
       {"first_race", "first_win"},
       {{4}, {2}}},
      {"won derby",
       {{}, 100.0f, 0, true, false, ModeKind::Derby},
       1,
       1,
       0,
       {"first_race", "first_win", "last_one_standing"},
       {{4}, {2}}},
      {"lost derby", {{}, 100.0f, 0, false, false, ModeKind::Derby}, 0, 0, 0, {"first_race"}, {}},
      {"cup flag", {{}, 100.0f, 0, false, true, ModeKind::Cup}, 0, 0, 1, {"first_race", "cup_champion"}, {{8}, {5}}},
      {"won cup race",
       {{}, 100.0f, 0, true, true, ModeKind::Cup},
       1,
       0,
       1,
       {"first_race", "first_win", "cup_champion"},
       {{4, 8}, {2, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new profile for each case, since unlocks and achievements are reported just once.
    Profile profile;
    const Rewards rewards = profile.record_race(c.outcome);
    EXPECT_EQ(profile.stats.get(Stat::Races), 1.0);
    EXPECT_EQ(profile.stats.get(Stat::Wins), c.wins);
    EXPECT_EQ(profile.stats.get(Stat::DerbyWins), c.derby_wins);
    EXPECT_EQ(profile.stats.get(Stat::CupWins), c.cup_wins);
    EXPECT_EQ(profile.stats.get(Stat::Distance), 100.0);
    EXPECT_EQ(profile.stats.get(Stat::Crashes), static_cast<double>(c.outcome.crashes));
    // Crashes are recorded even when there were none, while wins get an entry only once there is
    // one. Reading a missing stat gives 0, so contains is needed to tell the two apart.
    EXPECT_TRUE(profile.stats.contains(Stat::Crashes));
    EXPECT_EQ(profile.stats.contains(Stat::Wins), c.wins > 0);
    EXPECT_EQ(ids_of(rewards.achievements), c.achievements);
    EXPECT_EQ(rewards.unlocks, c.unlocks);
    EXPECT_FALSE(rewards.new_record);
  }
}

TEST(ProfileRecordRace, StoresBestTimesAndUnlocksTheirAchievementsInTheSameRace) {
  Profile profile;
  // The same slot and second number appear twice and the better 40 must win; the negative time is
  // no time and must not be stored.
  RaceOutcome outcome{
      {{{3, 1}, 45.0f}, {{3, 1}, 40.0f}, {{3, 2}, -1.0f}}, 500.0f, 1, true, false, ModeKind::SingleRace};
  Rewards rewards = profile.record_race(outcome);
  EXPECT_TRUE(rewards.new_record);
  EXPECT_EQ(profile.records.best(3, 1), 40.0f);
  EXPECT_EQ(profile.records.best(3, 2), std::nullopt);
  // Record_setter in the same race shows that times are stored before the achievements are
  // checked.
  EXPECT_EQ(ids_of(rewards.achievements), (std::vector<std::string>{"first_race", "first_win", "record_setter"}));
  EXPECT_EQ(rewards.unlocks, (NewUnlocks{{4}, {2}}));

  // 41 is slower than the stored 40 and the race is lost, so nothing new is reported, while the
  // race and its 500 of distance are still added.
  outcome.times = {{{3, 1}, 41.0f}};
  outcome.won = false;
  rewards = profile.record_race(outcome);
  EXPECT_FALSE(rewards.new_record);
  EXPECT_TRUE(rewards.achievements.empty());
  EXPECT_EQ(rewards.unlocks, NewUnlocks{});
  EXPECT_EQ(profile.stats.get(Stat::Races), 2.0);
  EXPECT_EQ(profile.stats.get(Stat::Distance), 1000.0);
}

// The race itself still counts. One NaN or infinity added to the sum would spoil it for good, so
// such a distance leaves no entry.
TEST(ProfileRecordRace, BadDistancesAddNothing) {
  for (float distance : {-5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    Profile profile;
    profile.record_race({{}, distance, 0, false, false, ModeKind::SingleRace});
    EXPECT_EQ(profile.stats.get(Stat::Races), 1.0);
    EXPECT_FALSE(profile.stats.contains(Stat::Distance)) << distance;
  }
}

TEST(ProfileStats, AnOverflowingSumNeverReachesTheFile) {
  constexpr double largest = std::numeric_limits<double>::max();
  Profile profile;
  profile.stats.record(Stat::Distance, largest);
  // The plain sum of two largest doubles is infinity. The value has to stay at the largest finite
  // one, or the file would hold a text that is not a number of digits.
  profile.stats.record(Stat::Distance, largest);
  const std::string text = profile.serialize();
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  const Profile read = Profile::parse(text);
  EXPECT_EQ(read.stats.get(Stat::Distance), largest);
}

// Adds a cup win without counting a race. Only the difference to the previous state is reported:
// the first cup opens track 8 and car 5, the second just track 10, and the achievement does not
// appear again.
TEST(ProfileRecordCupWin, CountsACupAndReportsWhatItOpens) {
  Profile profile;
  Rewards rewards = profile.record_cup_win();
  EXPECT_EQ(profile.stats.get(Stat::CupWins), 1.0);
  EXPECT_FALSE(profile.stats.contains(Stat::Races));
  EXPECT_EQ(rewards.unlocks, (NewUnlocks{{8}, {5}}));
  EXPECT_EQ(ids_of(rewards.achievements), (std::vector<std::string>{"cup_champion"}));
  EXPECT_FALSE(rewards.new_record);
  rewards = profile.record_cup_win();
  EXPECT_EQ(rewards.unlocks, (NewUnlocks{{10}, {}}));
  EXPECT_TRUE(rewards.achievements.empty());
}

TEST(ProfileResetProgress, KeepsTheSettings) {
  Profile profile;
  profile.settings.set(SettingId::Language, SettingValue::Choice{2});
  profile.settings.unlock_all = true;
  // A won cup race with a time gives stats, a record and achievements, so each kind of progress
  // has something to lose in the reset.
  profile.record_race({{{{1, 1}, 30.0f}}, 10.0f, 0, true, true, ModeKind::Cup});
  profile.reset_progress();
  Profile expected;
  // Starting from a default profile means that the comparison fails if any progress is left.
  expected.settings = profile.settings;
  EXPECT_TRUE(profile == expected);
  // With unlock_all on, the result could not show whether the progress is really gone.
  profile.settings.unlock_all = false;
  EXPECT_EQ(profile.unlocks(), Unlocks::of(Stats{}, false));
}

}  // namespace
}  // namespace rallox_profile
