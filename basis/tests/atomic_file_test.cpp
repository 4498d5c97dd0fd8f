#include "basis/atomic_file.hpp"
#include "basis/file_size_limit.hpp"
#include "basis/whole_file.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/inotify.h>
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

  // The names in the test folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesTheWholeFile) {
  const fs::path target = dir_ / "profile.cfg";
  ASSERT_TRUE(basis::write_file_atomic(target, "first version, rather long\n").has_value());
  EXPECT_EQ(read_all(target), "first version, rather long\n");

  const std::string binary("a\0b\xFF", 4);
  ASSERT_TRUE(basis::write_file_atomic(target, binary).has_value());
  EXPECT_EQ(read_all(target), binary);
  EXPECT_EQ(entries(), std::vector<std::string>{"profile.cfg"});

  ASSERT_TRUE(basis::write_file_atomic(target, "").has_value());
  EXPECT_EQ(fs::file_size(target), 0u);
}

// Every write creates a temporary of its own beside the target, named after the whole file name.
TEST_F(AtomicFileTest, EachWriteUsesAFreshTemporaryBesideTheTarget) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
  const fs::path target = dir_ / "a.course";
  ASSERT_TRUE(basis::write_file_atomic(target, "one").has_value());
  ASSERT_TRUE(basis::write_file_atomic(target, "two").has_value());

  std::vector<std::string> created;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      created.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  ASSERT_EQ(created.size(), 2u);
  const std::regex temporary(R"(a\.course\.[0-9a-z]{10}\.tmp)");
  for (const std::string& name : created) {
    EXPECT_TRUE(std::regex_match(name, temporary)) << name;
  }
  EXPECT_NE(created[0], created[1]);
  EXPECT_EQ(read_all(target), "two");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.course"});
}

// Temporaries left by a killed writer, under the old fixed name or a random one, are neither
// read, nor written, nor in the way.
TEST_F(AtomicFileTest, StaleTemporariesAreLeftAlone) {
  const fs::path target = dir_ / "profile.cfg";
  const std::string stale_names[] = {"profile.cfg.tmp", "profile.cfg.0123456789.tmp"};
  for (const std::string& name : stale_names) {
    std::ofstream(dir_ / name, std::ios::binary) << "half a prof";
  }
  fs::create_directory(dir_ / "profile.cfg.abcdefghij.tmp");
  ASSERT_TRUE(basis::write_file_atomic(target, "whole profile\n").has_value());
  EXPECT_EQ(read_all(target), "whole profile\n");
  for (const std::string& name : stale_names) {
    EXPECT_EQ(read_all(dir_ / name), "half a prof") << name;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "profile.cfg.abcdefghij.tmp"));
}

// A killed writer's temporary goes at the next write of the same file once it is old enough to
// be nobody's; a young one may belong to a writer still at work and stays, as does everything
// that is not a temporary of this target.
TEST_F(AtomicFileTest, AWriteRemovesOnlyOldTemporariesOfItsOwnTarget) {
  const fs::path target = dir_ / "profile.cfg";
  const auto make = [&](const std::string& name, bool old) {
    std::ofstream(dir_ / name, std::ios::binary) << "half a prof";
    if (old) fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  };
  make("profile.cfg.0123456789.tmp", true);   // goes
  make("profile.cfg.k2w9zz0a1b.tmp", true);   // goes
  make("profile.cfg.abcdefghij.tmp", false);  // a writer may still be at it
  make("profile.cfg.tmp", true);              // not of the pattern
  make("profile.cfg.ABCDEFGHIJ.tmp", true);   // not of the pattern
  make("profile.cfg.012345678.tmp", true);    // one character short
  make("ghost_3.bin.0123456789.tmp", true);   // another target's
  make("xprofile.cfg.0123456789.tmp", true);  // another target's
  fs::create_directory(dir_ / "profile.cfg.zzzzzzzzzz.tmp");
  fs::last_write_time(dir_ / "profile.cfg.zzzzzzzzzz.tmp", fs::file_time_type::clock::now() - std::chrono::minutes(2));

  ASSERT_TRUE(basis::write_file_atomic(target, "whole profile\n").has_value());
  EXPECT_EQ(read_all(target), "whole profile\n");
  const std::vector<std::string> expected{
      "ghost_3.bin.0123456789.tmp", "profile.cfg",     "profile.cfg.012345678.tmp",  "profile.cfg.ABCDEFGHIJ.tmp",
      "profile.cfg.abcdefghij.tmp", "profile.cfg.tmp", "profile.cfg.zzzzzzzzzz.tmp", "xprofile.cfg.0123456789.tmp"};
  EXPECT_EQ(entries(), expected);
}

// Across a folder, the caller names its targets; others' files stay whatever their names.
TEST_F(AtomicFileTest, AFolderSweepRemovesOldTemporariesOfTheNamedTargets) {
  for (const std::string name : {"a.course.0123456789.tmp", "b.course.0123456789.tmp", "notes.txt.0123456789.tmp"}) {
    std::ofstream(dir_ / name, std::ios::binary) << "x";
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  std::ofstream(dir_ / "c.course.0123456789.tmp", std::ios::binary) << "young";
  basis::remove_stale_temporaries_in(dir_, [](std::string_view target) { return target.ends_with(".course"); });
  EXPECT_EQ(entries(), (std::vector<std::string>{"c.course.0123456789.tmp", "notes.txt.0123456789.tmp"}));
}

TEST(TemporaryNames, AreTheTargetNameAPointTenCharactersAndTmp) {
  EXPECT_TRUE(basis::is_temporary_name_of("a.course.09az09az09.tmp", "a.course"));
  EXPECT_TRUE(basis::is_temporary_name_of("a..0000000000.tmp", "a."));
  for (const char* name :
       {"a.course.tmp", "a.course.09az09az0.tmp", "a.course.09az09az09a.tmp", "a.course-09az09az09.tmp",
        "a.course.09az09az0_.tmp", "a.course.09az09az09.tm", "b.course.09az09az09.tmp", ".0000000000.tmp"}) {
    EXPECT_FALSE(basis::is_temporary_name_of(name, "a.course")) << name;
  }
  EXPECT_FALSE(basis::is_temporary_name_of(".0000000000.tmp", ""));
}

// Two writers of one file at once: every read sees one of the two contents whole, never a mix,
// an empty file or a partial one.
TEST_F(AtomicFileTest, ConcurrentWritersNeverLeaveAPartialFile) {
  const fs::path target = dir_ / "ghost_3.bin";
  const std::string contents[] = {std::string(3000, 'a'), std::string(7000, 'b')};
  ASSERT_TRUE(basis::write_file_atomic(target, contents[0]).has_value());
  std::atomic<int> writers_left{2};
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& content) {
    for (int i = 0; i < 200; ++i) {
      if (!basis::write_file_atomic(target, content)) {
        ++failures;
      }
    }
    --writers_left;
  };
  std::thread first(writer, contents[0]);
  std::thread second(writer, contents[1]);
  int torn = 0;
  while (writers_left.load() > 0) {
    const std::string seen = read_all(target);
    if (seen != contents[0] && seen != contents[1]) {
      ++torn;
    }
  }
  first.join();
  second.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(failures.load(), 0);
  const std::string last = read_all(target);
  EXPECT_TRUE(last == contents[0] || last == contents[1]);
  EXPECT_EQ(entries(), std::vector<std::string>{"ghost_3.bin"});
}

// A write that fails part-way (here: over the process's file size limit, as on a full disk)
// leaves the old file byte for byte and removes its temporary.
TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileByteIdentical) {
  const fs::path target = dir_ / "profile.cfg";
  const std::string old_bytes("old\0content\r\n", 13);
  std::ofstream(target, std::ios::binary) << old_bytes;

  const auto result = [&] {
    basis::testing::FileSizeLimit limit(4096);
    return basis::write_file_atomic(target, std::string(10'000, 'n'));
  }();

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::file_too_large);
  EXPECT_EQ(read_all(target), old_bytes);
  EXPECT_EQ(entries(), std::vector<std::string>{"profile.cfg"});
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
