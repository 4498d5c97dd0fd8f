/*
 * Checks how a layer with its motif and subtrack placements is expanded into one flat list of
 * notes. Each test fills a bank with named motifs, layers and tunings, flattens a top layer
 * against it, and compares sound, start and pitch, or the voicing where tuning matters. Start and
 * pitch offsets add up along the chain of placements, while sounds and tunings are handed down or
 * replaced. The tests also cover failures, which return an error instead of a partial list, and
 * the size limit, which shortens the list without an error.
 */
#include "test_bank.hpp"

#include "songloom/track/player/flatten.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace songloom::track::player {
namespace {

using testing::ListBank;

song::Note note(std::string sound, float start, float pitch) {
  song::Note n;
  n.sound = std::move(sound);
  n.start = start;
  n.pitch = pitch;
  return n;
}

// Start and pitch both equal the note's index, so an expected result shows at once which motif
// notes survived and how far they were moved. The sound is left to the placement.
std::vector<song::Note> motif_notes(std::size_t count) {
  std::vector<song::Note> notes;
  for (std::size_t i = 0; i < count; ++i) notes.push_back(note("", static_cast<float>(i), static_cast<float>(i)));
  return notes;
}

// The part of a flat note that the tests compare. The voicing is left out and checked separately
// where it matters.
struct Flat {
  std::string sound;
  float start;
  float pitch;
  bool operator==(const Flat&) const = default;
};

// Lets GoogleTest print readable notes when a comparison of lists fails.
std::ostream& operator<<(std::ostream& out, const Flat& f) {
  return out << "(" << f.sound << " @" << f.start << " p" << f.pitch << ")";
}

// Starts the walk with no offsets, the default tuning and the layer's own root.
std::expected<std::vector<FlatNote>, PlayerError> flatten(const Layer& layer, const ListBank& bank) {
  std::vector<FlatNote> out;
  std::vector<std::string> visited;
  auto done =
      flatten_into(layer, 0.0f, 0.0f, std::nullopt, default_tuning(), layer.root, std::nullopt, bank, visited, out);
  if (!done) return std::unexpected(done.error());
  // The visited list holds the path being walked, so a successful walk must have removed every
  // name it added. After an error this check is not reached.
  EXPECT_TRUE(visited.empty());
  return out;
}

std::vector<Flat> summary(const std::vector<FlatNote>& notes) {
  std::vector<Flat> out;
  for (const FlatNote& f : notes) out.push_back({f.note.sound, f.note.start, f.note.pitch});
  return out;
}

TEST(Flatten, OwnNotesThenMotifsThenSubtracksDepthFirst) {
  ListBank bank;
  bank.motifs = {{"riff", motif_notes(2)}};
  Layer inner("inner");
  inner.notes = {note("bell", 0.0f, 1.0f)};
  // Ends up at beat 116: 16 from the placement of inner plus 100 from this one. The pitch offsets
  // add up the same way, 5 + 0, giving 5 and 6 for the two notes.
  inner.motifs = {song::MotifInstance{"riff", "pluck", std::nullopt, {}, 100.0f, 0.0f, std::nullopt}};
  Layer deepest("deepest");
  deepest.notes = {note("kick", 0.5f, 0.0f)};
  // The kick lands at 16 + 1 + 0.5 = 17.5.
  inner.subtracks = {song::SubtrackInstance{"deepest", std::nullopt, std::nullopt, {}, 1.0f, 0.0f, std::nullopt}};
  bank.layers = {{"inner", inner}, {"deepest", deepest}};

  Layer top("top");
  top.notes = {note("lead", 0.0f, 0.0f), note("lead", 1.0f, 2.0f)};
  top.motifs = {song::MotifInstance{"riff", "bass", std::nullopt, {}, 8.0f, -12.0f, std::nullopt}};
  top.subtracks = {song::SubtrackInstance{"inner", std::nullopt, std::nullopt, {}, 16.0f, 5.0f, std::nullopt}};
  auto flat = flatten(top, bank);
  ASSERT_TRUE(flat) << flat.error().message();
  EXPECT_EQ(summary(*flat), (std::vector<Flat>{
                                {"lead", 0.0f, 0.0f},
                                {"lead", 1.0f, 2.0f},
                                {"bass", 8.0f, -12.0f},
                                {"bass", 9.0f, -11.0f},
                                {"bell", 16.0f, 6.0f},    // the subtrack's own note
                                {"pluck", 116.0f, 5.0f},  // its motif, with the offsets of both placements
                                {"pluck", 117.0f, 6.0f},
                                {"kick", 17.5f, 5.0f},  // and its subtrack
                            }));
}

TEST(Flatten, TrimAndOverrides) {
  ListBank bank;
  bank.motifs = {{"four", motif_notes(4)}};
  song::NoteOverride skip1;
  skip1.index = 1;
  skip1.skip = true;
  song::NoteOverride raise2;
  raise2.index = 2;
  raise2.pitch = 10.0f;
  song::NoteOverride lower2;
  lower2.index = 2;
  lower2.pitch = -10.0f;
  // A trim is a first index and a count, and with this value their sum wraps around: 2 + max gives
  // 1, an end before the start. The two trims using it check that the range still reaches the last
  // note, or stays empty when it begins beyond it.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* name;
    std::vector<song::NoteOverride> overrides;
    std::optional<song::Trim> trim;
    // Override indices count in the untrimmed motif: trim 1 2 keeps notes 1 and 2, and skipping
    // index 1 leaves note 2. Counted after the trim, it would have removed note 2 instead. An
    // override's pitch replaces the note's own, so note 2 gets 10, not 12.
    std::vector<Flat> expected;
  } cases[] = {
      {"none", {}, std::nullopt, {{"s", 0, 0}, {"s", 1, 1}, {"s", 2, 2}, {"s", 3, 3}}},
      {"trim 1 2", {}, song::Trim{1, 2}, {{"s", 1, 1}, {"s", 2, 2}}},
      {"trim and skip", {skip1}, song::Trim{1, 2}, {{"s", 2, 2}}},
      {"first override wins", {raise2, lower2}, std::nullopt, {{"s", 0, 0}, {"s", 1, 1}, {"s", 2, 10}, {"s", 3, 3}}},
      {"trim to the end", {}, song::Trim{2, max}, {{"s", 2, 2}, {"s", 3, 3}}},
      {"trim from far away", {}, song::Trim{max, max}, {}},
      {"trim of nothing", {}, song::Trim{0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer("top");
    layer.motifs = {song::MotifInstance{"four", "s", std::nullopt, c.overrides, 0.0f, 0.0f, c.trim}};
    auto flat = flatten(layer, bank);
    ASSERT_TRUE(flat);
    EXPECT_EQ(summary(*flat), c.expected);
  }
}

TEST(Flatten, SubtrackOverridesActOnTheTargetsOwnNotesOnly) {
  ListBank bank;
  bank.motifs = {{"two", motif_notes(2)}};
  Layer target("target");
  target.notes = {note("a", 0.0f, 0.0f), note("a", 1.0f, 0.0f)};
  target.motifs = {song::MotifInstance{"two", "m", std::nullopt, {}, 4.0f, 0.0f, std::nullopt}};
  bank.layers = {{"target", target}};
  Layer top("top");
  // The trim keeps one own note from index 1, the one at beat 1. Both notes of the target's motif
  // remain, at beats 4 and 5.
  top.subtracks = {song::SubtrackInstance{"target", std::nullopt, std::nullopt, {}, 0.0f, 0.0f, song::Trim{1, 1}}};
  auto flat = flatten(top, bank);
  ASSERT_TRUE(flat);
  EXPECT_EQ(summary(*flat), (std::vector<Flat>{{"a", 1, 0}, {"m", 4, 0}, {"m", 5, 1}}));
}

TEST(Flatten, SoundReplacementAndTuning) {
  ListBank bank;
  song::Tuning five = song::Tuning::equal(5);
  bank.tunings = {{"five", five}};
  bank.motifs = {{"one", motif_notes(1)}};
  Layer leaf("leaf");
  // The three layers have different roots, 220, 330 and 440, so the root found in a voicing tells
  // which layer it came from.
  leaf.root = 220.0f;
  leaf.notes = {note("own", 0.0f, 0.0f)};
  leaf.motifs = {
      song::MotifInstance{"one", "motif-sound", std::optional<std::string>("nowhere"), {}, 0.0f, 0.0f, std::nullopt}};
  Layer middle("middle");
  middle.root = 330.0f;
  middle.subtracks = {
      song::SubtrackInstance{"leaf", std::nullopt, std::optional<std::string>("five"), {}, 0.0f, 0.0f, std::nullopt}};
  bank.layers = {{"leaf", leaf}, {"middle", middle}};
  Layer top("top");
  top.root = 440.0f;
  top.subtracks = {song::SubtrackInstance{
      "middle", std::optional<std::string>("outer"), std::nullopt, {}, 0.0f, 0.0f, std::nullopt}};
  auto flat = flatten(top, bank);
  ASSERT_TRUE(flat) << flat.error().message();
  ASSERT_EQ(flat->size(), 2u);
  // The leaf's own note takes the replacement passed down from the outer placement, and the
  // tuning its placement names with the leaf's root.
  EXPECT_EQ((*flat)[0].note.sound, "outer");
  // The tunings are compared by value through the pointer, so it does not matter where the tuning
  // is stored.
  EXPECT_EQ(*(*flat)[0].voicing.tuning, five);
  EXPECT_EQ((*flat)[0].voicing.root, 220.0f);
  // A motif placement always uses its own sound; its unknown tuning falls back to the enclosing one.
  EXPECT_EQ((*flat)[1].note.sound, "motif-sound");
  EXPECT_EQ(*(*flat)[1].voicing.tuning, five);
  EXPECT_EQ((*flat)[1].voicing.root, 220.0f);
}

TEST(Flatten, MotifTuningTakesTheRootOfTheLayerBeingFlattened) {
  ListBank bank;
  bank.tunings = {{"five", song::Tuning::equal(5)}};
  bank.motifs = {{"one", motif_notes(1)}};
  Layer top("top");
  top.root = 300.0f;
  top.motifs = {song::MotifInstance{"one", "m", std::optional<std::string>("five"), {}, 0.0f, 0.0f, std::nullopt}};
  // Calls flatten_into directly because the helper passes the layer's own root, which would hide
  // the difference tested here.
  std::vector<FlatNote> out;
  std::vector<std::string> visited;
  // The root handed in differs from the layer's: the named tuning uses the layer's.
  ASSERT_TRUE(flatten_into(top, 0.0f, 0.0f, std::nullopt, default_tuning(), 100.0f, std::nullopt, bank, visited, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].voicing.root, 300.0f);
}

TEST(Flatten, CyclesAndUnknownNames) {
  auto sub = [](std::string name) {
    return song::SubtrackInstance{std::move(name), std::nullopt, std::nullopt, {}, 0.0f, 0.0f, std::nullopt};
  };
  auto motif = [](std::string name) {
    return song::MotifInstance{std::move(name), "s", std::nullopt, {}, 0.0f, 0.0f, std::nullopt};
  };
  ListBank bank;
  Layer self("self");
  self.subtracks = {sub("self")};
  Layer a("a");
  a.subtracks = {sub("b")};
  // The path from a runs a, b, c and back to b. The error names the layer met again, b, and not
  // the one where the walk began.
  Layer b("b");
  b.subtracks = {sub("c")};
  Layer c("c");
  c.subtracks = {sub("b")};
  Layer leaf("leaf");
  leaf.notes = {note("x", 0.0f, 0.0f)};
  Layer twice("twice");
  // Placing a layer twice side by side is no cycle: leaf has left the path before its second
  // placement is reached.
  twice.subtracks = {sub("leaf"), sub("leaf")};
  Layer both("both");
  both.motifs = {motif("nope")};
  both.subtracks = {sub("missing")};
  Layer late("late");
  late.subtracks = {sub("leaf"), sub("missing")};
  // The layers both and late are absent from the bank because the starting layer is passed in
  // directly; only placed layers are looked up by name.
  bank.layers = {{"self", self}, {"a", a}, {"b", b}, {"c", c}, {"leaf", leaf}, {"twice", twice}};

  const struct {
    const Layer* layer;
    std::string error;
  } cases[] = {
      {&self, "cyclic subtrack 'self'"},
      {&a, "cyclic subtrack 'b'"},
      {&both, "unknown motif 'nope'"},  // motifs are checked before subtracks
      {&late, "unknown layer 'missing'"},
  };
  for (const auto& cs : cases) {
    auto flat = flatten(*cs.layer, bank);
    ASSERT_FALSE(flat);
    EXPECT_EQ(flat.error().message(), cs.error);
  }
  auto side_by_side = flatten(twice, bank);
  ASSERT_TRUE(side_by_side);
  EXPECT_EQ(side_by_side->size(), 2u);
}

}  // namespace
}  // namespace songloom::track::player

namespace songloom::track::player {
namespace {

TEST(Flatten, ALayerThatMultipliesItsNotesIsCutAtTheLimit) {
  // Each layer places the next one twice: thirty levels would give 2^29 notes, or as many
  // expansions when the last layer is empty.
  for (const bool leaf_has_a_note : {true, false}) {
    SCOPED_TRACE(leaf_has_a_note);
    testing::ListBank bank;
    constexpr int length = 30;
    // Every layer but the last places its successor at beats 0 and 1, so 30 layers double 29
    // times.
    for (int i = 0; i < length; ++i) {
      Layer layer(fmt::format("L{}", i));
      if (i + 1 < length) {
        for (const float start : {0.0f, 1.0f}) {
          layer.subtracks.push_back(song::SubtrackInstance{
              fmt::format("L{}", i + 1), std::nullopt, std::nullopt, {}, start, 0.0f, std::nullopt});
        }
      } else if (leaf_has_a_note) {
        layer.notes = {note("x", 0.0f, 0.0f)};
      }
      bank.layers.emplace_back(layer.name, layer);
    }
    // Reaching the limit counts as success, and the helper also checks that the path was unwound
    // after the cut. With an empty last layer no notes ever add up, so a limit on notes alone
    // would not end the walk in reasonable time.
    const auto flat = flatten(bank.layers.front().second, bank);
    ASSERT_TRUE(flat.has_value()) << flat.error().message();
    EXPECT_EQ(flat->size(), leaf_has_a_note ? max_flat_notes : 0u);
    if (leaf_has_a_note) {
      // The notes kept are the first ones of the depth-first walk, the whole first half.
      EXPECT_EQ(flat->front().note.start, 0.0f);
      // Each level adds 0 or 1 to the start, the outermost changing slowest, so note n, counted
      // from 0, starts at the number of ones in n written in binary: note 5 is 101 and starts at
      // 2. The last note kept therefore has an index with sixteen ones.
      EXPECT_EQ(flat->back().note.start, 16.0f);
    }
  }
}

}  // namespace
}  // namespace songloom::track::player
