/*
 * Checks the built-in sound and song texts as they are written, before any program is compiled
 * from them. A small reader splits a text into blocks and items; the format's own parsers then
 * turn the item lines into sounds, effects and notes. The results are compared with tables: full
 * settings for each sound, each note for the menu, and one row per course for tempo, loop,
 * volumes, effects and sounds used. Effects in the tables are written as text and go through the
 * same parser, so both sides are compared as parsed values.
 */
#include "sound/songs.hpp"

#include "songloom/track/format/clips.hpp"
#include "songloom/track/format/sounds.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace rallox::sound {
namespace {

namespace format = songloom::track::format;
using songloom::song::Curve;
using songloom::song::Harmonic;
using songloom::song::Sound;

// A level-2 item of a document: its name and body lines.
struct Item {
  std::string name;
  // Blank lines are kept, so a line's index plus one is its number within the item, counted from
  // just below the header.
  std::vector<std::string> lines;
};

// A small reader of the block structure, enough to look inside the built-in texts: preamble
// lines, then "# Block" headers holding "## item" headers.
struct Blocks {
  std::vector<std::string> preamble;
  // A map sorts by name, so the sequence in which blocks appear in the text is kept separately in
  // `order`.
  std::map<std::string, std::vector<Item>> blocks;
  std::vector<std::string> order;
};

// Walks the text line by line and files each line under the latest header seen. A newline at the
// very end adds no empty last line: for "a\n", `pos` becomes 2, the size of the text, and the loop
// stops after one line.
Blocks split_blocks(std::string_view text) {
  Blocks result;
  std::string block;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline runs to the end of the text. `pos` then ends up one past the
    // size, which also ends the loop.
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    // Both prefixes include the space, so "## x" can't match the test for "# " below. A line that
    // starts with "### " matches neither and is treated as body text.
    if (line.starts_with("## ")) {
      result.blocks[block].push_back(Item{line.substr(3), {}});
    } else if (line.starts_with("# ")) {
      block = line.substr(2);
      // A block name that occurs twice is listed twice here, while its items are gathered under
      // the one map entry.
      result.order.push_back(block);
      // Creates the entry even when no item follows, so that a later `at` finds an empty block
      // instead of throwing.
      result.blocks[block];
    } else if (block.empty()) {
      result.preamble.push_back(line);
    } else if (!result.blocks[block].empty()) {
      // Body lines belong to the item opened last, and blank ones are included.
      result.blocks[block].back().lines.push_back(line);
    } else {
      // Between a block header and its first item only blank lines are accepted. Anything else is
      // reported and dropped, since there is no item to hold it.
      EXPECT_TRUE(line.empty()) << "stray block line '" << line << "'";
    }
  }
  return result;
}

// ---- sounds.track ----

Sound expected_sound(std::vector<Harmonic> harmonics, float attack, float decay, Curve decay_curve, float sustain,
                     float volume, float distortion = 0.0f, float noise = 0.0f) {
  // Fields not set below, such as those for the slide, keep the defaults of Sound. A row that
  // needs them sets them after the table is built.
  Sound s;
  s.harmonics = std::move(harmonics);
  // The attack has the ease curve in every expected sound; only the curve of the decay varies and
  // is a parameter.
  s.attack = {attack, Curve::ease()};
  s.decay = {decay, decay_curve};
  s.sustain = sustain;
  s.volume = volume;
  s.distortion = distortion;
  s.noise = noise;
  return s;
}

// Keeps the table rows short. The fourth field is zero in every expected harmonic.
Harmonic h(const char* wave, float multiplier, float weight) { return Harmonic{wave, multiplier, weight, 0.0f}; }

TEST(SoundsTrackTest, HoldsTheTwelveSoundsInOrderAsTheirTableSays) {
  const Curve ease = Curve::ease();
  // Used for the decay of the kick, snare and hihat; the other nine sounds decay with the ease
  // curve.
  const Curve out = Curve::ease_out_only();
  std::vector<std::pair<std::string, Sound>> expected{
      {"chiptune", expected_sound({h("triangle", 1, 0.6f), h("soft_square", 1, 0.2f), h("sine", 2, 0.1f),
                                   h("triangle", 0.5f, 0.1f)},
                                  0.005f, 0.05f, ease, 0.9f, 0.5f)},
      {"guitar",
       expected_sound({h("sine", 1, 0.3f), h("triangle", 1, 0.3f), h("soft_square", 1, 0.25f), h("sine", 2, 0.15f)},
                      0.005f, 0.05f, ease, 0.9f, 0.45f, 1.2f)},
      {"bass", expected_sound({h("sine", 1, 0.5f), h("triangle", 1, 0.3f), h("triangle", 0.5f, 0.25f)}, 0.005f, 0.05f,
                              ease, 0.9f, 0.55f)},
      {"bass_dirty", expected_sound({h("sine", 1, 0.4f), h("triangle", 1, 0.2f), h("soft_square", 1, 0.15f),
                                     h("triangle", 0.5f, 0.3f)},
                                    0.005f, 0.05f, ease, 0.9f, 0.55f, 1.2f)},
      {"pad",
       expected_sound({h("sine", 1, 0.6f), h("triangle", 1, 0.3f), h("sine", 2, 0.1f)}, 0.05f, 0.2f, ease, 0.8f, 0.5f)},
      {"lead", expected_sound({h("triangle", 1, 0.5f), h("soft_square", 1, 0.3f), h("sine", 2, 0.15f)}, 0.01f, 0.06f,
                              ease, 0.9f, 0.5f, 0.8f)},
      {"kick", expected_sound({h("sine", 0.14f, 1)}, 0.001f, 0.09f, out, 1.0f, 1.0f)},
      {"snare", expected_sound({h("soft_square", 0.45f, 0.25f)}, 0.001f, 0.09f, out, 1.0f, 0.6f, 0.0f, 0.85f)},
      {"hihat", expected_sound({h("soft_square", 8, 0.05f)}, 0.001f, 0.04f, out, 1.0f, 0.35f, 0.0f, 1.0f)},
      {"engine_smooth",
       expected_sound({h("sine", 1, 0.6f), h("triangle", 1, 0.3f), h("soft_square", 1, 0.1f)}, 0, 0, ease, 1, 0.08f)},
      {"engine_medium",
       expected_sound({h("sine", 1, 0.4f), h("triangle", 1, 0.3f), h("soft_square", 1, 0.3f)}, 0, 0, ease, 1, 0.08f)},
      {"engine_rough",
       expected_sound({h("sine", 1, 0.2f), h("triangle", 1, 0.3f), h("soft_square", 1, 0.5f)}, 0, 0, ease, 1, 0.08f)},
  };
  // Index 6 is the kick, counting chiptune as 0. A row added or removed before it shifts the
  // index, and the slide would then go to another sound.
  expected[6].second.slide_amount = 18.0f;
  expected[6].second.slide_time = 0.045f;

  const Blocks blocks = split_blocks(sounds_track());
  // The text must hold this single block and no other. If it were missing, the `at` below would
  // throw and end the test.
  EXPECT_EQ(blocks.order, std::vector<std::string>{"Sounds"});
  const std::vector<Item>& items = blocks.blocks.at("Sounds");
  // Fatal, because the loop uses one index for both lists and would run past the shorter one.
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].name);
    EXPECT_EQ(items[i].name, expected[i].first);
    auto sound = format::parse_sound(items[i].lines);
    ASSERT_TRUE(sound.has_value()) << sound.error().message();
    // Compares the whole sound at once, with exact floats, so the literals in the table must round
    // to the same values as the numbers in the text.
    EXPECT_EQ(*sound, expected[i].second);
  }
  EXPECT_TRUE(sounds_track().ends_with("\n"));
}

// Looks at the layout of the lines, which the comparison of parsed sounds can't see: two harmonics
// on one line could parse to the same sound.
TEST(SoundsTrackTest, OneHarmonicOrSettingPerLine) {
  const Blocks blocks = split_blocks(sounds_track());
  for (const Item& item : blocks.blocks.at("Sounds")) {
    auto sound = format::parse_sound(item.lines);
    ASSERT_TRUE(sound.has_value());
    std::size_t settings = 0, harmonics = 0;
    for (const std::string& line : item.lines) {
      if (line.empty()) continue;
      (line.starts_with("@") ? settings : harmonics) += 1;
      if (line.starts_with("@")) {
        // The search starts after the leading '@', so a second directive on the same line is
        // found.
        EXPECT_EQ(line.find('@', 1), std::string::npos) << line;
      }
    }
    // Compares lines with parsed harmonics. Two harmonics written on one line would give 1 against
    // 2 and fail.
    EXPECT_EQ(harmonics, sound->harmonics.size()) << item.name;
  }
}

// ---- Songs ----

struct LayerText {
  // Empty when the text has no such directive, which keeps a missing volume apart from a volume of
  // 0.
  std::optional<float> volume;
  std::optional<float> loop;
  std::vector<songloom::song::Effect> effects;
  std::vector<songloom::song::Note> notes;
};

struct SongText {
  std::vector<std::string> preamble;
  std::string song;
  std::optional<float> tempo;
  // Names in the order of the song's layer directives. The layers actually defined are in
  // `layer_items`, and the two need not agree until a test compares them.
  std::vector<std::string> layers;
  // Whole lines of any song directive other than tempo and layer. The tests expect none.
  std::vector<std::string> other_song_directives;
  std::map<std::string, LayerText> layer_items;
  std::vector<std::string> blocks;
};

// A failed parse is recorded as a test failure and reading goes on with 0, so callers need no
// error path of their own.
float number(std::string_view text) {
  auto value = format::parse_float(text, 0, "test");
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(0.0f);
}

// Collects what the text says and leaves judging the values to the tests. It returns a value, so
// the fatal ASSERT macros can't be used here; bad lines are reported with EXPECT and then skipped.
SongText read_song(std::string_view text) {
  SongText result;
  const Blocks blocks = split_blocks(text);
  result.preamble = blocks.preamble;
  result.blocks = blocks.order;
  // `at` throws when the block is missing, which GoogleTest reports as a failure of the running
  // test.
  const auto& songs = blocks.blocks.at("Songs");
  EXPECT_EQ(songs.size(), 1u);
  result.song = songs.at(0).name;
  for (const std::string& line : songs.at(0).lines) {
    if (line.empty()) continue;
    const auto d = format::directive(line);
    EXPECT_TRUE(d.has_value()) << line;
    if (!d) continue;
    if (d->name == "tempo") {
      // With two tempo lines the later one would win.
      result.tempo = number(d->value);
    } else if (d->name == "layer") {
      result.layers.emplace_back(d->value);
    } else {
      result.other_song_directives.push_back(line);
    }
  }
  for (const Item& item : blocks.blocks.at("Layers")) {
    // Creates the entry even for an item with no lines. A second item of the same name would add
    // its notes to the first.
    LayerText& layer = result.layer_items[item.name];
    std::size_t line_number = 0;
    for (const std::string& line : item.lines) {
      // Counted before blank lines are skipped, so the number given to the parsers is the line's
      // place within the item, starting at 1, not its place in the whole text.
      ++line_number;
      if (line.empty()) continue;
      // Directives are tried first; a line that isn't one has to be a note.
      if (const auto d = format::directive(line)) {
        if (d->name == "volume") {
          layer.volume = number(d->value);
        } else if (d->name == "loop") {
          layer.loop = number(d->value);
        } else if (d->name == "effect") {
          auto effect = format::parse_effect(d->value, line_number);
          EXPECT_TRUE(effect.has_value()) << line;
          if (effect) layer.effects.push_back(*effect);
        } else {
          // An unknown directive fails the test instead of being passed over, so a new kind of
          // setting has to be added to this reader too.
          ADD_FAILURE() << "unexpected layer directive " << line;
        }
        continue;
      }
      auto note = format::parse_note_line(line, line_number);
      EXPECT_TRUE(note.has_value()) << item.name << ": " << line;
      if (note) layer.notes.push_back(*note);
    }
  }
  return result;
}

std::set<std::string> sound_names() {
  std::set<std::string> names;
  const Blocks blocks = split_blocks(sounds_track());
  for (const Item& item : blocks.blocks.at("Sounds")) names.insert(item.name);
  return names;
}

// Parses an effect from a table as the song reader parses one from a text, so a number such as
// 0.18 becomes the same float on both sides and exact comparison works.
songloom::song::Effect effect(std::string_view text) {
  auto parsed = format::parse_effect(text, 1);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value();
}

TEST(MenuTrackTest, IsTheMenuSongNoteForNote) {
  const SongText menu = read_song(menu_track());
  EXPECT_EQ(menu.preamble.at(0), "@import sounds.track");
  EXPECT_EQ(menu.song, "menu");
  EXPECT_EQ(menu.tempo, 90.0f);
  EXPECT_EQ(menu.layers, (std::vector<std::string>{"Bass", "Lead", "Pad", "Drums"}));
  EXPECT_TRUE(menu.other_song_directives.empty());
  EXPECT_EQ(menu.blocks, (std::vector<std::string>{"Songs", "Layers"}));

  // An expected note, filled by position: {"bass", 0, -24, 4, 1} starts at beat 0 with pitch -24,
  // lasts 4 beats and has volume 1.
  struct N {
    const char* sound;
    float start, pitch, length, volume;
  };
  // The ASSERTs in the lambda leave only the lambda, so the layers after a failing one are still
  // checked.
  const auto check_layer = [&](const char* name, float volume, std::vector<std::string_view> effects,
                               const std::vector<N>& notes) {
    SCOPED_TRACE(name);
    const LayerText& layer = menu.layer_items.at(name);
    EXPECT_EQ(layer.volume, volume);
    EXPECT_EQ(layer.loop, 24.0f);
    // The sizes are checked before the loops, which index the parsed list by positions from the
    // expected one.
    ASSERT_EQ(layer.effects.size(), effects.size());
    for (std::size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(layer.effects[i], effect(effects[i]));
    ASSERT_EQ(layer.notes.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const auto& n = layer.notes[i];
      EXPECT_EQ(n.sound, notes[i].sound) << i;
      EXPECT_EQ(n.start, notes[i].start) << i;
      EXPECT_EQ(n.pitch, notes[i].pitch) << i;
      EXPECT_EQ(n.duration(), notes[i].length) << i;
      EXPECT_EQ(n.volume, notes[i].volume) << i;
    }
  };
  check_layer("Bass", 0.7f, {"lowpass 700"}, {{"bass", 0, -24, 4, 1}});
  std::vector<N> lead;
  // Each row is start, pitch and length; sound and volume are the same for the whole layer. Gaps
  // between rows are rests: the note at 5 lasts half a beat and the next starts at 6, which leaves
  // silence from 5.5 to 6.
  for (const auto& [s, p, l] : std::vector<std::tuple<float, float, float>>{{0, -12, 1},
                                                                            {1, -9, 1},
                                                                            {2, -5, 2},
                                                                            {4, -16, 1},
                                                                            {5, -12, 0.5f},
                                                                            {6, -9, 1.5f},
                                                                            {8, -9, 1},
                                                                            {9, -5, 1},
                                                                            {10, -2, 2},
                                                                            {12, -14, 1},
                                                                            {13, -10, 0.5f},
                                                                            {14, -5, 1.5f},
                                                                            {16, -12, 2},
                                                                            {20, -16, 2},
                                                                            {22, -12, 1}}) {
    lead.push_back({"chiptune", s, p, l, 1});
  }
  check_layer("Lead", 0.55f, {"echo 0.18 0.3 0.2"}, lead);
  std::vector<N> pad;
  for (const auto& [s, p, l] : std::vector<std::tuple<float, float, float>>{
           {0, -12, 2}, {4, -16, 2}, {8, -9, 2}, {12, -14, 2}, {16, -12, 2}, {20, -16, 2}, {22, -14, 1}}) {
    pad.push_back({"pad", s, p, l, 1});
  }
  check_layer("Pad", 0.3f, {"lowpass 1500"}, pad);
  std::vector<N> drums;
  // A hihat falls on every half beat and a kick on every fourth beat, which makes 24 + 6 = 30
  // notes. Notes are compared by position, so the text must list them in this order: kick at 0,
  // hihat at 0.5, hihat at 1.5, and so on.
  for (int beat = 0; beat < 24; ++beat) {
    if (beat % 4 == 0) drums.push_back({"kick", static_cast<float>(beat), 0, 0.25f, 1});
    drums.push_back({"hihat", beat + 0.5f, 0, 0.1f, 0.4f});
  }
  check_layer("Drums", 0.3f, {}, drums);
}

// What one layer of a course must hold. The set names exactly the sounds its notes use, and an
// empty effect means that the layer has none.
struct LayerRow {
  std::set<std::string> sounds;
  float volume;
  std::optional<std::string_view> effect;
};

struct CourseRow {
  rallox_logic::TrackVariant theme;
  std::string song;
  float tempo;
  float loop;
  LayerRow bass, lead;
  // Empty for a course without this layer, as with zigzag.
  std::optional<LayerRow> pad;
  LayerRow drums;
};

// The rows are filled by position, and {} in a layer's third place stands for no effect. The
// effect views point at string literals, so they stay valid in the returned copy.
std::vector<CourseRow> course_rows() {
  using T = rallox_logic::TrackVariant;
  const std::set<std::string> kit3{"kick", "snare", "hihat"};
  const std::set<std::string> kit2{"kick", "hihat"};
  return {
      {T::Normal,
       "normal",
       105,
       8,
       {{"bass_dirty"}, 0.7f, {}},
       {{"guitar"}, 0.55f, "echo 0.12 0.3 0.2"},
       LayerRow{{"chiptune"}, 0.3f, "highpass 500"},
       {kit3, 0.5f, {}}},
      {T::Water,
       "water",
       82.5f,
       14.5f,
       {{"bass"}, 0.7f, "lowpass 800"},
       {{"chiptune"}, 0.55f, "echo 0.22 0.4 0.25"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1400"},
       {kit2, 0.3f, {}}},
      {T::Ice,
       "ice",
       75,
       12,
       {{"bass"}, 0.7f, "lowpass 600"},
       {{"chiptune"}, 0.55f, "echo 0.3 0.5 0.3"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1200"},
       {kit2, 0.35f, {}}},
      {T::Mud,
       "mud",
       82.5f,
       12,
       {{"bass_dirty"}, 0.7f, "lowpass 500"},
       {{"guitar"}, 0.55f, "lowpass 2000"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1000"},
       {kit3, 0.45f, {}}},
      {T::Turbo,
       "turbo",
       135,
       12,
       {{"bass_dirty"}, 0.7f, {}},
       {{"lead"}, 0.55f, "echo 0.1 0.25 0.18"},
       LayerRow{{"chiptune"}, 0.3f, "highpass 600"},
       {kit3, 0.5f, {}}},
      {T::Speed,
       "speed",
       120,
       12,
       {{"bass_dirty"}, 0.7f, {}},
       {{"lead"}, 0.55f, "echo 0.08 0.2 0.15"},
       LayerRow{{"chiptune"}, 0.3f, "highpass 700"},
       {kit3, 0.5f, {}}},
      {T::Lava,
       "lava",
       90,
       16,
       {{"bass_dirty"}, 0.7f, "lowpass 600"},
       {{"guitar"}, 0.55f, "echo 0.16 0.4 0.2"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1200"},
       {kit3, 0.5f, {}}},
      {T::Split,
       "split",
       105,
       12.5f,
       {{"bass"}, 0.7f, "lowpass 900"},
       {{"chiptune"}, 0.55f, "echo 0.14 0.3 0.2"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1500"},
       {kit2, 0.4f, {}}},
      {T::Zigzag,
       "zigzag",
       120,
       12,
       {{"bass_dirty"}, 0.7f, {}},
       {{"lead"}, 0.55f, "tremolo 6 0.3"},
       std::nullopt,
       {kit3, 0.45f, {}}},
      {T::Dragstrip,
       "dragstrip",
       142.5f,
       12,
       {{"bass_dirty"}, 0.7f, {}},
       {{"guitar"}, 0.55f, "echo 0.08 0.3 0.18"},
       LayerRow{{"chiptune"}, 0.3f, "highpass 800"},
       {kit3, 0.5f, {}}},
      {T::Marathon,
       "marathon",
       97.5f,
       16,
       {{"bass"}, 0.7f, "lowpass 800"},
       {{"chiptune"}, 0.55f, "echo 0.2 0.35 0.22"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1400"},
       {kit3, 0.45f, {}}},
      {T::Finale,
       "finale",
       112.5f,
       16,
       {{"bass_dirty"}, 0.7f, "lowpass 700"},
       {{"guitar"}, 0.55f, "echo 0.15 0.4 0.25"},
       LayerRow{{"pad"}, 0.3f, "lowpass 1300"},
       {kit3, 0.5f, {}}},
  };
}

TEST(CourseTracksTest, EachCourseSongMatchesItsRow) {
  const std::set<std::string> defined = sound_names();
  for (const CourseRow& row : course_rows()) {
    SCOPED_TRACE(row.song);
    const std::string_view text = course_track(row.theme);
    // Both limits count the bytes of the whole text and are inclusive. An edit can leave the song
    // valid and still break them.
    EXPECT_GE(text.size(), 801u);
    EXPECT_LE(text.size(), 1996u);
    EXPECT_TRUE(text.starts_with("@import sounds.track\n"));
    EXPECT_TRUE(text.ends_with("\n"));

    const SongText song = read_song(text);
    EXPECT_EQ(song.preamble.at(0), "@import sounds.track");
    EXPECT_EQ(song.song, row.song);
    // The compiled race program uses "loop" and "final" for its own two songs, so a course song
    // may not take either name. The check for "Final Lead" below does the same for the added
    // layer.
    EXPECT_NE(song.song, "loop");
    EXPECT_NE(song.song, "final");
    EXPECT_EQ(song.tempo, row.tempo);
    EXPECT_TRUE(song.other_song_directives.empty());
    // Builds the expected order, with Pad going in before Drums when the row has one. For zigzag
    // this gives Bass, Lead, Drums.
    std::vector<std::string> layers{"Bass", "Lead"};
    if (row.pad) layers.push_back("Pad");
    layers.push_back("Drums");
    EXPECT_EQ(song.layers, layers);
    // Catches a layer that is defined in the text but not listed by the song.
    EXPECT_EQ(song.layer_items.size(), layers.size());
    EXPECT_EQ(song.layer_items.count("Final Lead"), 0u);

    const auto check = [&](const std::string& name, const LayerRow& expected) {
      SCOPED_TRACE(name);
      // Fatal, so that the `at` below always finds its layer.
      ASSERT_EQ(song.layer_items.count(name), 1u);
      const LayerText& layer = song.layer_items.at(name);
      EXPECT_EQ(layer.volume, expected.volume);
      EXPECT_EQ(layer.loop, row.loop);
      if (expected.effect) {
        // One effect at most: a second one in the text fails here even if the first is right.
        ASSERT_EQ(layer.effects.size(), 1u);
        EXPECT_EQ(layer.effects[0], effect(*expected.effect));
      } else {
        EXPECT_TRUE(layer.effects.empty());
      }
      EXPECT_GE(layer.notes.size(), 4u);
      std::set<std::string> used;
      for (const auto& note : layer.notes) {
        used.insert(note.sound);
        EXPECT_TRUE(defined.contains(note.sound)) << note.sound;
        // Everything sounds inside the loop, so each pass joins the next without a cut note.
        EXPECT_GE(note.start, 0.0f);
        EXPECT_GT(note.duration(), 0.0f);
        // A note may end exactly on the loop's end: in water, with its loop of 14.5 beats, a note
        // that starts at 14 may last 0.5 but no longer.
        EXPECT_LE(note.start + note.duration(), row.loop) << note.sound << " at " << note.start;
        EXPECT_GE(note.pitch, -36.0f);
        EXPECT_LE(note.pitch, 24.0f);
      }
      // Set equality works both ways: a sound missing from the row fails, and so does a listed
      // sound that no note plays. A snare in water's drums, for example, would be one too many.
      EXPECT_EQ(used, expected.sounds);
    };
    check("Bass", row.bass);
    check("Lead", row.lead);
    if (row.pad) check("Pad", *row.pad);
    check("Drums", row.drums);
  }
}

// Views in a set compare by their characters, not their addresses, so two themes with the same
// text would leave the set one short.
TEST(CourseTracksTest, EveryThemeHasItsOwnText) {
  std::set<std::string_view> texts;
  for (std::size_t theme = 0; theme < theme_count; ++theme) {
    texts.insert(course_track(static_cast<rallox_logic::TrackVariant>(theme)));
  }
  EXPECT_EQ(texts.size(), theme_count);
}

}  // namespace
}  // namespace rallox::sound
