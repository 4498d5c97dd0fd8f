// Profile::parse takes whatever sits in profile.cfg. It must never fail, and whatever it makes of
// the input must survive a write and a read unchanged.
#include "rallox_profile/profile.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const rallox_profile::Profile parsed = rallox_profile::Profile::parse(input);
  const std::string written = parsed.serialize();
  const rallox_profile::Profile reread = rallox_profile::Profile::parse(written);
  if (!(reread == parsed) || reread.serialize() != written) {
    std::fprintf(stderr, "profile text is not stable:\n%s", written.c_str());
    std::abort();
  }
  return 0;
}
