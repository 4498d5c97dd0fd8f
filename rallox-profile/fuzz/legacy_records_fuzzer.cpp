// The old best-times file ("<slot> <car> <seconds>" per line) is merged on a first start from
// whatever lies in the data directory. Every time it keeps must be a time the profile can store,
// write and read back, and since each slot keeps its smallest time, the order of the lines and a
// second merge change nothing.
#include "rallox_profile/profile.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string lines_reversed(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string reversed;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    reversed.append(*line);
    reversed.push_back('\n');
  }
  return reversed;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "legacy best times: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  rallox_profile::Profile profile;
  profile.records.merge_legacy(input);
  for (const auto& [key, seconds] : profile.records) {
    if (!std::isfinite(seconds) || !(seconds > 0.0f)) fail("a stored time is not a positive finite number");
  }

  rallox_profile::Records again = profile.records;
  again.merge_legacy(input);
  if (!(again == profile.records)) fail("a second merge changed the times");

  rallox_profile::Records backwards;
  backwards.merge_legacy(lines_reversed(input));
  if (!(backwards == profile.records)) fail("the order of the lines changed the times");

  if (!(rallox_profile::Profile::parse(profile.serialize()).records == profile.records)) {
    fail("the merged times do not survive a write and a read");
  }
  return 0;
}
