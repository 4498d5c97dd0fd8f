// Any bytes: split_document returns a tree or an error, never crashes, and a tree keeps its
// line numbering consistent with the text.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include "quiredoc/split.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "split_document: %s\n", what);
  std::abort();
}

std::size_t count_lines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // A last line without a newline still counts: "a\nb" has one newline but two lines, "a\n" has
  // one line, and empty text has none.
  return lines + (!text.empty() && text.back() != '\n');
}

void check_edges(const std::vector<std::string>& lines, std::size_t first_line, std::size_t total) {
  if (lines.empty()) return;
  if (quiredoc::is_blank(lines.front()) || quiredoc::is_blank(lines.back())) fail("blank edge survived trimming");
  if (first_line + lines.size() - 1 > total) fail("line number past the end of the text");
}

void check_instance(const quiredoc::Instance& instance, std::size_t total) {
  check_edges(instance.lines, instance.first_line, total);
  // Nested instances are checked against the same total, since their line numbers refer to the
  // whole document.
  for (const auto& nested : instance.nested) check_instance(nested, total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto split = quiredoc::split_document(text);
  if (!split) {
    (void)split.error().message();
    return 0;
  }
  const std::size_t total = count_lines(text);
  for (const auto& line : split->preamble) {
    if (line.starts_with('#')) fail("header in the preamble");
  }
  for (const auto& block : split->blocks) {
    check_edges(block.lines, block.first_line, total);
    // A recorded subheader line means that at least one instance was opened.
    if (block.first_subheader_line && block.instances.empty()) fail("subheader line without instances");
    for (const auto& instance : block.instances) check_instance(instance, total);
  }
  return 0;
}
