#pragma once

// A fixture that points the data directory at a fresh temporary folder and puts the
// environment back afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rallox_profile {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files that must not be read where a data file belongs: a device that never ends, a FIFO that
// would hold the reader until something writes to it, and a file one byte over the reader's
// limit that begins like a good file of its kind.
enum class OddFile { DeviceZero, Fifo, Oversize };
inline constexpr OddFile odd_files[] = {OddFile::DeviceZero, OddFile::Fifo, OddFile::Oversize};
inline const char* name_of(OddFile kind) {
  switch (kind) {
    case OddFile::DeviceZero:
      return "link to /dev/zero";
    case OddFile::Fifo:
      return "FIFO";
    case OddFile::Oversize:
      return "oversize";
  }
  return "?";
}

inline void make_odd_file(const std::filesystem::path& path, OddFile kind, std::string_view good_start,
                          std::size_t limit) {
  std::filesystem::create_directories(path.parent_path());
  switch (kind) {
    case OddFile::DeviceZero:
      std::filesystem::create_symlink("/dev/zero", path);
      return;
    case OddFile::Fifo:
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
      return;
    case OddFile::Oversize:
      write_bytes(path, good_start);
      std::filesystem::resize_file(path, limit + 1);
      return;
  }
}

class TempDataDirectory : public testing::Test {
 protected:
  void SetUp() override {
    saved_xdg_ = variable("XDG_DATA_HOME");
    saved_home_ = variable("HOME");
    std::string pattern = (std::filesystem::temp_directory_path() / "rallox_profile_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    unsetenv("HOME");
  }
  void TearDown() override {
    assign("XDG_DATA_HOME", saved_xdg_);
    assign("HOME", saved_home_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static void remove_data_directory_variables() {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
  }

  std::filesystem::path data() const { return root_ / "rallox"; }

  // Every path below the temporary root, relative to it, sorted.
  std::vector<std::string> tree() const {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      paths.push_back(std::filesystem::relative(entry.path(), root_).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::filesystem::path root_;

 private:
  static std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void assign(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

}  // namespace rallox_profile
