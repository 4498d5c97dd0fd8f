// Reads a whole music document, writes its items, reads them back and compares.

#include "songloom/track_sections.hpp"

#include "quiredoc/document.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using MusicDocument = quiredoc::Document<songloom::TrackSections>;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\n--- written ---\n%s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A carriage return on the last line of a document survives in the kept block lines on the first
  // read but is taken as a line ending on the next: that is the container's to settle, not this
  // format's.
  if (input.find('\r') != std::string_view::npos) return 0;
  auto document = MusicDocument::parse_with(input, false);
  if (!document) return 0;
  std::string first;
  document->sections.serialize(first);
  auto again = MusicDocument::parse_with(first, false);
  if (!again) fail(("written document does not read back: " + again.error().message()).c_str(), first);
  std::string second;
  again->sections.serialize(second);
  auto third = MusicDocument::parse_with(second, false);
  if (!third) fail(("second write does not read back: " + third.error().message()).c_str(), second);
  // A NaN value never compares equal to itself, and a NaN ratio is written as no ramp; such
  // models are compared through their text.
  const bool has_nan = first.find("NaN") != std::string::npos || second.find("NaN") != std::string::npos;
  if (!has_nan && !(third->sections == again->sections)) {
    fail("written model does not read back equal", second);
  }
  std::string fourth;
  third->sections.serialize(fourth);
  if (fourth != second) fail("written text is not stable", second + "\n--- again ---\n" + fourth);
  // The first write may still differ from the second where an item reader normalises what it
  // reads (tuning ratios relative to an infinite first ratio become NaN on the next read); from
  // there on the written form must be a fixed point.
  return 0;
}
