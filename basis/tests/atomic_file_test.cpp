#include "basis/atomic_file.hpp"
#include "basis/whole_file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Independent of the reader under test, so that the writer's tests do not lean on it.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("basis_atomic_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesTheWholeFile) {
  const fs::path target = dir_ / "profile.cfg";
  ASSERT_TRUE(basis::write_file_atomic(target, "first version, rather long\n").has_value());
  EXPECT_EQ(read_all(target), "first version, rather long\n");

  const std::string binary("a\0b\xFF", 4);
  ASSERT_TRUE(basis::write_file_atomic(target, binary).has_value());
  EXPECT_EQ(read_all(target), binary);
  EXPECT_FALSE(fs::exists(dir_ / "profile.cfg.tmp"));

  ASSERT_TRUE(basis::write_file_atomic(target, "").has_value());
  EXPECT_EQ(fs::file_size(target), 0u);
}

// The temporary name is the whole file name plus ".tmp", never a replaced extension.
TEST_F(AtomicFileTest, TemporaryNameAppendsToTheWholeName) {
  const fs::path target = dir_ / "a.course";
  fs::create_directory(dir_ / "a.tmp");  // would break a write that replaced the extension
  ASSERT_TRUE(basis::write_file_atomic(target, "x").has_value());
  EXPECT_EQ(read_all(target), "x");
  EXPECT_TRUE(fs::is_directory(dir_ / "a.tmp"));
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileByteIdentical) {
  const fs::path target = dir_ / "profile.cfg";
  const std::string old_bytes("old\0content\r\n", 13);
  {
    std::ofstream out(target, std::ios::binary);
    out << old_bytes;
  }
  const fs::path tmp = dir_ / "profile.cfg.tmp";
  fs::create_directory(tmp);
  fs::create_directory(tmp / "inside");  // someone else's folder must survive as it is

  const auto result = basis::write_file_atomic(target, "new content");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error());
  EXPECT_EQ(read_all(target), old_bytes);
  EXPECT_TRUE(fs::is_directory(tmp / "inside"));
}

TEST_F(AtomicFileTest, FailedRenameRemovesTheTemporaryFile) {
  // The target is a non-empty folder, so the rename over it fails after the tmp was written.
  const fs::path target = dir_ / "taken";
  fs::create_directories(target / "child");
  const auto result = basis::write_file_atomic(target, "bytes");
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(fs::exists(dir_ / "taken.tmp"));
  EXPECT_TRUE(fs::is_directory(target / "child"));
}

TEST_F(AtomicFileTest, MissingDirectoryIsAnError) {
  const auto result = basis::write_file_atomic(dir_ / "missing" / "file", "bytes");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::no_such_file_or_directory);
}

// Sizes around the reader's buffer, a NUL byte and an empty file: every byte comes back.
TEST_F(AtomicFileTest, WholeFileReadGivesEveryByte) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16383}, std::size_t{16384},
                                 std::size_t{16385}, std::size_t{100000}}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    const fs::path path = dir_ / ("bytes_" + std::to_string(size));
    std::ofstream(path, std::ios::binary) << bytes;
    const auto read = basis::read_whole_file(path);
    ASSERT_TRUE(read.has_value()) << size << ": " << read.error().message();
    EXPECT_EQ(*read, bytes) << size;
  }
}

TEST_F(AtomicFileTest, WholeFileReadOfAMissingFileOrADirectoryFails) {
  const auto missing = basis::read_whole_file(dir_ / "missing.cfg");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  const auto directory = basis::read_whole_file(dir_);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error(), std::errc::is_a_directory);
}

}  // namespace
