// A sampled sound of a song document names its file; whatever the file holds, loading it gives
// mono data (cached, so a second load is the same data) or the decode error of the sample loader,
// never an open error for a file that opened, and a failure leaves nothing in the cache.

#include "../../audioout/fuzz/memory_file.hpp"
#include "fuzz_checks.hpp"

#include "songloom/track/player/samples.hpp"

#include <cstdint>
#include <string>

namespace {

using songloom::fuzzing::check;
using songloom::track::player::PlayerError;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static audioout::fuzzing::MemoryFile file("songloom_samples_fuzz");
  file.hold(data, size);
  songloom::track::player::SampleCache cache;
  const auto loaded = songloom::track::player::load_sample(file.path(), cache);
  if (!loaded) {
    check(loaded.error().kind == PlayerError::Kind::FileDecode, "a file that opened gave another error");
    check(loaded.error().message().starts_with("could not decode audio file '" + file.path().string() + "': "),
          "the decode error does not name the file");
    check(cache.empty(), "a failure was cached");
    return 0;
  }
  check(*loaded != nullptr, "loaded data without samples");
  check((*loaded)->size() <= songloom::track::player::max_sample_frames + 44'100, "data over the length bound");
  const auto again = songloom::track::player::load_sample(file.path(), cache);
  check(again && again->get() == loaded->get() && cache.size() == 1, "a second load did not come from the cache");
  return 0;
}
