/*
 * Parses layer bodies from lists of text lines and checks the resulting Layer, or the exact error
 * message. The first tests cover directive lines: their values, how one line splits into several
 * directives, and their errors. The next ones cover clip lines and the indented lines that attach
 * to them, followed by writing a layer back to text. The last two check line numbers of a body
 * nested in a larger document and the renaming of references.
 */
#include "songloom/layer.hpp"

#include <gtest/gtest.h>

#include "quiredoc/split.hpp"

#include <string>
#include <vector>

namespace {

using namespace songloom;

// Copies the literals into owned strings, so the result does not depend on the lifetime of the
// pointers passed in.
std::vector<std::string> body(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

std::string error_of(std::initializer_list<const char*> lines) {
  auto layer = Layer::parse(body(lines));
  // The marker turns a line that parses unexpectedly into a readable mismatch instead of an access
  // to an error that is not there.
  return layer ? std::string("(no error)") : layer.error().message();
}

TEST(LayerDirectives, Values) {
  auto layer = Layer::parse(body({"@volume 0.5 0.7", "@mute", "@solo yes", "@loop 16 skip 4", "@tuning just intonation",
                                  "@root 432", "@pan -0.25", "@effect lowpass 800"}));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->volume, 0.5f);
  // A bare @mute leaves the flag off; one of the words tried in the loop below is needed to turn
  // it on.
  EXPECT_FALSE(layer->mute);
  EXPECT_TRUE(layer->solo);
  EXPECT_EQ(layer->loop_beats, 16.0f);
  EXPECT_EQ(layer->loop_skip, 4.0f);
  // The value is the rest of the directive, spaces included.
  EXPECT_EQ(layer->tuning, "just intonation");
  EXPECT_EQ(layer->root, 432.0f);
  EXPECT_EQ(layer->pan, -0.25f);
  EXPECT_EQ(layer->effects.size(), 1u);

  auto bound = Layer::parse(body({"@volume 0.5", "@volume param intensity"}));
  ASSERT_TRUE(bound);
  // With no scale given it is 1, and the number set earlier stays beside the binding.
  EXPECT_EQ(bound->volume_binding, (VolumeBinding{"intensity", 1.0f}));
  EXPECT_EQ(bound->volume, 0.5f);
  auto unbound = Layer::parse(body({"@volume param intensity 2", "@volume 0.25"}));
  ASSERT_TRUE(unbound);
  // In the opposite order the plain number removes the binding, so the later @volume decides.
  EXPECT_FALSE(unbound->volume_binding);

  for (const char* flag : {"true", "yes", "on", "1"}) {
    // The temporary string lives until the end of the full expression, and body() has copied it by
    // then.
    auto muted = Layer::parse(body({("@mute " + std::string(flag)).c_str()}));
    ASSERT_TRUE(muted);
    EXPECT_TRUE(muted->mute) << flag;
  }
  auto empty_tuning = Layer::parse(body({"@tuning"}));
  ASSERT_TRUE(empty_tuning);
  EXPECT_EQ(empty_tuning->tuning, "");
}

TEST(LayerDirectives, SplitLines) {
  // In these cases an @ opens a directive when a letter follows it directly, even without a space
  // before it. So "@ volume 1" yields nothing, the first @ of "@@pan" is dropped, and "a@1" stays
  // part of the tuning.
  EXPECT_EQ(split_directives("@volume 1@pan 0.5"), (std::vector<std::string_view>{"volume 1", "pan 0.5"}));
  EXPECT_EQ(split_directives("@volume 0.5 @pan -0.3 @effect lowpass 800"),
            (std::vector<std::string_view>{"volume 0.5", "pan -0.3", "effect lowpass 800"}));
  EXPECT_TRUE(split_directives("@ volume 1").empty());
  EXPECT_EQ(split_directives("@@pan 1"), (std::vector<std::string_view>{"pan 1"}));
  EXPECT_EQ(split_directives("@tuning a@1"), (std::vector<std::string_view>{"tuning a@1"}));

  auto both = Layer::parse(body({"@volume 1@pan 0.5", "@ volume 3", "@@root 1"}));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->pan, 0.5f);
  // The line "@ volume 3" holds no directive and is passed over without an error, so the 1 from
  // the first line remains.
  EXPECT_EQ(both->volume, 1.0f);
  EXPECT_EQ(both->root, 1.0f);
}

TEST(LayerDirectives, Errors) {
  // Errors raised while reading a single line carry the line number twice, once from each nesting
  // level. Directive names are case-sensitive, and a number error quotes the whole text that was
  // tried, as in '0.5 0.2' for @pan.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"@volume", "line 1: line 1: @volume needs a value or 'param <name>'"},
      {"@volume param", "line 1: line 1: @volume param needs a parameter name"},
      {"@volume param x y", "line 1: line 1: invalid number for volume scale: 'y'"},
      {"@volume loud", "line 1: line 1: invalid number for volume: 'loud'"},
      {"@pan 0.5 0.2", "line 1: line 1: invalid number for pan: '0.5 0.2'"},
      {"@root", "line 1: line 1: invalid number for root: ''"},
      {"@mute maybe", "line 1: line 1: invalid bool for mute: 'maybe'"},
      {"@solo 2", "line 1: line 1: invalid bool for solo: '2'"},
      {"@loop", "line 1: line 1: loop needs a length"},
      {"@loop x", "line 1: line 1: invalid number for loop: 'x'"},
      {"@loop 16 4", "line 1: line 1: unexpected loop token '4'"},
      {"@loop 16 skip", "line 1: line 1: loop skip needs a value"},
      {"@loop 16 skip x", "line 1: line 1: invalid number for skip: 'x'"},
      {"@loop 16 skip 4 8", "line 1: line 1: extra tokens after loop skip"},
      {"@reverb 0.5", "line 1: line 1: unknown layer directive 'reverb'"},
      {"@Volume 1", "line 1: line 1: unknown layer directive 'Volume'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of({c.line}), c.message) << c.line;
}

TEST(LayerBody, IndentedLinesNeedTheirClip) {
  const struct {
    std::vector<std::string> lines;
    const char* message;
    // Set when the body itself rejects the line for lack of a matching clip; empty when the line's
    // own parser fails, where just the message is compared.
    std::optional<LayerBodyError> body_error;
  } cases[] = {
      {body({"  pitch 0 0, 1 2"}), "line 1: indented pitch/volume curve without a preceding note",
       LayerBodyError::CurveWithoutNote},
      {body({"lead 0 0 1", "  note 0 skip"}),
       "line 2: indented override without a preceding motif or subtrack instance",
       LayerBodyError::OverrideWithoutPlacement},
      {body({"motif riff 0 lead", "", "  pitch 0 0, 1 2"}),
       "line 3: indented pitch/volume curve without a preceding note", LayerBodyError::CurveWithoutNote},
      {body({"motif riff 0 lead", "  skip 3"}),
       "line 2: line 2: placement override must be 'note' or 'trim', got 'skip'", std::nullopt},
      {body({"", "", "lead x"}), "line 3: line 3: invalid number for start: 'x'", std::nullopt},
  };
  for (const auto& c : cases) {
    auto layer = Layer::parse(c.lines);
    ASSERT_FALSE(layer) << c.message;
    EXPECT_EQ(layer.error().message(), c.message);
    if (c.body_error) {
      // The typed error sits inside the located one, so it is reached in two steps, each checked
      // for null before use.
      const auto* at = layer.error().get_if<quiredoc::ParseError::SectionAt>();
      ASSERT_NE(at, nullptr);
      const auto* inner = at->source.as<LayerBodyErrorValue>();
      ASSERT_NE(inner, nullptr);
      EXPECT_EQ(inner->error, *c.body_error);
    }
  }
}

TEST(LayerBody, ClipsCurvesAndOverrides) {
  auto layer =
      Layer::parse(body({"lead 4 0 1 \"a\"", "lead 0 0 1", "@pan 0.5", "  volume 0 1, 1 0", "lead 4 2 1 \"b\"",
                         "motif riff 8 bass", "  note 1 skip", "  trim 0 2", "subtrack drums 0", "\tnote 0 pitch 3"}));
  ASSERT_TRUE(layer);
  ASSERT_EQ(layer->notes.size(), 3u);
  // Notes come out ordered by start, so the second line of the body is now first. The two notes at
  // 4 keep their written order, "a" before "b".
  EXPECT_EQ(layer->notes[0].start, 0.0f);
  // The curve after the directive line still shapes the note above it.
  EXPECT_EQ(layer->notes[0].volume_curve.size(), 2u);
  EXPECT_EQ(layer->notes[1].text, "a");
  EXPECT_EQ(layer->notes[2].text, "b");
  ASSERT_EQ(layer->motifs.size(), 1u);
  // The trim line fills its own field and is not counted among the overrides.
  EXPECT_EQ(layer->motifs[0].overrides.size(), 1u);
  EXPECT_EQ(layer->motifs[0].trim, (song::Trim{0, 2}));
  ASSERT_EQ(layer->subtracks.size(), 1u);
  // This override line was indented with a tab, which works like leading spaces.
  EXPECT_EQ(layer->subtracks[0].overrides[0].pitch, 3.0f);
}

TEST(LayerBody, DirectiveLine) {
  Layer defaults;
  // Default values are left out, so an untouched layer writes nothing at all.
  EXPECT_EQ(layer_directives(defaults), "");
  std::string out;
  defaults.serialize(out);
  EXPECT_EQ(out, "");

  auto layer = Layer::parse(body({"@volume 0.5 @pan -0.25 @mute true @loop 16 skip 4 @tuning just @root 432"}));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer_directives(*layer), "@volume 0.5 @pan -0.25 @mute true @loop 16 skip 4 @tuning just @root 432");

  Layer bound;
  bound.volume = 0.25f;
  // Half the gap between 1 and the next float is 2^-24, so the sum rounds to exactly 1.0f. A scale
  // of 1 is then omitted from the text.
  bound.volume_binding = VolumeBinding{"intensity", 1.0f + 1.0f / 16777216.0f};
  // The binding takes the place of the plain number: the 0.25 is not written.
  EXPECT_EQ(layer_directives(bound), "@volume param intensity");
  bound.volume_binding->scale = 2.0f;
  EXPECT_EQ(layer_directives(bound), "@volume param intensity 2");
}

TEST(LayerBody, WrittenBodyReadsBack) {
  auto layer =
      Layer::parse(body({"@volume param level 0.5 @effect reverb hall", "lead 4 0 1", "lead 0 7 0.5 glide 2 \"la\"",
                         "  volume 0 1, 0.5 0.2, 1 0", "motif riff 8 bass transpose -12", "  note 1 skip text \"x y\"",
                         "  trim 1 2", "subtrack drums 0 kit tuning just", "  note 0 pitch-curve 0 0, 1 5"}));
  ASSERT_TRUE(layer) << layer.error().message();
  std::string out;
  layer->serialize(out);
  std::vector<std::string> lines;
  // Relies on every written line, the last one included, ending in a newline: without one, find
  // gives npos and end + 1 wraps to 0.
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  auto again = Layer::parse(lines);
  ASSERT_TRUE(again) << out;
  EXPECT_EQ(*again, *layer) << out;
  std::string second;
  again->serialize(second);
  // Writing must settle after one pass. The text is compared between the two writes and not with
  // the input, whose spelling and order may differ.
  EXPECT_EQ(second, out);
}

TEST(LayerBody, NestedErrorsCarryTheDocumentLine) {
  quiredoc::Instance instance{"bass", body({"lead 0 0 1", "", "@volume x"}), {}, 12};
  auto layer = Layer::parse_nested(instance);
  ASSERT_FALSE(layer);
  EXPECT_EQ(layer.error().message(), "line 14: line 3: invalid number for volume: 'x'");
  instance.lines = body({"lead 0 0 1"});
  auto named = Layer::parse_nested(instance);
  ASSERT_TRUE(named);
  // The name comes from the instance, as the body lines do not contain it.
  EXPECT_EQ(named->name, "bass");
}

// Every kind of reference uses the same word, so a field that the rename skips, or one it should
// leave alone, shows up at once.
TEST(LayerRenames, EveryReferenceButTheParameter) {
  auto layer = Layer::parse(body({"@volume param lead @tuning lead @effect reverb lead", "lead 0 0 1",
                                  "motif lead 0 lead tuning lead", "subtrack lead 0 lead tuning lead"}));
  ASSERT_TRUE(layer) << layer.error().message();
  // Set by hand because parse() sees the body lines alone.
  layer->name = "lead";
  layer->rename_references(quiredoc::RenameMap{{"lead", "Kit::lead"}});
  EXPECT_EQ(layer->name, "Kit::lead");
  // Parameters are not part of the rename, so the binding keeps its name although the map contains
  // it.
  EXPECT_EQ(layer->volume_binding->param, "lead");
  EXPECT_EQ(layer->tuning, "Kit::lead");
  EXPECT_EQ(layer->notes[0].sound, "Kit::lead");
  // Comparing the whole instance also shows that the times, overrides and trim were left
  // untouched.
  EXPECT_EQ(layer->motifs[0], (song::MotifInstance{"Kit::lead", "Kit::lead", "Kit::lead", {}, 0.0f, 0.0f, {}}));
  EXPECT_EQ(layer->subtracks[0].layer, "Kit::lead");
  EXPECT_EQ(layer->subtracks[0].sound, "Kit::lead");
  EXPECT_EQ(layer->subtracks[0].tuning, "Kit::lead");
  EXPECT_EQ(std::get<song::effects::ReverbNamed>(layer->effects[0].kind).name, "Kit::lead");
}

}  // namespace
