/*
 * Compiles the menu song and each course song into a song program and checks the structure of the
 * result; no audio is rendered. Songs and layers are looked up by name in the program's document,
 * so the checks cover what a name resolves to as well as the lists that hold it. One table of
 * courses drives the main test, which finds the course's own song and the two race songs, "loop"
 * and "final", and compares their tempo, length, layers and jumps.
 */
#include "sound/songs.hpp"

#include "songloom/track/multisong/resolve.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rallox::sound {
namespace {

using songloom::track::multisong::resolve_layer;
using songloom::track::multisong::resolve_song;
using Names = std::vector<std::string>;

// Sets nothing but the target, so an equality check against the result compares with a jump whose
// other fields are at their defaults.
songloom::Jump plain_jump(std::string target) {
  songloom::Jump jump;
  jump.target = std::move(target);
  return jump;
}

// The ASSERT inside needs a void function and leaves only this helper, so the calling test carries
// on after a failed lookup.
void expect_layers_resolve(const songloom::track::graph::SongProgram& program, const songloom::Song& song) {
  for (const std::string& name : song.layers) {
    const songloom::Layer* layer = resolve_layer(program.document, name);
    ASSERT_NE(layer, nullptr) << name;
    // One kind of content is enough: a layer made only of motifs or subtracks passes without any
    // notes of its own.
    EXPECT_FALSE(layer->notes.empty() && layer->motifs.empty() && layer->subtracks.empty()) << name << " is empty";
  }
}

TEST(SongProgramsTest, MenuCompilesWithItsFourLayers) {
  auto program = menu_program();
  ASSERT_TRUE(program.has_value()) << program.error().message();
  EXPECT_EQ(program->entry, "menu");
  const songloom::Song* song = program->entry_song();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->layers, (Names{"Bass", "Lead", "Pad", "Drums"}));
  expect_layers_resolve(*program, *song);
  EXPECT_TRUE(program->cyclic_subtracks().empty());
  for (const std::string& name : song->layers)
    EXPECT_EQ(resolve_layer(program->document, name)->loop_beats, 24.0f) << name;
}

struct CourseCase {
  rallox_logic::TrackVariant theme;
  const char* song;
  float loop;
  Names layers;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<CourseCase>& course_cases() {
  using T = rallox_logic::TrackVariant;
  const Names full{"Bass", "Lead", "Pad", "Drums"};
  static const std::vector<CourseCase> cases{
      {T::Normal, "normal", 8, full},
      {T::Water, "water", 14.5f, full},
      {T::Ice, "ice", 12, full},
      {T::Mud, "mud", 12, full},
      {T::Turbo, "turbo", 12, full},
      {T::Speed, "speed", 12, full},
      {T::Lava, "lava", 16, full},
      {T::Split, "split", 12.5f, full},
      {T::Zigzag, "zigzag", 12, {"Bass", "Lead", "Drums"}},
      {T::Dragstrip, "dragstrip", 12, full},
      {T::Marathon, "marathon", 16, full},
      {T::Finale, "finale", 16, full},
  };
  return cases;
}

TEST(SongProgramsTest, EveryCourseCompilesIntoALoopThatHandsOverToTheFinalLap) {
  for (const CourseCase& c : course_cases()) {
    SCOPED_TRACE(c.song);
    // The enum's numeric value is the theme index that racing_program takes.
    auto program = racing_program(static_cast<std::size_t>(c.theme));
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->entry, "loop");
    EXPECT_TRUE(program->cyclic_subtracks().empty());
    EXPECT_TRUE(program->unresolved_jump_targets().empty());

    const songloom::Song* original = resolve_song(program->document, c.song);
    const songloom::Song* loop = resolve_song(program->document, "loop");
    const songloom::Song* final_song = resolve_song(program->document, "final");
    ASSERT_NE(original, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(final_song, nullptr);
    // This compares pointers: the entry has to be the very object the name "loop" resolves to, not
    // an equal copy.
    EXPECT_EQ(program->entry_song(), loop);
    EXPECT_EQ(original->layers, c.layers);
    expect_layers_resolve(*program, *original);

    // Both variants keep the course song's tempo and last one pass of its longest loop.
    EXPECT_EQ(loop->bpm, original->bpm);
    EXPECT_EQ(final_song->bpm, original->bpm);
    EXPECT_EQ(loop->length, c.loop);
    EXPECT_EQ(final_song->length, c.loop);
    EXPECT_EQ(loop->layers, c.layers);
    Names with_final = c.layers;
    with_final.push_back("Final Lead");
    EXPECT_EQ(final_song->layers, with_final);

    // The order is part of the check: the conditional jump comes first and the plain repeat
    // second. A lap value of 0 fails the condition, 1 meets it.
    ASSERT_EQ(loop->jumps.size(), 2u);
    EXPECT_EQ(loop->jumps[0].target, "final");
    ASSERT_TRUE(loop->jumps[0].condition.has_value());
    EXPECT_EQ(loop->jumps[0].condition->source, (decltype(loop->jumps[0].condition->source){std::string("lap")}));
    EXPECT_EQ(loop->jumps[0].condition->comparison, songloom::Comparison::GreaterEqual);
    EXPECT_EQ(loop->jumps[0].condition->value, 1.0f);
    EXPECT_EQ(loop->jumps[1], plain_jump("loop"));
    ASSERT_EQ(final_song->jumps.size(), 1u);
    // The final song's only jump leads back to itself, so no jump returns to the loop.
    EXPECT_EQ(final_song->jumps[0], plain_jump("final"));

    // The final lead is the Lead an octave up on the lead sound, a little quieter.
    const songloom::Layer* lead = resolve_layer(program->document, "Lead");
    const songloom::Layer* final_lead = resolve_layer(program->document, "Final Lead");
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(final_lead, nullptr);
    // EXPECT_EQ on floats is exact, so the program must hold the same float as this product, not
    // one merely close to it.
    EXPECT_EQ(final_lead->volume, 0.8f * lead->volume);
    EXPECT_EQ(final_lead->loop_beats, lead->loop_beats);
    EXPECT_EQ(final_lead->effects, lead->effects);
    ASSERT_EQ(final_lead->notes.size(), lead->notes.size());
    ASSERT_FALSE(lead->notes.empty());
    for (std::size_t i = 0; i < lead->notes.size(); ++i) {
      // Starts from the Lead's own note and changes two fields, so start, length and volume must
      // carry over untouched.
      songloom::song::Note expected = lead->notes[i];
      expected.sound = "lead";
      expected.pitch = expected.pitch + 12.0f;
      EXPECT_EQ(final_lead->notes[i], expected) << "note " << i;
    }
  }
}

TEST(SongProgramsTest, ThemesBeyondTheCoursesHaveNoMusic) {
  // Indices start at 0, which makes theme_count the first one past the last course.
  EXPECT_FALSE(racing_program(theme_count).has_value());
  EXPECT_FALSE(racing_program(255).has_value());
}

}  // namespace
}  // namespace rallox::sound
