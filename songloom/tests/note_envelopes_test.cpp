/*
 * Checks how a note's pitch and volume become envelopes for playback, and how its name, pitch and
 * start become two repeatable variation numbers. variation_key folds the three inputs into 32 bits
 * and variation_of spreads that key into r1 and r2.
 */
#include "songloom/track/player/note_envelopes.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace songloom::track::player {
namespace {

TEST(Envelopes, RepeatSqueezesCopiesIntoTheNote) {
  const std::vector<song::WavePoint> points{{0.0f, 1.0f, song::Curve::linear()}, {1.0f, 0.0f, song::Curve::ease()}};
  EXPECT_EQ(repeat_envelope(points, 1), points);
  EXPECT_EQ(repeat_envelope({}, 4), std::vector<song::WavePoint>{});
  const auto twice = repeat_envelope(points, 2);
  ASSERT_EQ(twice.size(), 4u);
  EXPECT_EQ(twice[0].x, 0.0f);
  EXPECT_EQ(twice[1].x, 0.5f);
  // Two copies are each squeezed to half the width, so the first ends and the second begins at
  // 0.5. Both points are kept, which makes the value jump from 0 back to 1 there.
  EXPECT_EQ(twice[2].x, 0.5f);
  EXPECT_EQ(twice[3].x, 1.0f);
  EXPECT_EQ(twice[3].curve, song::Curve::ease());
}

TEST(Envelopes, VolumeAndFrequencyOfAPlainNote) {
  song::Note note;
  note.pitch = 12.0f;
  note.volume = 0.5f;
  const auto volume = volume_envelope(note, 2.0f);
  ASSERT_EQ(volume.size(), 1u);
  // Note volume 0.5 times the gain of 2 gives 1.
  EXPECT_EQ(volume[0].y, 1.0f);
  const auto frequency = frequency_envelope(note, default_tuning(), 440.0f, 0.0f);
  ASSERT_EQ(frequency.size(), 1u);
  // Twelve semitones above 440 is one octave, so 880.
  EXPECT_FLOAT_EQ(frequency[0].y, 880.0f);

  note.volume_curve = {{0.0f, 1.0f, song::Curve::linear()}, {1.0f, 0.5f, song::Curve::linear()}};
  const auto shaped = volume_envelope(note, 1.0f);
  ASSERT_EQ(shaped.size(), 2u);
  EXPECT_EQ(shaped[1].y, 0.25f);
}

TEST(Variation, SameKeySameNumbersAndBothInRange) {
  const std::uint32_t key = variation_key("lead", 3.0f, 1.5f);
  EXPECT_EQ(key, variation_key("lead", 3.0f, 1.5f));
  const Variation a = variation_of(key);
  const Variation b = variation_of(key);
  EXPECT_EQ(a.r1, b.r1);
  EXPECT_EQ(a.r2, b.r2);
  const Variation moved = variation_of(variation_key("lead", 3.0f, 2.0f));
  EXPECT_NE(a.r1, moved.r1);
  EXPECT_NE(a.r2, moved.r2);
  for (std::uint32_t k = 0; k < 2000; ++k) {
    const Variation v = variation_of(k * 2654435761u);
    EXPECT_GE(v.r1, -1.0f);
    EXPECT_LE(v.r1, 1.0f);
    EXPECT_GE(v.r2, -1.0f);
    EXPECT_LE(v.r2, 1.0f);
  }
}

TEST(Variation, KeyMixesNameHashPitchAndStart) {
  // FNV-1a-32 of "" is the offset basis; pitch 0 and start 0 leave it alone.
  EXPECT_EQ(variation_key("", 0.0f, 0.0f), 0x811C9DC5u);
  // The pitch's bits are rotated by 16, the start's are not.
  EXPECT_EQ(variation_key("", 1.0f, 0.0f), 0x811C9DC5u ^ 0x00003F80u);
  // 1.0f has the bits 0x3F800000, which become 0x00003F80 when rotated by 16. Without the
  // rotation, an equal pitch and start would cancel out in the XOR.
  EXPECT_EQ(variation_key("", 0.0f, 1.0f), 0x811C9DC5u ^ 0x3F800000u);
  // Seed 0 runs the mix from the golden-ratio constant.
  std::uint32_t x = 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  // Scales x to 0..1 and then to -1..1. Converting a large x to float can round up to 2^32, so 1
  // itself can be reached.
  EXPECT_EQ(variation_of(0).r1, 2.0f * (static_cast<float>(x) * 0x1p-32f) - 1.0f);
}

}  // namespace
}  // namespace songloom::track::player
