// Every built-in course, every derby arena and a few course plans, bit for bit: a digest over each
// track's fields, meshes, obstacles, pads, lines and decorations, recorded once. Anything that
// changes how a track is built and moves one value by one bit shows here.

#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "bench_plans.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/track_plan.hpp"
#include "track_digest.hpp"

namespace rallox_logic {
namespace {

constexpr std::uint64_t course_digests[track_variant_count] = {
    0x58a9303f1bfe974b, 0xd5a40e7be270c90d, 0xd99339980b2eec22, 0x7806ee100c77c2f8,
    0x37af43b0328dccb8, 0xe11ad327114ca23b, 0x8c55c018b71bd0dd, 0x949bbef406da9f0f,
    0x174aebdf3ab2e063, 0xaba8a26c5356d356, 0x01833dc6808f0454, 0x44c7388c49f9e388,
};

constexpr std::uint64_t arena_digests[track_variant_count] = {
    0x16a9877f5bc6342f, 0xc04e163d437730d6, 0x71bae9841019c54a, 0x583823ac344598c4,
    0x6595ebfebe2f78bf, 0x003864656a15d8db, 0x6e7fd74818925928, 0x2c2fd01a157f7001,
    0x0eeeb3b2a120a883, 0xfc2276bde2559279, 0x55dcdc3817a55aad, 0xc37bc45fd4649306,
};

TEST(TrackDigests, BuiltInCourses) {
  testing::TrackDigest digest;
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    EXPECT_EQ(digest.of(Track::generate(static_cast<TrackVariant>(v))), course_digests[v])
        << "course " << static_cast<int>(v);
  }
}

TEST(TrackDigests, DerbyArenas) {
  testing::TrackDigest digest;
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    EXPECT_EQ(digest.of(arena::generate(static_cast<TrackVariant>(v))), arena_digests[v])
        << "arena " << static_cast<int>(v);
  }
}

// Every item kind, width and ground, items pulled onto the road from far off it, and curves of
// both sizes to both sides.
constexpr std::string_view everything_plan =
    "course 1\n"
    "name Everything\n"
    "theme volcanic\n"
    "straight 30 width 5 ground speed\n"
    "item cone 24 -6\n"
    "item tires 18 6\n"
    "item boost 12 0\n"
    "item pillar 6 -7\n"
    "item mud 3 +2\n"
    "item lava 2 -128\n"
    "item puddle 255 127\n"
    "curve left 45 7 width 3\n"
    "straight 6 ground ice\n"
    "straight 12 width 3 ground water\n"
    "straight 12 ground slippery\n"
    "curve right 90 7\n"
    "straight 20\n"
    "curve right 90 10 width 4\n"
    "straight 30\n"
    "curve right 45 10\n"
    "curve right 90 7\n";

TEST(TrackDigests, CoursePlans) {
  struct Case {
    std::string_view name;
    TrackPlan plan;
    std::uint64_t digest;
  };
  const auto everything = TrackPlan::parse(everything_plan);
  ASSERT_TRUE(everything.has_value()) << everything.error().message();
  const Case cases[] = {
      {"starter", CourseEditor::starter("Digest").plan, 0xae60b2805f945fd4},
      {"forty segments", bench::forty_segments().plan, 0x6e0de90b6c91b7af},
      {"everything", *everything, 0xfa4fcc5a22d0c33d},
  };
  testing::TrackDigest digest;
  for (const Case& c : cases) {
    auto track = c.plan.build();
    ASSERT_TRUE(track.has_value()) << c.name;
    EXPECT_EQ(digest.of(*track), c.digest) << c.name;

    // Built to be checked, the same track without what only the race view draws.
    const auto checked = c.plan.build(TrackDetail::Checked);
    ASSERT_TRUE(checked.has_value()) << c.name;
    EXPECT_TRUE(checked->meshes.empty()) << c.name;
    EXPECT_TRUE(checked->decorations.empty()) << c.name;
    EXPECT_FALSE(track->meshes.empty()) << c.name;
    EXPECT_FALSE(track->decorations.empty()) << c.name;
    track->meshes.clear();
    track->decorations.clear();
    EXPECT_EQ(digest.of(*checked), digest.of(*track)) << c.name;
  }
}

}  // namespace
}  // namespace rallox_logic
