/*
 * Points the process environment at a randomly named folder for one test, then puts everything
 * back. SetUp saves three variables before it changes two of them, and TearDown writes the saved
 * values back and deletes the folder. The static helpers change the same process-wide environment
 * in between, so a subclass that overrides SetUp or TearDown has to call these too.
 */
#pragma once

// A game test's own data directory (XDG_DATA_HOME in a fresh temporary folder) and language
// environment, restored after the test.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

namespace rallox::game {

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_xdg_ = read_env("XDG_DATA_HOME");
    saved_home_ = read_env("HOME");
    saved_lang_ = read_env("LANG");
    std::random_device seed;
    root_ = std::filesystem::temp_directory_path() / ("rallox-game-" + std::to_string(seed()));
    std::filesystem::create_directories(root_ / "data" / "rallox");
    set_data_home(root_ / "data");
    ::unsetenv("LANG");
  }

  void TearDown() override {
    restore_env("XDG_DATA_HOME", saved_xdg_);
    restore_env("HOME", saved_home_);
    restore_env("LANG", saved_lang_);
    // The error_code overload keeps a failed deletion from throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const { return root_ / "data" / "rallox"; }

  static void set_data_home(const std::filesystem::path& path) { ::setenv("XDG_DATA_HOME", path.c_str(), 1); }
  // HOME goes too, so neither variable names a directory; TearDown brings both back.
  static void clear_data_home() {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
  }
  static void set_lang(const char* lang) {
    if (lang == nullptr) {
      ::unsetenv("LANG");
    } else {
      ::setenv("LANG", lang, 1);
    }
  }

  static void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, just like an empty file.
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static std::optional<std::string> read_env(const char* name) {
    // The text is copied because a later setenv may invalidate getenv's pointer; nullopt keeps
    // unset apart from empty.
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::filesystem::path root_;
  std::optional<std::string> saved_xdg_, saved_home_, saved_lang_;
};

// A test name made from the words of a table case: every character but letters and digits
// becomes "_".
inline std::string test_name(std::string_view words) {
  std::string name;
  // A negative char passed to isalnum is undefined behaviour, hence the cast. "2 seats, rain"
  // becomes "2_seats__rain".
  for (const char ch : words) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

}  // namespace rallox::game
