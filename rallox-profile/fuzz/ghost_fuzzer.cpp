// A ghost file is read from the data directory as it lies there. Whatever it holds must give
// either no ghost or a ghost whose own bytes are exactly the whole samples of the file.
#include "rallox_profile/records.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto ghost = rallox_profile::records::decode_ghost(input);
  if (!ghost) {
    if (!input.empty() && static_cast<std::uint8_t>(input[0]) < 6) {
      std::fprintf(stderr, "a file with car %u gave no ghost\n", static_cast<unsigned>(data[0]));
      std::abort();
    }
    return 0;
  }
  const std::string written = rallox_profile::records::encode_ghost(ghost->samples, ghost->car);
  if (written != input.substr(0, 1 + (input.size() - 1) / 12 * 12)) {
    std::fprintf(stderr, "ghost bytes do not round-trip\n");
    std::abort();
  }
  return 0;
}
