// The course folder is listed at every start, whatever files lie in it. The input names the files
// (separated by "/", the one byte besides NUL that a file name cannot hold); the listing must give
// exactly the slugs of the names "<slug>.course", sorted, each once.
#include "rallox_profile/courses.hpp"

#include "basis/temp_folder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t name_limit = 255;  // the longest file name the file system takes
constexpr std::size_t file_limit = 64;

// One folder for the whole run, removed when the fuzzer exits.
const fs::path& folder() {
  static const basis::testing::TempFolder made("rallox_course_list");
  return made.path();
}

std::vector<std::string> file_names(std::string_view input) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= input.size() && names.size() < file_limit;) {
    std::size_t end = input.find('/', start);
    if (end == std::string_view::npos) end = input.size();
    std::string name(input.substr(start, std::min(end - start, name_limit)));
    std::replace(name.begin(), name.end(), '\0', '_');
    if (!name.empty() && name != "." && name != "..") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// The slug a file name stands for, worked out apart from the store's own code.
std::optional<std::string> slug_of(const std::string& name) {
  constexpr std::string_view suffix = ".course";
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return std::nullopt;
  std::string stem = name.substr(0, name.size() - suffix.size());
  const bool valid = std::all_of(stem.begin(), stem.end(),
                                 [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
  return valid ? std::optional<std::string>(std::move(stem)) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> names = file_names(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    const int fd = ::open((folder() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(name.c_str());
      std::abort();
    }
    ::close(fd);
    if (auto slug = slug_of(name)) expected.push_back(std::move(*slug));
  }
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

  const std::vector<std::string> listed = rallox_profile::courses::list_in(folder());
  for (const std::string& name : names) fs::remove(folder() / name);
  if (listed != expected) {
    std::fprintf(stderr, "listed %zu slugs, expected %zu\n", listed.size(), expected.size());
    std::abort();
  }
  return 0;
}
