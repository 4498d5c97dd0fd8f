/*
 * Checks how tunings, waves and reverb presets behave as items of a document section: the text of
 * their parse errors, the typed error beneath it, and equality after a write and a second read.
 * The error tests build one instance by hand with a chosen first line, so the line arithmetic can
 * be seen. The round-trip tests send whole documents through split_document and then
 * SectionList::from_blocks.
 */
#include "songloom/parse_error.hpp"
#include "songloom/song.hpp"
#include "songloom/track/multisong/reverb.hpp"
#include "songloom/track/multisong/wave.hpp"

#include "quiredoc/section_list.hpp"
#include "quiredoc/split.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using songloom::song::Tuning;
using songloom::track::multisong::ReverbPreset;
using songloom::track::multisong::Wave;

static_assert(quiredoc::Section<Tuning>);
static_assert(quiredoc::Section<Wave>);
static_assert(quiredoc::Section<ReverbPreset>);

quiredoc::Instance instance(std::vector<std::string> lines, std::size_t first_line) {
  return quiredoc::Instance{"item", std::move(lines), {}, first_line};
}

template <class T>
std::string error_of(std::vector<std::string> lines, std::size_t first_line) {
  const std::vector<quiredoc::Instance> instances{instance(std::move(lines), first_line)};
  const auto list = quiredoc::SectionList<T>::from_blocks(instances);
  EXPECT_FALSE(list);
  // The ternary keeps error() from being called on a list that parsed; that case has already been
  // reported by the EXPECT.
  return list ? std::string() : list.error().message();
}

TEST(ItemErrors, TuningsAndWavesNameTheDocumentAndTheBodyLine) {
  EXPECT_EQ(error_of<Tuning>({"period 3/2", "", "1 x"}, 10), "line 12: line 3: invalid number for ratio: 'x'");
  EXPECT_EQ(error_of<Wave>({"0 0", "2 0"}, 5), "line 6: line 2: wave x must be within 0..=1");
}

TEST(ItemErrors, ReverbPresetsNameOnlyTheBodyLine) {
  // The first line, 20, leaves no trace in the message for this type.
  EXPECT_EQ(error_of<ReverbPreset>({"mix 0.5", "size 1"}, 20), "line 2: unknown reverb key 'size'");
}

TEST(ItemErrors, TheReaderErrorStaysReachable) {
  // The error is copied out because the parse result is a temporary that ends with this statement,
  // while the pointer taken next looks into the error.
  const auto error = Tuning::parse(std::vector<std::string>{"equal x"}).error();
  const auto* at = error.get_if<quiredoc::ParseError::SectionAt>();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->line, 1u);
  const auto* inner = at->source.as<songloom::ParseError>();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(*inner, (songloom::ParseError{songloom::ParseError::Line{1, "invalid step count 'x'"}}));
}

template <class T>
quiredoc::SectionList<T> read_block(const std::string& text) {
  const auto split = quiredoc::split_document(text);
  EXPECT_TRUE(split);
  EXPECT_EQ(split->blocks.size(), 1u);
  const auto list = quiredoc::SectionList<T>::from_blocks(split->blocks.at(0).instances);
  EXPECT_TRUE(list) << list.error().message();
  return *list;
}

// Items written into a document and read back out of it come back equal.
template <class T>
void expect_document_round_trip(const std::string& text, std::size_t count) {
  const quiredoc::SectionList<T> first = read_block<T>(text);
  // Without a fixed count, a reader that dropped the same items on both passes would still compare
  // equal.
  ASSERT_EQ(first.items.size(), count);
  std::string written;
  first.serialize(written);
  const quiredoc::SectionList<T> second = read_block<T>(written);
  EXPECT_EQ(second.items, first.items) << written;
}

TEST(ItemsInDocuments, WriteThenReadGivesEqualItems) {
  // The count of 4 includes "empty", whose body has no lines.
  expect_document_round_trip<Tuning>(
      "# Tunings\n## just\nperiod 3/2\n1 9/8 5/4\n\n## nineteen\nequal 19\n## empty\n## stretched\n1 1.2 1e20\n", 4);
  expect_document_round_trip<Wave>("# Waves\n## bump\n0 -1\n0.5 1 linear\n1 -1\n## flat\n", 2);
  expect_document_round_trip<ReverbPreset>("# Reverb\n## hall\nroom_size 0.9\nmix 1.5\n## plain\n", 2);
}

}  // namespace
