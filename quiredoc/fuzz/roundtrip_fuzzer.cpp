// Document text → parse → write → parse gives the same values, and writing again gives the same
// text. Uses the small two-kind document of the tests.
#include <cstdio>
#include <cstdlib>

#include "../tests/toy_sections.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "round trip: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string write(const toy::ToyDocument& document) {
  std::string out;
  // Reading drops one leading byte-order mark, so a first line that starts with one more
  // needs one written before it.
  if (!document.preamble.empty() && document.preamble.front().starts_with("\xEF\xBB\xBF")) out = "\xEF\xBB\xBF";
  for (const auto& line : document.preamble) out.append(line).append("\n");
  document.meta.serialize(out);
  document.sections.serialize(out);
  for (const auto& block : document.unknown) block.serialize(out);
  return out;
}

void round_trip(std::string_view text, bool strict) {
  auto first = toy::ToyDocument::parse_with(text, strict);
  if (!first) {
    (void)first.error().message();
    return;
  }
  const std::string written = write(*first);
  auto second = toy::ToyDocument::parse_with(written, strict);
  if (!second) fail("written text does not parse", second.error().message());

  auto preamble = first->preamble;
  if (second->preamble.size() == preamble.size() + 1) preamble.push_back("");  // the separating blank line
  if (second->preamble != preamble) fail("preamble changed", written);
  if (second->meta != first->meta) fail("meta changed", written);
  if (second->sections != first->sections) fail("items changed", written);
  if (second->unknown.size() != first->unknown.size()) fail("unknown blocks changed", written);
  for (std::size_t i = 0; i < first->unknown.size(); ++i) {
    std::string a, b;
    first->unknown[i].serialize(a);
    second->unknown[i].serialize(b);
    if (second->unknown[i].name != first->unknown[i].name || second->unknown[i].lines != first->unknown[i].lines ||
        a != b) {
      fail("unknown block changed", written);
    }
  }
  if (write(*second) != written) fail("writing is not stable", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A line can end in a carriage return (one before a CR LF, or at the very end of the text),
  // but a written line ending in one reads back without it; such texts cannot come back unchanged.
  if (text.ends_with('\r') || text.find("\r\r\n") != std::string_view::npos) return 0;
  round_trip(text, false);
  round_trip(text, true);
  return 0;
}
