/*
 * Tests what a song player does when a song ends, passes a jump-at or is told to jump, and how
 * conditions, random draws and bound volumes feed into that. Each playback test goes through a
 * Driver, which joins a mixer, a sound system and one player. Pulling blocks moves the mix
 * position and records the samples, while the player decides, prepares and hands over in its
 * update. A test therefore chooses how far the sound runs before the player may react, then
 * compares stretches of the recording by frame number.
 */
#include "songloom/system.hpp"
#include "songloom/track/graph.hpp"
#include "songloom/track/player/song_player.hpp"

#include "program_text.hpp"

#include "audioout/mixer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace songloom::track::player {
namespace {

using testing::program_of;

// At 120 beats per minute a beat lasts 22,050 frames.
constexpr std::uint64_t beat_frames = 22'050;

// Drives a player the way the game does: the audio output pulls a block, then the game thread
// runs its frame update.
struct Driver {
  // The declaration order matters: sound is built from mixer.input(), so the mixer has to exist
  // first, and destruction in reverse order takes the player down before both.
  audioout::Mixer mixer{2, 44'100};
  system::SoundSystem sound{system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{2, 44'100, std::nullopt})};
  SongPlayer player;
  std::vector<float> heard;  // everything pulled, interleaved stereo
  std::vector<PlayerError> errors;

  // A failed ASSERT returns from this helper alone, so the calling test runs on with the failure
  // recorded.
  void play(const std::string& text) { ASSERT_TRUE(player.play(sound, program_of(text)).has_value()); }

  // Moves the output on without running an update, which lets a test carry the sound past a song's
  // end before the player notices.
  void pull(std::uint64_t frames) {
    std::vector<float> out(2 * frames);
    mixer.render(out);
    heard.insert(heard.end(), out.begin(), out.end());
  }

  void update() {
    // Errors are collected instead of failing here, so a test can count them and look at their
    // text after many updates.
    if (auto updated = player.update(sound); !updated) errors.push_back(std::move(updated.error()));
  }

  // Pulls up to the frame in blocks of `block`, updating after each. The test pulls far faster
  // than real time, so by default it lets a follower finish rendering before pulling on, as it
  // would within the half second it has on a real device.
  void run_to(std::uint64_t frame, std::uint64_t block = 512, bool patient = true) {
    // The target counts from the first frame heard, not from the current one, and the last block
    // is cut to land on it exactly: for frame 1,000 the blocks are 512 and 488. A target already
    // reached does nothing.
    while (frames_heard() < frame) {
      pull(std::min(block, frame - frames_heard()));
      update();
      if (patient) wait_for_preparation();
      // An ASSERT inside wait_for_preparation leaves that helper alone, so without this check the
      // loop would go on pulling after a timeout.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // Polls the follower's preparation thread; a preparation that never finishes fails the test.
  void wait_for_preparation() {
    // A reference to the player's own state. No update runs during the wait below, so the variant
    // stays Preparing and std::get keeps working.
    const std::optional<NextSong>& next = player.next_song();
    if (!next || !std::holds_alternative<Preparing>(*next)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::get<Preparing>(*next).preparation->finished()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the follower's preparation did not finish";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The finished render is taken over by an update, not by the preparation thread, so one more
    // is needed before next_song can turn Ready.
    update();
  }

  std::uint64_t frames_heard() const { return heard.size() / 2; }
  std::string song() const { return player.playback() ? player.playback()->song : std::string("(none)"); }

  // Looks at both channels of the frames from `from` up to but not including `to`. Indices are
  // unchecked, so the stretch must have been pulled already.
  bool silent(std::uint64_t from, std::uint64_t to) const {
    for (std::uint64_t i = 2 * from; i < 2 * to; ++i) {
      if (heard[i] != 0.0f) return false;
    }
    return true;
  }
  // Compares two stretches sample by sample with no tolerance, so a hand-over that is a single
  // frame off makes a repeated pass differ.
  bool same(std::uint64_t a, std::uint64_t b, std::uint64_t frames) const {
    for (std::uint64_t i = 0; i < 2 * frames; ++i) {
      if (heard[2 * a + i] != heard[2 * b + i]) return false;
    }
    return true;
  }
};

// The course music's shape: "loop" follows itself until "lap" reaches 1, then hands over to
// "final", which loops in the mix.
const std::string course_song =
    "# Songs\n\n"
    "## loop\n@tempo 120\n@length 2\n@layer a\n@jump final if lap >= 1\n@jump loop\n\n"
    "## final\n@tempo 120\n@length 2\n@layer b\n@jump final\n\n"
    "# Layers\n\n## a\nsaw 0 0 2\n\n## b\nsine 0 12 2\n";

// Each pass of "loop" lasts 2 × 22,050 = 44,100 frames, so its ends fall on frames 44,100, 88,200
// and 132,300.
TEST(Followers, ConditionalLoopFollowsItselfFromOneRenderThenHandsOverWhenTheParameterIsSet) {
  Driver driver;
  driver.play(course_song);
  ASSERT_EQ(driver.player.renders(), 1u);
  ASSERT_EQ(driver.player.playback()->song_end, std::optional<std::uint64_t>(2 * beat_frames));

  // Two passes of "loop": the second is a hand-over to a new mix of the same song.
  driver.run_to(4 * beat_frames + 1'024);
  EXPECT_TRUE(driver.errors.empty());
  EXPECT_EQ(driver.song(), "loop");
  // Frame 89,224 lies 1,024 frames into the third pass, so the count of 2 stands for the two ends
  // already passed.
  EXPECT_EQ(driver.player.playback()->plays.at("loop"), 2u);
  EXPECT_EQ(driver.player.renders(), 1u) << "a song that follows itself plays its first render again";
  EXPECT_FALSE(driver.silent(2 * beat_frames, 2 * beat_frames + 64)) << "no gap at the hand-over";
  EXPECT_TRUE(driver.same(0, 2 * beat_frames, 2 * beat_frames)) << "the second pass is the first one again";

  // Set in time: the follower for the end at beat 6 is chosen half a second ahead, at beat 5, and
  // the output is just past beat 4.
  driver.player.params["lap"] = 1.0f;
  driver.run_to(6 * beat_frames + 1'024);
  // GoogleTest evaluates the streamed message only on failure, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(driver.errors.empty()) << driver.errors.front().message();
  EXPECT_EQ(driver.song(), "final");
  EXPECT_EQ(driver.player.playback()->song_end, std::nullopt) << "final loops onto itself in the mix";
  EXPECT_EQ(driver.player.renders(), 2u);
  EXPECT_FALSE(driver.same(4 * beat_frames, 6 * beat_frames, 512)) << "final sounds different";
  EXPECT_FALSE(driver.silent(6 * beat_frames, 6 * beat_frames + 64));

  driver.run_to(10 * beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "final");
  EXPECT_EQ(driver.player.renders(), 2u) << "a mix loop is never rendered again";
  // Beats 6 to 8 and 8 to 10 are two rounds of "final" inside one mix, so equality here covers the
  // loop point rather than a hand-over.
  EXPECT_TRUE(driver.same(6 * beat_frames, 8 * beat_frames, 2 * beat_frames));
}

TEST(Followers, TheEndIsReachedExactlyOnItsFrame) {
  Driver driver;
  driver.play(course_song);
  // The block is larger than the distance, so this is a single pull of 44,099 frames followed by
  // an update, which leaves the position one frame short of the end.
  driver.run_to(2 * beat_frames - 1, 2 * beat_frames);
  ASSERT_TRUE(std::holds_alternative<Ready>(*driver.player.next_song())) << "prepared half a second ahead";
  // Holding a shared pointer keeps the first mix alive after the hand-over, so the comparison
  // below cannot be fooled by a new mix at a reused address.
  std::shared_ptr<SharedMix> first = driver.player.shared();
  driver.pull(1);
  ASSERT_EQ(first->position_frames(), 2 * beat_frames);
  driver.update();
  EXPECT_NE(driver.player.shared(), first) << "handed over at the end frame itself";
  // Empty again because the new pass has its end two beats away, outside the half second in which
  // a follower is chosen.
  EXPECT_EQ(driver.player.next_song(), std::nullopt);
}

// Turning patience off keeps the state at Preparing. The pull then goes from beat 1 to beat 3 with
// no update between, so beats 2 to 3 have nothing to play.
TEST(Followers, ALateFollowerStartsAfterSilenceWhenItsRenderIsDone) {
  Driver driver;
  driver.play(course_song);
  driver.player.params["lap"] = 1.0f;
  // Half a second before the end the follower starts rendering; the output runs on at once.
  driver.run_to(beat_frames, beat_frames, false);
  ASSERT_TRUE(std::holds_alternative<Preparing>(*driver.player.next_song()));
  driver.pull(2 * beat_frames);
  EXPECT_TRUE(driver.silent(2 * beat_frames, 3 * beat_frames)) << "the old song is over, the new one not there";
  // The update at the end waits for the render and hands over; the follower then starts.
  driver.update();
  EXPECT_EQ(driver.song(), "final");
  driver.pull(beat_frames);
  EXPECT_FALSE(driver.silent(3 * beat_frames, 4 * beat_frames));
  EXPECT_TRUE(driver.errors.empty());
}

TEST(Followers, ASongWithoutJumpsPlaysOutAndEndsThePlayback) {
  Driver driver;
  driver.play("# Songs\n\n## once\n@tempo 120\n@length 2\n@layer a\n\n# Layers\n\n## a\nsaw 0 0 2\n");
  driver.run_to(2 * beat_frames - 2'048);
  ASSERT_TRUE(driver.player.next_song().has_value());
  // NoFollower is a decision that nothing comes next, whereas an empty next_song means that
  // nothing has been decided yet.
  EXPECT_TRUE(std::holds_alternative<NoFollower>(*driver.player.next_song()));
  EXPECT_TRUE(driver.player.shared()->expects_follower()) << "decided, but the song has not ended yet";
  driver.run_to(2 * beat_frames + 4'096);
  EXPECT_EQ(driver.player.playback(), std::nullopt);
  EXPECT_EQ(driver.player.current_song_beat(), std::nullopt);
  EXPECT_FALSE(driver.player.is_playing()) << "the mix ended once its layers were done";
  EXPECT_TRUE(driver.errors.empty());
}

// "level" is neither set nor given a default, so it reads 0 and 0 < 1 picks the jump to "nowhere".
// The choice is final and does not fall through to the second jump.
TEST(Followers, TheFirstJumpThatAppliesDecidesEvenWhenItsTargetIsMissing) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 120\n@length 2\n@layer a\n@jump nowhere if level < 1\n@jump a\n\n"
      "# Layers\n\n## a\nsaw 0 0 2\n");
  driver.run_to(2 * beat_frames + 1'024);
  EXPECT_EQ(driver.player.playback(), std::nullopt) << "no follower, though the second jump would apply";
}

TEST(Followers, PlaysCountsTheEndBeingDecided) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 120\n@length 2\n@layer a\n@jump b if plays >= 2\n@jump a\n\n"
      "## b\n@tempo 120\n@length 2\n@layer a\n\n# Layers\n\n## a\nsaw 0 0 2\n");
  driver.run_to(2 * beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "a") << "plays is 1 at the first end";
  driver.run_to(4 * beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "b") << "and 2 at the second";
  EXPECT_TRUE(driver.errors.empty());
}

// "b" names a sound that does not exist, so preparing it fails while "a" is still sounding. Unlike
// a song without jumps, "a" keeps its playback and loses its song_end, and the updates up to beat
// 3 add no second error.
TEST(Followers, AFailedPreparationIsReportedOnceAndTheSongPlaysOut) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 120\n@length 2\n@layer a\n@jump b\n\n## b\n@layer broken\n\n"
      "# Layers\n\n## a\nsaw 0 0 2\n\n## broken\nkazoo 0 0 1\n");
  driver.run_to(3 * beat_frames);
  ASSERT_EQ(driver.errors.size(), 1u);
  EXPECT_EQ(driver.errors.front().message(), "unknown sound 'kazoo'");
  ASSERT_TRUE(driver.player.playback().has_value());
  EXPECT_EQ(driver.song(), "a");
  EXPECT_EQ(driver.player.playback()->song_end, std::nullopt);
  EXPECT_EQ(driver.player.next_song(), std::nullopt);
  EXPECT_FALSE(driver.player.is_playing()) << "the mix no longer waits for a follower";
}

TEST(Followers, WithoutAMixTheFollowerStartsAtOnce) {
  // A song without layers plays nothing and ends at frame 0; its follower is started directly.
  Driver driver;
  driver.play("# Songs\n\n## empty\n@jump a\n\n## a\n@tempo 120\n@length 2\n@layer a\n\n# Layers\n\n## a\nsaw 0 0 2\n");
  EXPECT_FALSE(driver.player.is_playing());
  EXPECT_EQ(driver.player.playback()->song_end, std::optional<std::uint64_t>(0));
  // One update is enough, with no audio pulled: at frame 0 the empty song is already at its end.
  driver.update();
  EXPECT_TRUE(driver.errors.empty());
  EXPECT_EQ(driver.song(), "a");
  EXPECT_TRUE(driver.player.is_playing());
}

// Beat 5 is frame 110,250, well past the end at 44,100. The parameter is set before the first
// update because that update chooses the follower.
TEST(Followers, StartingPastTheEndGoesOnToTheFollowerAtOnce) {
  Driver driver;
  ASSERT_TRUE(driver.player.play_at(driver.sound, program_of(course_song), 5.0f).has_value());
  EXPECT_EQ(driver.player.shared()->position_frames(), 5 * beat_frames);
  driver.player.params["lap"] = 1.0f;
  driver.update();
  EXPECT_EQ(driver.song(), "final");
  driver.pull(64);
  // The recording starts at this pull even though the old mix stood at frame 110,250, so frames 0
  // to 64 are the first ones the follower sounds.
  EXPECT_FALSE(driver.silent(0, 64)) << "the follower plays from the first frame";
}

// The fired flags follow the five jump-ats of "a" in document order. A flag is set when its beat
// passes, whether or not the condition held, and a jump-at with an unknown marker keeps its flag
// clear.
TEST(Followers, JumpAtsFireOnceInDocumentOrder) {
  const std::string song =
      "# Songs\n\n"
      "## a\n@tempo 120\n@length 16\n@layer a\n@marker 3 drop\n"
      "@jump-at 1 b if lap >= 1\n@jump-at nomarker b\n@jump-at 2 c if random < 0\n@jump-at drop d 1\n@jump-at drop "
      "b\n\n"
      "## b\n@tempo 120\n@length 16\n@layer a\n\n## c\n@tempo 120\n@length 16\n@layer a\n\n"
      "## d\n@tempo 120\n@length 16\n@layer a\n@jump-at 8 b\n\n"
      "# Layers\n\n## a\nsaw 0 0 16\n";
  Driver driver;
  driver.play(song);
  driver.run_to(beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "a");
  EXPECT_EQ(driver.player.playback()->fired, (std::vector<bool>{true, false, false, false, false}))
      << "the failed condition at beat 1 fired; the missing marker never does";
  driver.player.params["lap"] = 1.0f;
  driver.run_to(2 * beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "a") << "a fired jump-at is not tested again";
  // The third jump-at is spent at beat 2 although random < 0 cannot hold, while the first keeps
  // its flag from beat 1 although "lap" is now 1.
  EXPECT_EQ(driver.player.playback()->fired, (std::vector<bool>{true, false, true, false, false}));

  // Beat 3 passes both jump-ats at the marker within one update: the first one is taken.
  driver.run_to(3 * beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "d");
  // The run ends 1,024 frames after beat 3, which is about 0.046 of a beat, so the tolerance of
  // 0.05 covers a hand-over anywhere in that stretch.
  EXPECT_NEAR(*driver.player.current_song_beat(), 1.0f, 0.05f) << "entered at its skip beat";
  EXPECT_EQ(driver.player.playback()->fired, (std::vector<bool>{false})) << "armed again for the new song";
  EXPECT_TRUE(driver.errors.empty());
}

// Indices count from 0, so index 1 is out of range for the single jump. A triggered jump ignores
// "lap >= 5", and the tempo becomes 1.5 × 120 = 180 in place of b's own 60.
TEST(Followers, TriggerJumpCarriesTheTempoAndChecksTheIndex) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 100 120\n@length 2\n@layer a\n@jump b tempo ×1.5 if lap >= 5\n\n"
      "## b\n@tempo 60\n@length 2\n@layer a\n\n# Layers\n\n## a\nsaw 0 0 2\n");
  const auto missing = driver.player.trigger_jump(driver.sound, 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "no jump at index 1");
  ASSERT_TRUE(driver.player.trigger_jump(driver.sound, 0).has_value()) << "the condition is not tested";
  EXPECT_EQ(driver.song(), "b");
  EXPECT_EQ(driver.player.tempo().bpm, 180.0f) << "1.5 × the end tempo of a (100 × 1.2)";
}

// The layer's one note lies at beat 60, so the early frames are silent and sound after frame 1,000
// can come from the transition alone.
TEST(Followers, ATransitionSoundsOnThePlayingMix) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 120\n@length 64\n@layer late\n@jump b via hit sound saw\n\n"
      "## b\n@tempo 120\n@length 64\n@layer late\n\n"
      "# Layers\n\n## late\nsaw 60 0 1\n\n# Motifs\n\n## hit\n0 0 1\n");
  driver.run_to(1'000);
  ASSERT_TRUE(driver.silent(0, 1'000));
  ASSERT_TRUE(driver.player.fire_transition(JumpTransition{"hit", "saw"}).has_value());
  driver.run_to(3'000);
  EXPECT_FALSE(driver.silent(1'000, 3'000)) << "the motif starts without quantizing";
  const auto broken = driver.player.fire_transition(JumpTransition{"nothing", "saw"});
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, PlayerError::Kind::UnknownMotif);
}

// "a" lasts one beat, which is half a second, so the first update already starts on the follower.
// The three notes of 400 beats, 200 seconds at this tempo, make that render long enough to be
// still running when stop is called.
TEST(Followers, StopDuringAPreparationDiscardsItsResult) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 120\n@length 1\n@layer a\n@jump b\n\n## b\n@tempo 120\n@layer long\n\n"
      "# Layers\n\n## a\nsaw 0 0 1\n\n## long\nsaw 0 0 400\nsaw 0 7 400\nsaw 0 12 400\n");
  driver.update();
  ASSERT_TRUE(driver.player.next_song().has_value());
  ASSERT_TRUE(std::holds_alternative<Preparing>(*driver.player.next_song()));
  driver.player.stop();
  EXPECT_EQ(driver.player.next_song(), std::nullopt);
  EXPECT_EQ(driver.player.playback(), std::nullopt);
  driver.update();  // nothing to do; the abandoned render finishes on its own and is joined
  EXPECT_TRUE(driver.errors.empty());
}

// The step matches a 32-bit xorshift by 13, 17 and 5: 1 becomes 8,193, stays so, then becomes
// 270,369. Divided by 2^32 that is about 0.00006, which is below 0.5, so seed 1 takes the jump to
// "b".
TEST(Followers, RandomDrawsStartFromTheSongSeed) {
  std::uint32_t state = 1;
  const float first = next_random(state);
  EXPECT_EQ(state, 270'369u);
  // Exact comparison works because 270,369 fits a float's 24-bit mantissa and scaling by a power
  // of two does not round.
  EXPECT_EQ(first, 270'369.0f * 0x1p-32f);

  Playback playback;
  playback.rng = 1;
  const JumpCondition coin{Random{}, Comparison::Less, 0.5f};
  EXPECT_TRUE(playback.test_condition(coin, 0, {}, {}));
  EXPECT_EQ(playback.rng, 270'369u) << "one draw per test";

  // The same seed gives the same choice in a song, on every run.
  const std::string seeded =
      "# Songs\n\n## a\n@tempo 120\n@length 2\n@seed 1\n@layer a\n@jump b if random < 0.5\n@jump c\n\n"
      "## b\n@tempo 120\n@length 2\n@layer a\n\n## c\n@tempo 120\n@length 2\n@layer a\n\n"
      "# Layers\n\n## a\nsaw 0 0 2\n";
  Driver driver;
  driver.play(seeded);
  driver.run_to(2 * beat_frames + 1'024);
  EXPECT_EQ(driver.song(), "b");
}

// `number` is the parameter on the left and `value` the constant on the right. With NaN on the
// left the ordered and equality tests are false and NotEqual is true.
TEST(Followers, ConditionsCompareRuntimeValuesThenDefaults) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Comparison comparison;
    float number;
    float value;
    bool holds;
  };
  const Case cases[] = {
      {Comparison::Less, 1.0f, 2.0f, true},         {Comparison::Less, 2.0f, 2.0f, false},
      {Comparison::LessEqual, 2.0f, 2.0f, true},    {Comparison::Greater, 2.0f, 2.0f, false},
      {Comparison::GreaterEqual, 2.0f, 2.0f, true}, {Comparison::Equal, 2.0f, 2.0f, true},
      {Comparison::NotEqual, 2.0f, 2.0f, false},    {Comparison::Less, nan, 2.0f, false},
      {Comparison::GreaterEqual, nan, 2.0f, false}, {Comparison::Equal, nan, nan, false},
      {Comparison::NotEqual, nan, 2.0f, true},
  };
  for (const Case& c : cases) {
    Playback playback;
    const JumpCondition condition{std::string("x"), c.comparison, c.value};
    EXPECT_EQ(playback.test_condition(condition, 0, {{"x", c.number}}, {}), c.holds)
        << static_cast<int>(c.comparison) << " " << c.number << " " << c.value;
  }
  Playback playback;
  const JumpCondition at_least_one{std::string("lap"), Comparison::GreaterEqual, 1.0f};
  // The third argument holds the runtime parameters and the fourth the song's defaults, looked up
  // in that order, with 0 when neither has the name.
  EXPECT_TRUE(playback.test_condition(at_least_one, 0, {}, {{"lap", 1.0f}})) << "the song's default";
  EXPECT_FALSE(playback.test_condition(at_least_one, 0, {{"lap", 0.0f}}, {{"lap", 1.0f}})) << "runtime wins";
  EXPECT_FALSE(playback.test_condition(at_least_one, 0, {}, {})) << "absent reads 0";
  // Plays reads the count passed as the second argument instead of a parameter.
  EXPECT_TRUE(playback.test_condition(JumpCondition{Plays{}, Comparison::Equal, 3.0f}, 3, {}, {}));
}

// The volume is parameter × scale and reaches the mix in update: 0.5 × 2 = 1, then 0.25 × 2 = 0.5.
// A value of -3 would give -6 and is held at 0.
TEST(Followers, BoundVolumesFollowTheParameterEveryFrame) {
  Driver driver;
  driver.play(
      "# Songs\n\n## a\n@tempo 120\n@length 64\n@param level 0.5\n@layer a\n\n"
      "# Layers\n\n## a\n@volume param level 2\nsaw 0 0 64\n");
  ASSERT_EQ(driver.player.shared()->layer_volume(0), 1.0f) << "the default × the scale";
  driver.player.params["level"] = 0.25f;
  driver.update();
  EXPECT_EQ(driver.player.shared()->layer_volume(0), 0.5f);
  driver.player.params["level"] = -3.0f;
  driver.update();
  EXPECT_EQ(driver.player.shared()->layer_volume(0), 0.0f);
}

}  // namespace
}  // namespace songloom::track::player
