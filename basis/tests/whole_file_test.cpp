/*
 * Checks that basis::read_regular_file returns a file's exact bytes when they fit the limit and
 * otherwise a specific error. The first test walks a table: each case's name tells the fixture
 * what to put at a path in its temporary folder, the read runs on that path, and the entry is
 * removed before the next case. Separate tests cover a /proc file that reports size zero and the
 * wording of the error codes.
 */
#include "basis/whole_file.hpp"
#include "basis/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// caller reads the file.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Case {
  const char* name;
  std::size_t limit;
  std::optional<std::string> bytes;  // none: the read fails with `error`
  std::error_code error;
};

// What stands at the path is made by the case's name; see `make`.
class RegularFileRead : public testing::Test {
 protected:
  basis::testing::TempFolder folder_{"basis_regular_file"};

  // A kind that matches no branch, such as "missing", creates nothing, and the returned path does
  // not exist.
  fs::path make(std::string_view kind) {
    const fs::path path = folder_.path() / std::string(kind);
    if (kind == "short") write(path, "abc");
    if (kind == "empty") write(path, "");
    if (kind == "long") write(path, std::string(40000, 'x'));
    if (kind == "sparse") {
      write(path, "");
      fs::resize_file(path, std::uintmax_t{1} << 30);  // a gigabyte of holes
    }
    if (kind == "folder") fs::create_directory(path);
    if (kind == "fifo") {
      // Nothing opens the other end, so a plain blocking open for reading would hang here.
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (kind == "zero") fs::create_symlink("/dev/zero", path);
    if (kind == "link") {
      write(folder_.path() / "target", "linked");
      // The relative target resolves against the link's own folder, where "target" was just
      // written.
      fs::create_symlink("target", path);
    }
    return path;
  }
};

TEST_F(RegularFileRead, ReadsRegularFilesWithinTheLimitAndRefusesTheRest) {
  using basis::FileReadError;
  const std::string long_bytes(40000, 'x');
  // The limit is inclusive: 40000 bytes pass at 40000 and fail at 39999.
  const Case cases[] = {
      {"short", 3, "abc", {}},
      {"short", 2, std::nullopt, FileReadError::TooLarge},
      {"empty", 0, "", {}},
      {"long", 40000, long_bytes, {}},
      {"long", 39999, std::nullopt, FileReadError::TooLarge},
      {"sparse", 1 << 20, std::nullopt, FileReadError::TooLarge},
      {"link", 100, "linked", {}},
      {"missing", 100, std::nullopt, std::make_error_code(std::errc::no_such_file_or_directory)},
      {"folder", 100, std::nullopt, std::make_error_code(std::errc::is_a_directory)},
      {"fifo", 100, std::nullopt, FileReadError::NotARegularFile},
      {"zero", 100, std::nullopt, FileReadError::NotARegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with limit " << c.limit);
    const fs::path path = make(c.name);
    const auto read = basis::read_regular_file(path, c.limit);
    if (c.bytes) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, *c.bytes);
    } else {
      ASSERT_FALSE(read.has_value());
      // Equality compares category as well as value, so the errno-style cases need the generic
      // category.
      EXPECT_EQ(read.error(), c.error) << read.error().message();
    }
    std::error_code ignored;
    // Names repeat in the table, so each case starts from a free path; for a symlink this removes
    // the link, not its target.
    fs::remove(path, ignored);
  }
}

// A file whose size says nothing, such as those of /proc, is bounded while it is read.
TEST_F(RegularFileRead, AFileLongerThanItsSizeSaysIsStoppedAtTheLimit) {
  const fs::path status = "/proc/self/status";
  ASSERT_EQ(fs::file_size(status), 0u) << "the test needs a file that reads longer than its size";
  const auto bounded = basis::read_regular_file(status, 16);
  ASSERT_FALSE(bounded.has_value());
  EXPECT_EQ(bounded.error(), basis::FileReadError::TooLarge);
  // With ample room the content must arrive, so a reported size of zero must not be taken as an
  // empty file.
  const auto whole = basis::read_regular_file(status, 1 << 20);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  EXPECT_NE(whole->find("Pid:"), std::string::npos);
}

TEST(FileReadError, MessagesSayWhatIsWrong) {
  EXPECT_EQ(std::error_code(basis::FileReadError::NotARegularFile).message(), "not a regular file");
  EXPECT_EQ(std::error_code(basis::FileReadError::TooLarge).message(), "file too large");
}

}  // namespace
