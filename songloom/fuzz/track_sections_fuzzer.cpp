// Reads a whole music document, writes its items, reads them back and compares.

#include <songloom/track/multisong/track_sections.hpp>

#include <quiredoc/document.hpp>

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
  auto document = MusicDocument::parse_with(input, false);
  if (!document) return 0;
  std::string first;
  document->sections.serialize(first);
  auto again = MusicDocument::parse_with(first, false);
  if (!again) fail(("written document does not read back: " + again.error().message()).c_str(), first);
  std::string second;
  again->sections.serialize(second);
  if (second != first) fail("second write differs", first + "\n--- second ---\n" + second);
  // The model itself can differ only where the writer's forms are canonical (NaN payloads, a
  // duration that rounds in the segment sum); a third pass must then be stable.
  auto third = MusicDocument::parse_with(second, false);
  if (!third || !(third->sections == again->sections)) fail("written model is not stable", second);
  return 0;
}
