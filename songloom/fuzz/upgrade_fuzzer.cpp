// Documents written before version 0.20 are rewritten into the current model. Whatever a document
// holds, the upgrade ends with an error or with a document that has no old sound lines left, that
// a second upgrade leaves alone, and whose items the writer writes in a form the reader reads.

#include "fuzz_checks.hpp"

#include "songloom/track/upgrade.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using songloom::fuzzing::check;
using songloom::track::multisong::MusicDocument;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A carriage return on a document's last line is the container's to settle (see the sections
  // fuzzer), not the upgrade's.
  if (input.find('\r') != std::string_view::npos) return 0;
  auto document = MusicDocument::parse_with(input, false);
  if (!document) return 0;
  const auto upgraded = songloom::track::upgrade::upgrade_pre_0_20(*document, "main");
  if (!upgraded) return 0;
  check(document->sections.sounds.lines.empty(), "old sound lines are left after an upgrade");

  const auto again = songloom::track::upgrade::upgrade_pre_0_20(*document, "main");
  check(again && !*again, "a second upgrade found something to do");

  std::string written;
  document->sections.serialize(written);
  check(MusicDocument::parse_with(written, false).has_value(), "the upgraded items do not read back");
  return 0;
}
