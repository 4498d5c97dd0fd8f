// Two game processes saving the same file at once (two windows started by accident, or a save
// while another is still running): every save of either leaves the whole file of one of them.

#include "rallox_profile/courses.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/records.hpp"

#include "temp_data_directory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace rallox_profile {
namespace {

namespace fs = std::filesystem;
using rallox_logic::CarVariant;

constexpr int saves_per_process = 200;

struct SavedFile {
  const char* name;
  fs::path (*path)(const fs::path& data);
  // Saves the content of writer 0 or 1; false when the save reported a failure.
  bool (*save)(int writer);
};

Profile profile_of(int writer) {
  Profile profile;
  profile.settings.online.nickname = writer == 0 ? "First" : "Second";
  // Writers of different lengths: a torn file shows as a length that matches neither.
  for (std::uint64_t slot = 0; slot < (writer == 0 ? 3u : 20u); ++slot) {
    profile.records.update(slot, 1, 40.0f + static_cast<float>(slot));
  }
  return profile;
}

std::string course_of(int writer) { return std::string(writer == 0 ? 500 : 9000, writer == 0 ? 'a' : 'b'); }

std::vector<GhostFrame> ghost_of(int writer) {
  return std::vector<GhostFrame>(writer == 0 ? 40 : 1200, GhostFrame{1.0f, 2.0f, static_cast<float>(writer)});
}

const SavedFile saved_files[] = {
    {"profile", [](const fs::path& data) { return data / "profile.cfg"; },
     [](int writer) { return profile_of(writer).save().has_value(); }},
    {"course", [](const fs::path& data) { return data / "courses" / "my-course.course"; },
     [](int writer) { return courses::save("my-course", course_of(writer)).has_value(); }},
    {"ghost", [](const fs::path& data) { return data / "ghost_3.bin"; },
     [](int writer) {
       records::save_ghost(3, ghost_of(writer), writer == 0 ? CarVariant::Buggy : CarVariant::Drifter);
       return true;
     }},
};

// The whole content that writer 0 or 1 leaves, made by a save in a separate folder.
std::string expected_content(const SavedFile& file, int writer, const fs::path& data) {
  file.save(writer);
  std::string bytes = read_bytes(file.path(data));
  fs::remove(file.path(data));
  return bytes;
}

using ConcurrentSave = TempDataDirectory;

TEST_F(ConcurrentSave, TwoProcessesNeverLeaveAnEmptyOrPartialFile) {
  for (const SavedFile& file : saved_files) {
    SCOPED_TRACE(file.name);
    const std::string contents[] = {expected_content(file, 0, data()), expected_content(file, 1, data())};
    ASSERT_NE(contents[0], contents[1]);
    ASSERT_TRUE(file.save(0));

    pid_t writers[2];
    for (int writer = 0; writer < 2; ++writer) {
      writers[writer] = fork();
      ASSERT_GE(writers[writer], 0);
      if (writers[writer] == 0) {
        int failures = 0;
        for (int i = 0; i < saves_per_process; ++i) {
          failures += file.save(writer) ? 0 : 1;
        }
        _exit(failures == 0 ? 0 : 1);
      }
    }
    // Reads the file while both save: every read must find one whole content.
    int torn = 0;
    bool ended[2] = {false, false};
    while (!ended[0] || !ended[1]) {
      const std::string seen = read_bytes(file.path(data()));
      if (seen != contents[0] && seen != contents[1]) ++torn;
      for (int writer = 0; writer < 2; ++writer) {
        int status = 0;
        if (!ended[writer] && waitpid(writers[writer], &status, WNOHANG) == writers[writer]) {
          ended[writer] = true;
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save of writer " << writer << " failed";
        }
      }
    }
    EXPECT_EQ(torn, 0);
    const std::string last = read_bytes(file.path(data()));
    EXPECT_TRUE(last == contents[0] || last == contents[1]);
  }
  // Nothing but the saved files (and the courses folder) stays: no temporary was left behind.
  EXPECT_EQ(tree(), (std::vector<std::string>{"rallox", "rallox/courses", "rallox/courses/my-course.course",
                                              "rallox/ghost_3.bin", "rallox/profile.cfg"}));
}

}  // namespace
}  // namespace rallox_profile
