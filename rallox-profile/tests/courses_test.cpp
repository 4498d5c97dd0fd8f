/*
 * Checks how course texts are kept on disk, one file per course, named by a slug derived from the
 * course name. The slug and path rules are tested as plain functions; the fixture tests then save,
 * list, load and delete files under a temporary data directory. Calls ending in _in take the
 * folder as an argument, their short forms find it through the data directory, and some tests mix
 * both to show that they reach the same place. Failures come back as values with a message and an
 * error code, except in listing, which gives an empty list.
 */
#include "rallox_profile/courses.hpp"
#include "rallox_profile/profile.hpp"

#include "temp_data_directory.hpp"

#include "basis/whole_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Appended piece by piece: "`" + text makes GCC 12 warn (-Wrestrict) inside the string
// insertion at -O2.
std::string not_a_slug(std::string_view slug) {
  std::string message = "`";
  message += slug;
  message += "` is not a course slug";
  return message;
}

// A run of characters outside ASCII letters and digits becomes one dash, dashes at the ends are
// dropped and capitals are lowered; "course" stands in when nothing is left. In "Straße 66" the
// two bytes of the ß give a single dash, hence "stra-e-66".
TEST(CourseSlug, FromCourseNames) {
  struct Case {
    std::string_view name;
    std::string_view slug;
  };
  // Literals are split after \x9c and \x9f because a hex escape also swallows the hex digits that
  // follow it, here the b or e of the next piece.
  const Case cases[] = {
      {"My Course #2", "my-course-2"},
      {"  \xc3\x9c"
       "ber--Rennen!!  ",
       "ber-rennen"},
      {"---", "course"},
      {"", "course"},
      {"A_B", "a-b"},
      {"a.b", "a-b"},
      {"../x", "x"},
      {"Stra\xc3\x9f"
       "e 66",
       "stra-e-66"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "course"},
      {"007", "007"},
      {"Zz9-", "zz9"},
  };
  for (const Case& c : cases) {
    const std::string slug = courses::slug(c.name);
    EXPECT_EQ(slug, c.slug) << c.name;
    EXPECT_TRUE(courses::is_valid_slug(slug)) << c.name;
  }
}

TEST(CoursePath, OnlyForValidSlugs) {
  EXPECT_EQ(courses::path_in("/data/courses", "my-course-2"), fs::path("/data/courses/my-course-2.course"));
  // The explicit length 3 keeps the NUL inside the text. Without it the view would end after "a",
  // which is a valid slug and would not be refused.
  const std::string_view refused[] = {"../x", "a.b", "My-Course", "",          "a/b",
                                      "/x",   "..",  "a b",       {"a\0b", 3}, "\xc3\xbc"};
  for (std::string_view bad : refused) {
    const auto path = courses::path_in("/data/courses", bad);
    ASSERT_FALSE(path.has_value()) << bad;
    EXPECT_EQ(path.error().message, not_a_slug(bad));
    EXPECT_EQ(path.error().code, std::errc::invalid_argument);
  }
}

class CourseStore : public TempDataDirectory {
 protected:
  fs::path folder() const { return data() / "courses"; }
};

// The slug is checked before the disk is used: a refused save makes no folder, and a refused load
// or delete names the slug instead of reporting a missing file.
TEST_F(CourseStore, RefusedSlugsTouchNothing) {
  for (std::string_view bad : {"../x", "a.b", "My-Course", "", "..", "a/b"}) {
    SCOPED_TRACE(bad);
    const std::string expected = not_a_slug(bad);
    const auto saved_in = courses::save_in(folder(), bad, "course 1\n");
    ASSERT_FALSE(saved_in.has_value());
    EXPECT_EQ(saved_in.error().message, expected);
    const auto saved = courses::save(bad, "course 1\n");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, expected);
    EXPECT_EQ(courses::load_in(folder(), bad).error().message, expected);
    EXPECT_EQ(courses::delete_in(folder(), bad).error().message, expected);
    EXPECT_EQ(tree(), Strings{});
  }
}

// A name counts when it ends in exactly ".course", in lower case, and the part before that is a
// valid slug. Temporary names, capitals and an empty stem therefore drop out.
TEST_F(CourseStore, ListsOnlyCourseFilesWithValidSlugs) {
  for (std::string_view name : {"a.course", "b.course.tmp", "g.course.k3j9a0qz1x.tmp", "C.course", "x.txt", ".course",
                                "\xff.course", "d.COURSE", "e.course.", "f"}) {
    write_bytes(folder() / name, "course 1\n");
  }
  EXPECT_EQ(courses::list_in(folder()), Strings{"a"});
  EXPECT_EQ(courses::list(), Strings{"a"});
}

// The dash sorts before digits and digits before letters. Slugs are compared, not file names: "b"
// comes before "b-2", although "b-2.course" sorts before "b.course" because the dash is below the
// dot.
TEST_F(CourseStore, ListIsInByteOrder) {
  for (std::string_view slug : {"b-2", "a", "10", "1", "b", "-"}) {
    write_bytes(folder() / (std::string(slug) + ".course"), "");
  }
  EXPECT_EQ(courses::list_in(folder()), (Strings{"-", "1", "10", "a", "b", "b-2"}));
}

TEST_F(CourseStore, AFolderThatDoesNotReadListsNothing) {
  EXPECT_EQ(courses::list_in(folder()), Strings{});
  write_bytes(root_ / "plain-file", "");
  EXPECT_EQ(courses::list_in(root_ / "plain-file"), Strings{});
}

TEST_F(CourseStore, SaveCreatesTheFolderAndReplacesAsAWhole) {
  const std::string first =
      "course 1\nname = Erste \xc3\x9c"
      "bung\n";
  ASSERT_TRUE(courses::save("erste", first).has_value());
  EXPECT_EQ(courses::load("erste"), first);
  // The second text is shorter than the first, so bytes left over from the old file would show in
  // the load below.
  ASSERT_TRUE(courses::save_in(folder(), "erste", "course 1\n").has_value());
  EXPECT_EQ(courses::load_in(folder(), "erste"), "course 1\n");
  EXPECT_EQ(tree(), (Strings{"rallox", "rallox/courses", "rallox/courses/erste.course"}));
}

TEST_F(CourseStore, SaveFailsWhenTheFolderCannotBeMade) {
  // A plain file in the place of the data directory makes creating the courses folder fail, and it
  // must survive the attempt unchanged.
  write_bytes(data(), "not a folder");
  const auto saved = courses::save("a", "course 1\n");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().code) << saved.error().message;
  EXPECT_EQ(read_bytes(data()), "not a folder");
}

TEST_F(CourseStore, TextThatIsNotUtf8FailsToLoad) {
  // In turn: a byte that UTF-8 never uses, a two-byte sequence cut short, an encoded surrogate
  // (U+D800) and an overlong form of the slash.
  for (std::string_view bytes : {"course 1\n\xff\n", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    write_bytes(folder() / "broken.course", bytes);
    const auto loaded = courses::load_in(folder(), "broken");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, std::errc::illegal_byte_sequence);
  }
}

// Such a file is listed like any other course file, and its load fails without reading it.
TEST_F(CourseStore, AFileThatMustNotBeReadFailsToLoad) {
  const struct {
    OddFile kind;
    std::error_code error;
  } cases[] = {{OddFile::DeviceZero, basis::FileReadError::NotARegularFile},
               {OddFile::Fifo, basis::FileReadError::NotARegularFile},
               {OddFile::Oversize, basis::FileReadError::TooLarge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(name_of(c.kind));
    // On the first round there is no file to remove yet, so the error is dropped.
    std::error_code ignored;
    fs::remove(folder() / "odd.course", ignored);
    make_odd_file(folder() / "odd.course", c.kind, "course 1\n", courses::course_file_limit);
    EXPECT_EQ(courses::list(), std::vector<std::string>{"odd"});
    const auto loaded = courses::load("odd");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, c.error);
    EXPECT_EQ(loaded.error().message, c.error.message());
  }
}

TEST_F(CourseStore, LoadingAMissingCourseIsTheFileSystemsError) {
  const auto loaded = courses::load("nowhere");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().code, std::errc::no_such_file_or_directory);
}

TEST_F(CourseStore, DeleteRemovesTheFileAndAMissingOneIsAnError) {
  ASSERT_TRUE(courses::save("gone", "course 1\n").has_value());
  ASSERT_TRUE(courses::save("kept", "course 1\n").has_value());
  ASSERT_TRUE(courses::delete_("gone").has_value());
  EXPECT_EQ(courses::list(), Strings{"kept"});
  const auto again = courses::delete_in(folder(), "gone");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, std::errc::no_such_file_or_directory);
}

TEST_F(CourseStore, WithoutADataDirectory) {
  remove_data_directory_variables();
  EXPECT_FALSE(courses::courses_directory().has_value());
  EXPECT_EQ(courses::list(), Strings{});
  // The braced list holds its own error objects for the whole loop, so they outlive the temporary
  // results they are taken from.
  for (const auto& error :
       {courses::load("a").error(), courses::save("a", "").error(), courses::delete_("a").error()}) {
    EXPECT_EQ(error.message, "no data directory");
    EXPECT_EQ(error.code, ProfileError::NoDataDirectory);
  }
}

}  // namespace
}  // namespace rallox_profile
