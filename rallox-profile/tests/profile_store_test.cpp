/*
 * Exercises finding, loading, saving and protecting a profile against real files in a throwaway
 * directory. The base fixture redirects the environment variables from which the library derives
 * its paths, so a plain load or save lands inside that directory, and the tests then inspect what
 * is left on disk. A derived, parameterized fixture repeats one test over several things that can
 * stand at profile.cfg without being readable. The environment, the working directory and the
 * captured stderr belong to the whole process, so tests of this kind must not run at the same time
 * in one process.
 */
#include "rallox_profile/profile.hpp"

#include "basis/file_size_limit.hpp"

#include "temp_data_directory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

namespace fs = std::filesystem;

// Keeps an unset variable apart from one set to the empty string, so that assign can later put
// back exactly what was found. The value is copied because a later setenv or unsetenv may
// invalidate the pointer from getenv.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The inverse of variable(): nullopt removes the name rather than leaving it set to an empty text.
void assign(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// Points the data directory at a fresh temporary folder and puts the environment back after.
class DataDirectory : public testing::Test {
 protected:
  // Both variables are saved before the assertion, because googletest runs TearDown even after a
  // fatal failure here and would otherwise unset them for the tests that follow.
  void SetUp() override {
    saved_xdg_ = variable("XDG_DATA_HOME");
    saved_home_ = variable("HOME");
    std::string pattern = (fs::temp_directory_path() / "rallox_profile_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the real
    // folder name is known only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    assign("XDG_DATA_HOME", root_.string());
    // With HOME gone, a fallback from XDG_DATA_HOME cannot reach the real home directory of
    // whoever runs the tests.
    unsetenv("HOME");
  }
  void TearDown() override {
    assign("XDG_DATA_HOME", saved_xdg_);
    assign("HOME", saved_home_);
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // SetUp does not create this folder, so a first save has to make it.
  fs::path data() const { return root_ / "rallox"; }
  fs::path profile_file() const { return data() / "profile.cfg"; }
  fs::path legacy_file() const { return data() / "records.txt"; }

  // The names in the data directory, sorted: shows that no temporary file was left behind.
  std::vector<std::string> names_in_data() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename());
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Differs from a default profile in both settings and race results, so a load that silently fell
  // back to defaults could not pass for a successful one. The recorded time is 41.25 for slot 3,
  // car 1.
  static Profile some_progress() {
    Profile profile;
    profile.settings.set(SettingId::MusicVolume, SettingValue::Number{0.9f});
    profile.record_race({{{{3, 1}, 41.25f}}, 4000.0f, 2, true, false, ModeKind::SingleRace});
    return profile;
  }

  fs::path root_;
  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

TEST_F(DataDirectory, ResolutionTakesOnlyAbsoluteVariables) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<fs::path> expected;
  };
  // An absolute XDG_DATA_HOME wins. If it is unset, empty or relative, an absolute HOME with
  // .local/share appended is used, and with neither there is no directory. For example "./data"
  // with "/home/ann" gives /home/ann/.local/share/rallox, while "relative" for both gives nullopt.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/rallox"},
      {"", "/home/ann", "/home/ann/.local/share/rallox"},
      {"data", "/home/ann", "/home/ann/.local/share/rallox"},
      {"./data", "/home/ann", "/home/ann/.local/share/rallox"},
      {"/xdg", "/home/ann", "/xdg/rallox"},
      {"/xdg", std::nullopt, "/xdg/rallox"},
      {"/xdg", "", "/xdg/rallox"},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, "home/ann", std::nullopt},
      {"", "", std::nullopt},
      {"relative", "relative", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both variables are assigned for every row, including the unset ones, so nothing carries over
    // from the row before.
    assign("XDG_DATA_HOME", c.xdg);
    assign("HOME", c.home);
    SCOPED_TRACE(testing::Message() << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)")
                                    << " HOME=" << c.home.value_or("(unset)"));
    EXPECT_EQ(data_directory(), c.expected);
    EXPECT_EQ(default_path(), c.expected ? std::optional(*c.expected / "profile.cfg") : std::nullopt);
  }
}

TEST_F(DataDirectory, WithoutOneLoadGivesDefaultsAndSaveFails) {
  unsetenv("XDG_DATA_HOME");
  // HOME is set but empty here, which must count as having no home rather than produce a path from
  // the root or the working directory.
  setenv("HOME", "", 1);
  EXPECT_TRUE(Profile::load() == Profile{});
  const auto saved = some_progress().save();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), ProfileError::NoDataDirectory);
  EXPECT_EQ(saved.error().message(), "no data directory");
}

TEST_F(DataDirectory, SaveCreatesTheFolderAndLoadReadsItBack) {
  const Profile profile = some_progress();
  ASSERT_TRUE(profile.save().has_value());
  // Comparing raw bytes shows that save writes exactly the serialized text, which a round trip
  // through load alone would not prove.
  EXPECT_EQ(read_bytes(profile_file()), profile.serialize());
  EXPECT_TRUE(Profile::load() == profile);

  Profile changed = Profile::load();
  changed.settings.fullscreen = true;
  // This save meets an existing profile.cfg, so it covers replacing the file as well as creating
  // it.
  ASSERT_TRUE(changed.save().has_value());
  EXPECT_TRUE(Profile::load().settings.fullscreen);
}

TEST_F(DataDirectory, HomeIsUsedWhenXdgIsRelative) {
  const fs::path working = fs::current_path();
  fs::create_directories(root_ / "work");
  // A relative path would resolve against the working directory. Moving into an empty folder makes
  // such a mistake visible as a new entry there.
  fs::current_path(root_ / "work");
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", root_.c_str(), 1);
  // The result is stored and the working directory restored before any expectation, so that
  // TearDown does not remove the folder the process is standing in.
  const bool saved = some_progress().save().has_value();
  fs::current_path(working);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(fs::exists(root_ / ".local" / "share" / "rallox" / "profile.cfg"));
  EXPECT_TRUE(fs::is_empty(root_ / "work"));
}

TEST_F(DataDirectory, LegacyTimesAreMergedOnlyWhileThereIsNoProfileFile) {
  // Covers a carriage return, a surplus field and a line that does not parse. The first two lines
  // still give their times, and the third does not stop the merge.
  write_bytes(legacy_file(), "3 1 41.25\r\n4 0 55.5 extra\nbroken line\n");
  Profile first = Profile::load();
  EXPECT_EQ(first.records.best(3, 1), 41.25f);
  EXPECT_EQ(first.records.best(4, 0), 55.5f);
  ASSERT_TRUE(first.save().has_value());

  // profile.cfg exists from here on, so neither the better time of 20 for slot 3, car 1 nor the
  // new entry for slot 5 may appear. The legacy file itself stays on disk.
  write_bytes(legacy_file(), "3 1 20\n5 5 10\n");
  const Profile second = Profile::load();
  EXPECT_EQ(second.records.best(3, 1), 41.25f);
  EXPECT_EQ(second.records.best(5, 5), std::nullopt);
  EXPECT_TRUE(fs::exists(legacy_file()));
}

TEST_F(DataDirectory, FailedSaveLeavesTheOldFileByteIdentical) {
  const Profile original = some_progress();
  ASSERT_TRUE(original.save().has_value());
  const std::string before = read_bytes(profile_file());

  // A write that stops part-way, as on a full disk, fails before the rename.
  Profile changed = original;
  // The new content must differ from the old, or identical bytes afterwards would prove nothing.
  changed.reset_progress();
  {
    // The limit applies to this block alone, so the retry below can succeed. The serialized
    // profile has to be larger than the limit for the write to fail.
    basis::testing::FileSizeLimit limit(64);
    EXPECT_EQ(changed.save().error(), std::errc::file_too_large);
  }
  EXPECT_EQ(read_bytes(profile_file()), before);
  // The failed save must also have removed its own temporary.
  EXPECT_EQ(names_in_data(), std::vector<std::string>{"profile.cfg"});

  ASSERT_TRUE(changed.save().has_value());
  EXPECT_EQ(read_bytes(profile_file()), changed.serialize());
}

TEST_F(DataDirectory, SaveReportsAFolderThatCannotBeCreated) {
  // A regular file stands where a parent folder is needed, so creating "sub" beneath it fails
  // whatever the user's permissions.
  write_bytes(root_ / "file", "not a folder");
  const auto saved = Profile{}.save_to(root_ / "file" / "sub" / "profile.cfg");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error());
}

// What stands at profile.cfg in each case exists but does not read, or must not be read: a
// device that never ends, a FIFO that would hold the start until something writes to it, and a
// file far larger than any profile.
enum class Unreadable { Folder, InputOutputError, SymlinkLoop, NoPermission, DeviceZero, Fifo, Oversize };

// make_unreadable sets up the entry and what_is_there describes it afterwards in the same words,
// so comparing two strings shows whether the entry was replaced, retargeted or rewritten. A new
// kind needs matching text in both.
class UnreadableProfileFile : public DataDirectory, public testing::WithParamInterface<Unreadable> {
 protected:
  // Returns a description of what is there now, to compare after the save attempt.
  std::string make_unreadable() {
    // create_symlink does not create parent folders, so the data directory has to exist first.
    fs::create_directories(data());
    switch (GetParam()) {
      case Unreadable::Folder:
        // The file inside marks this particular folder, so one that was emptied or recreated is
        // reported as "changed folder".
        write_bytes(profile_file() / "inside", "kept");
        return "folder";
      case Unreadable::InputOutputError:
        // Reading offset 0 of a process's own memory file fails with EIO.
        fs::create_symlink("/proc/self/mem", profile_file());
        return "link to /proc/self/mem";
      case Unreadable::SymlinkLoop:
        // A relative link target is resolved from the link's own folder, so this link points at
        // itself and opening it fails.
        fs::create_symlink("profile.cfg", profile_file());
        return "link to profile.cfg";
      case Unreadable::NoPermission:
        // The content goes in before the permissions are removed. The text returned below is what
        // what_is_there reads once it has made the file readable again.
        write_bytes(profile_file(), "stats.races=999\n");
        fs::permissions(profile_file(), fs::perms::none);
        return "stats.races=999\n";
      case Unreadable::DeviceZero:
        make_odd_file(profile_file(), OddFile::DeviceZero, {}, profile_file_limit);
        return "link to /dev/zero";
      case Unreadable::Fifo:
        make_odd_file(profile_file(), OddFile::Fifo, {}, profile_file_limit);
        return "fifo";
      case Unreadable::Oversize:
        make_odd_file(profile_file(), OddFile::Oversize, "stats.races=999\n", profile_file_limit);
        return read_bytes(profile_file());
    }
    return {};
  }

  std::string what_is_there() const {
    // Fifos and links are recognised without opening or following them, and before the checks that
    // do follow links. Reading through the link to /dev/zero would not end, and opening the fifo
    // would wait for a writer.
    if (fs::is_fifo(fs::symlink_status(profile_file()))) return "fifo";
    if (fs::is_symlink(profile_file())) return "link to " + fs::read_symlink(profile_file()).string();
    if (fs::is_directory(profile_file())) {
      return fs::exists(profile_file() / "inside") ? "folder" : "changed folder";
    }
    // Needed for the NoPermission case, but it changes the file's mode, so this function must run
    // after the save attempt and not before it.
    fs::permissions(profile_file(), fs::perms::owner_read);
    return read_bytes(profile_file());
  }
};

TEST_P(UnreadableProfileFile, GivesDefaultsSaysSoOnceAndIsNeverOverwritten) {
  if (GetParam() == Unreadable::NoPermission && geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop root from reading";
  }
  const std::string original = make_unreadable();
  // If an unreadable profile were mistaken for an absent one, this time would be merged and the
  // loaded profile would differ from the defaults.
  write_bytes(legacy_file(), "3 1 41.25\n");

  testing::internal::CaptureStderr();
  Profile profile = Profile::load();
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(profile == Profile{});  // defaults, and the legacy file is not merged
  // Counting newlines checks that load reports the problem in a single line.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("profile.cfg"), std::string::npos) << said;

  // Gives the profile something worth saving, so the refusal below comes from the failed load and
  // not from a lack of changes.
  profile.settings.fullscreen = true;
  profile.record_race({{{{1, 1}, 30.0f}}, 10.0f, 0, true, false, ModeKind::SingleRace});
  const auto saved = profile.save();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), ProfileError::UnreadableFileKept);
  EXPECT_FALSE(saved.error().message().empty());
  EXPECT_EQ(what_is_there(), original);
  // The refused save leaves no temporary and does not touch the legacy file's entry.
  EXPECT_EQ(names_in_data(), (std::vector<std::string>{"profile.cfg", "records.txt"}));

  // Saving elsewhere still works; only the file that failed to read is protected.
  EXPECT_TRUE(profile.save_to(root_ / "elsewhere.cfg").has_value());
}

// Indexed by the enum value, so the order must match Unreadable and a new enumerator needs a name
// here. googletest accepts only unique names of letters, digits and underscores.
std::string kind_name(const testing::TestParamInfo<Unreadable>& info) {
  static const char* const names[] = {"Folder", "InputOutputError", "SymlinkLoop", "NoPermission", "DeviceZero",
                                      "Fifo",   "Oversize"};
  return names[static_cast<int>(info.param)];
}

// googletest finds this by argument-dependent lookup and prints the name instead of raw bytes. The
// index 0 is a filler, since kind_name reads only the parameter.
void PrintTo(Unreadable kind, std::ostream* out) { *out << kind_name(testing::TestParamInfo<Unreadable>(kind, 0)); }

// An enumerator missing from this list is not tested, even if make_unreadable handles it.
INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableProfileFile,
                         testing::Values(Unreadable::Folder, Unreadable::InputOutputError, Unreadable::SymlinkLoop,
                                         Unreadable::NoPermission, Unreadable::DeviceZero, Unreadable::Fifo,
                                         Unreadable::Oversize),
                         kind_name);

// Before the first save only the legacy file is there; one that must not be read is passed over.
TEST_F(DataDirectory, AnOddLegacyFileIsPassedOver) {
  fs::create_directories(data());
  for (const OddFile kind : odd_files) {
    SCOPED_TRACE(name_of(kind));
    std::error_code ignored;
    // Clears the entry of the previous kind, so make_odd_file finds the path free. remove deletes
    // a link itself and not its target.
    fs::remove(legacy_file(), ignored);
    // The content is a valid legacy record, so a merge would show up as a difference from the
    // default profile.
    make_odd_file(legacy_file(), kind, "3 1 41.25\n", profile_file_limit);
    EXPECT_TRUE(Profile::load() == Profile{});
  }
}

// A save killed between writing its temporary and the rename leaves the temporary behind; the
// next start removes such leftovers of the profile, ghost and course files once they are old
// enough to be nobody's, and touches nothing else.
TEST_F(DataDirectory, LoadingRemovesOldTemporariesOfKilledSaves) {
  // An old file is dated two minutes back, which is past the age at which load removes leftovers.
  // The others keep the current time.
  const auto make = [&](const fs::path& path, bool old) {
    write_bytes(path, "half");
    if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  };
  make(data() / "profile.cfg.0123456789.tmp", true);
  make(data() / "ghost_15.bin.abcdefghij.tmp", true);
  make(data() / "courses" / "my-course.course.k2w9zz0a1b.tmp", true);
  make(data() / "profile.cfg.zyxwvutsrq.tmp", false);  // a running save's
  make(data() / "notes.txt.0123456789.tmp", true);     // not ours
  // These three are old enough but do not fit the names: "ghost_x" has no number where "ghost_15"
  // does, "My" has a capital letter, and "a.course.tmp" lacks the ten-character part before
  // ".tmp".
  make(data() / "ghost_x.bin.0123456789.tmp", true);
  make(data() / "courses" / "My.course.0123456789.tmp", true);
  make(data() / "courses" / "a.course.tmp", true);

  const Profile loaded = Profile::load();
  EXPECT_TRUE(loaded == Profile{});
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(data())) {
    left.push_back(fs::relative(entry.path(), data()).string());
  }
  // Sorting is by byte value, so "My" comes before "a". The recursive walk also lists the
  // "courses" folder itself.
  std::sort(left.begin(), left.end());
  const std::vector<std::string> expected{"courses",
                                          "courses/My.course.0123456789.tmp",
                                          "courses/a.course.tmp",
                                          "ghost_x.bin.0123456789.tmp",
                                          "notes.txt.0123456789.tmp",
                                          "profile.cfg.zyxwvutsrq.tmp"};
  EXPECT_EQ(left, expected);
}

TEST_F(DataDirectory, LoadFromAnUnreadablePathProtectsThatPath) {
  fs::create_directories(root_ / "dir.cfg");
  // Captured just to keep the expected message out of the test output; its text is checked in the
  // parameterized test.
  testing::internal::CaptureStderr();
  const Profile profile = Profile::load_from(root_ / "dir.cfg");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(profile == Profile{});
  // The protection follows the path given to load_from, not just the default profile path.
  const auto saved = profile.save_to(root_ / "dir.cfg");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), ProfileError::UnreadableFileKept);
}

}  // namespace
}  // namespace rallox_profile
