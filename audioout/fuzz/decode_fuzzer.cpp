// Sample files named by a song document come from outside. Whatever a file holds, decoding gives
// either audio whose shape is whole (a channel count and a rate, whole frames) or a decode error
// with a text, never an open error for a file that opened, and frees what it took.
#include "memory_file.hpp"

#include "audioout/decode.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static audioout::fuzzing::MemoryFile input("audioout_decode_fuzz");
  input.hold(data, size);
  const auto decoded = audioout::decode_file(input.path());
  if (!decoded) {
    if (decoded.error().kind != audioout::DecodeError::Kind::Decode) fail("a readable file gave an open error");
    if (decoded.error().message.empty()) fail("a decode error without a text");
    return 0;
  }
  if (decoded->channels == 0 || decoded->sample_rate == 0) fail("audio without channels or rate");
  if (decoded->samples.size() % decoded->channels != 0) fail("a partial frame");
  return 0;
}
