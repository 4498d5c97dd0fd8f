#pragma once

// A fixture that points the data directory at a fresh temporary folder and puts the
// environment back afterwards.

#include <gtest/gtest.h>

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
