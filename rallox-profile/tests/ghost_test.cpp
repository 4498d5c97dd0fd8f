/*
 * Checks the ghost files, one per slot: a car byte followed by 12 bytes for each frame, three
 * little-endian floats. Saving returns nothing and reports a failed write on stderr, while loading
 * gives an empty optional for whatever it can't accept, so the tests capture stderr for the one
 * and look at the optional for the other. Frames are compared through their bit patterns. The
 * fixture builds the expected path on its own, so a wrong path in the tested code can't hide
 * itself.
 */
#include "rallox_profile/records.hpp"

#include "temp_data_directory.hpp"

#include "basis/file_size_limit.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

namespace fs = std::filesystem;
using rallox_logic::CarVariant;

// Comparing floats directly would fail for equal NaNs and would miss a lost sign on zero, so
// frames are flattened to x, y, angle as integers, in that order.
std::vector<std::uint32_t> bits_of(const std::vector<GhostFrame>& samples) {
  std::vector<std::uint32_t> bits;
  for (const GhostFrame& frame : samples) {
    bits.push_back(std::bit_cast<std::uint32_t>(frame.x));
    bits.push_back(std::bit_cast<std::uint32_t>(frame.y));
    bits.push_back(std::bit_cast<std::uint32_t>(frame.angle));
  }
  return bits;
}

GhostFrame frame_of_bits(std::uint32_t x, std::uint32_t y, std::uint32_t angle) {
  return {std::bit_cast<float>(x), std::bit_cast<float>(y), std::bit_cast<float>(angle)};
}

class GhostFile : public TempDataDirectory {
 protected:
  fs::path ghost_file(int slot) const { return data() / ("ghost_" + std::to_string(slot) + ".bin"); }
};

TEST_F(GhostFile, PathIsNamedAfterTheSlot) {
  EXPECT_EQ(records::ghost_path(0), data() / "ghost_0.bin");
  EXPECT_EQ(records::ghost_path(15), data() / "ghost_15.bin");
}

TEST_F(GhostFile, IsTheCarByteThenLittleEndianFrames) {
  const std::vector<GhostFrame> samples{{1.5f, -2.0f, 0.0f}};
  records::save_ghost(3, samples, CarVariant::Drifter);
  // The length 13 is needed because the text holds NUL bytes. 1.5f is 0x3fc00000 and is stored as
  // 00 00 c0 3f; -2.0f is 0xc0000000 and is stored as 00 00 00 c0.
  EXPECT_EQ(read_bytes(ghost_file(3)), std::string("\x02\x00\x00\xc0\x3f\x00\x00\x00\xc0\x00\x00\x00\x00", 13));
  EXPECT_EQ(tree(), (std::vector<std::string>{"rallox", "rallox/ghost_3.bin"}));

  const auto ghost = records::load_ghost(3);
  ASSERT_TRUE(ghost.has_value());
  EXPECT_EQ(ghost->car, CarVariant::Drifter);
  EXPECT_EQ(bits_of(ghost->samples), bits_of(samples));
}

TEST_F(GhostFile, EveryTruncationReadsTheWholeSamplesBeforeIt) {
  const std::vector<GhostFrame> samples{{1.0f, 2.0f, 3.0f}, {-4.0f, 5.5f, 0.25f}, {7.0f, 8.0f, -9.0f}};
  const std::string full = records::encode_ghost(samples, CarVariant::Truck);
  // One car byte plus 3 frames of 12 bytes.
  ASSERT_EQ(full.size(), 37u);
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    write_bytes(ghost_file(7), full.substr(0, length));
    const auto ghost = records::load_ghost(7);
    if (length == 0) {
      EXPECT_FALSE(ghost.has_value());
      continue;
    }
    ASSERT_TRUE(ghost.has_value());
    EXPECT_EQ(ghost->car, CarVariant::Truck);
    // A cut frame is dropped and the frames before it are kept. At length 30, 29 bytes follow the
    // car byte, which gives 2 whole frames and 5 ignored bytes.
    const std::size_t whole = (length - 1) / 12;
    EXPECT_EQ(bits_of(ghost->samples), bits_of(std::vector<GhostFrame>(samples.begin(), samples.begin() + whole)));
  }
}

TEST_F(GhostFile, ACarByteOutsideTheCarTableIsNoGhost) {
  const std::string frame(12, '\0');
  // The table ends at 5, so 6 is the first bad value. 0x80 and 0xff are negative where char is
  // signed, and a check made on such a char would let them pass as below 6.
  for (unsigned car : {6u, 7u, 0x80u, 0xffu}) {
    write_bytes(ghost_file(1), std::string(1, static_cast<char>(car)) + frame);
    EXPECT_FALSE(records::load_ghost(1).has_value()) << car;
  }
}

// Values have to travel as bit patterns: arithmetic on a signalling NaN would turn it into a quiet
// one and change its bits.
TEST_F(GhostFile, SpecialFloatsRoundTripBitForBit) {
  const std::vector<GhostFrame> samples{
      frame_of_bits(0x80000000u, 0x00000001u, 0x807fffffu),  // -0, smallest and largest denormals
      frame_of_bits(0x7fc00001u, 0xffbfffffu, 0x7f800001u),  // quiet and signalling NaN payloads
      frame_of_bits(0x7f800000u, 0xff800000u, 0x7f7fffffu),  // infinities and the largest float
  };
  records::save_ghost(11, samples, CarVariant::Racer);
  const auto ghost = records::load_ghost(11);
  ASSERT_TRUE(ghost.has_value());
  EXPECT_EQ(bits_of(ghost->samples), bits_of(samples));
}

// The car byte alone is a complete ghost with no frames, unlike an empty file, which is no ghost.
TEST_F(GhostFile, NoSamplesIsAOneByteFileThatStillReads) {
  records::save_ghost(4, {}, CarVariant::Tank);
  EXPECT_EQ(read_bytes(ghost_file(4)), "\x03");
  const auto ghost = records::load_ghost(4);
  ASSERT_TRUE(ghost.has_value());
  EXPECT_EQ(ghost->car, CarVariant::Tank);
  EXPECT_TRUE(ghost->samples.empty());
}

TEST_F(GhostFile, AFileThatMustNotBeReadIsNoGhost) {
  for (const OddFile kind : odd_files) {
    SCOPED_TRACE(name_of(kind));
    std::error_code ignored;
    fs::remove(ghost_file(3), ignored);
    // These 13 bytes load as a ghost from an ordinary file, so the refusal can't be blamed on the
    // content.
    make_odd_file(ghost_file(3), kind, std::string("\x02\x00\x00\xc0\x3f\x00\x00\x00\xc0\x00\x00\x00\x00", 13),
                  records::ghost_file_limit);
    EXPECT_FALSE(records::load_ghost(3).has_value());
  }
}

TEST_F(GhostFile, SlotsAreSeparateFiles) {
  records::save_ghost(3, std::vector<GhostFrame>{{1.0f, 1.0f, 1.0f}}, CarVariant::Buggy);
  records::save_ghost(15, std::vector<GhostFrame>{{2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}}, CarVariant::Glass);
  EXPECT_EQ(records::load_ghost(3)->samples.size(), 1u);
  EXPECT_EQ(records::load_ghost(15)->samples.size(), 2u);
  EXPECT_EQ(records::load_ghost(15)->car, CarVariant::Glass);
  EXPECT_FALSE(records::load_ghost(4).has_value());
}

TEST_F(GhostFile, ASaveReplacesTheWholeOldGhost) {
  // The first ghost takes 1 + 100 * 12 = 1201 bytes, the second 13; a save that wrote over the old
  // file without shortening it would keep the larger size.
  records::save_ghost(2, std::vector<GhostFrame>(100, GhostFrame{1.0f, 2.0f, 3.0f}), CarVariant::Buggy);
  records::save_ghost(2, std::vector<GhostFrame>{{4.0f, 5.0f, 6.0f}}, CarVariant::Drifter);
  EXPECT_EQ(read_bytes(ghost_file(2)).size(), 13u);
  EXPECT_EQ(tree(), (std::vector<std::string>{"rallox", "rallox/ghost_2.bin"}));
}

TEST_F(GhostFile, AFailedWriteKeepsTheOldGhostAndSaysSo) {
  const std::vector<GhostFrame> best{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
  records::save_ghost(5, best, CarVariant::Buggy);
  const std::string before = read_bytes(ghost_file(5));

  testing::internal::CaptureStderr();
  {
    // The write stops part-way, as on a full disk (the limit leaves room for the captured text).
    basis::testing::FileSizeLimit limit(512);
    // This ghost needs 1201 bytes and so runs into the limit of 512, while the old file has only
    // 25. The inner block ends the limit before the results are read.
    records::save_ghost(5, std::vector<GhostFrame>(100, {9.0f, 9.0f, 9.0f}), CarVariant::Drifter);
  }
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(printed, "Failed to save ghost: " + std::make_error_code(std::errc::file_too_large).message() + "\n");
  EXPECT_EQ(read_bytes(ghost_file(5)), before);
  EXPECT_EQ(bits_of(records::load_ghost(5)->samples), bits_of(best));
}

TEST_F(GhostFile, AFolderThatCannotBeMadeIsReported) {
  write_bytes(data(), "a file where the data folder should be");
  testing::internal::CaptureStderr();
  records::save_ghost(5, std::vector<GhostFrame>{{9.0f, 9.0f, 9.0f}}, CarVariant::Drifter);
  const std::string printed = testing::internal::GetCapturedStderr();
  // The reason depends on the system, so just the prefix and the single closing line end are
  // pinned.
  EXPECT_TRUE(printed.starts_with("Failed to save ghost: ")) << printed;
  EXPECT_TRUE(printed.ends_with("\n")) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(read_bytes(data()), "a file where the data folder should be");
}

TEST_F(GhostFile, WithoutADataDirectoryNothingIsReadOrWritten) {
  // Written while the data directory is still known. One car byte is a loadable ghost, so the
  // failed load below comes from the missing directory and not from the content.
  write_bytes(ghost_file(3), std::string("\x01", 1));
  remove_data_directory_variables();
  EXPECT_FALSE(records::ghost_path(3).has_value());
  EXPECT_FALSE(records::load_ghost(3).has_value());
  testing::internal::CaptureStderr();
  records::save_ghost(3, std::vector<GhostFrame>{{1.0f, 1.0f, 1.0f}}, CarVariant::Racer);
  // Having no data directory is silent, in contrast to a write that fails.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_bytes(ghost_file(3)), "\x01");
}

// The bad index must end the process instead of writing a file that no load would accept.
// EXPECT_DEATH runs the call in a child process and matches the text against its stderr.
TEST(GhostFileDeathTest, SavingACarOutsideTheTableIsACallerBug) {
  EXPECT_DEATH(records::save_ghost(0, {}, static_cast<CarVariant>(6)), "ghost car index 6 is not below 6");
}

}  // namespace
}  // namespace rallox_profile
