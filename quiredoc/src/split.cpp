/*
 * Builds the block tree in one pass over the lines, then trims blank edges. Every line goes
 * through a stateful parser that tells headers from content, and instance_path records where in
 * the last block the open header sits. Content goes to the deepest open header, or to the preamble
 * while no block exists. Line numbers are set as headers are read and corrected by the trimming at
 * the end.
 */
#include "quiredoc/split.hpp"

#include <algorithm>
#include "basis/utf8.hpp"
#include "quirelex/parser.hpp"

namespace quiredoc {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The views point into the given text, which must outlive them. A final LF adds no empty line:
// 'a\n' gives one line and 'a\n\n' gives two.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);  // a last line keeps a CR that no LF follows
      break;
    }
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Returns how many lines were removed at the start.
std::size_t trim_lines(std::vector<std::string>& lines) {
  auto first_kept = std::find_if_not(lines.begin(), lines.end(), [](const std::string& l) { return is_blank(l); });
  // Kept as a count because it also bounds the loop below: if every line is blank, leading equals
  // the size, nothing is popped and the erase empties the list.
  std::size_t leading = static_cast<std::size_t>(first_kept - lines.begin());
  while (lines.size() > leading && is_blank(lines.back())) lines.pop_back();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(leading));
  return leading;
}

}  // namespace

bool is_blank(std::string_view line) { return basis::trim_white_space(line).empty(); }

void trim_blank_edges(Instance& instance) {
  instance.first_line += trim_lines(instance.lines);
  for (auto& nested : instance.nested) trim_blank_edges(nested);
}

std::expected<SplitDocument, ParseError> split_document(std::string_view text) {
  // Must come before the split, or the mark would stand in front of a '#' on the first line.
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());

  SplitDocument document;
  quirelex::Parser parser;
  // Holds indices, not pointers, because the vectors they lead through may reallocate as instances
  // are added.
  std::vector<std::size_t> instance_path;

  auto lines = split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::size_t line_number = index + 1;
    const std::string_view line = lines[index];
    // Checked line by line so the error can name the line, and before the parser sees the bytes.
    if (!basis::is_valid_utf8(line)) {
      return std::unexpected(ParseError(ParseError::SectionAt{line_number, InvalidUtf8{}}));
    }

    auto kind = parser.line(line);
    if (!kind) return std::unexpected(ParseError(ParseError::SubheaderWithoutHeader{}));

    if (auto header = std::get_if<quirelex::Header>(&*kind)) {
      std::string name = parser.path().back();
      if (header->depth == 0) {
        Block block;
        block.name = std::move(name);
        // Content starts on the line after the header; a block with no lines still gets this
        // number.
        block.first_line = line_number + 1;
        document.blocks.push_back(std::move(block));
        instance_path.clear();
        continue;
      }
      if (document.blocks.empty()) return std::unexpected(ParseError(ParseError::SubheaderWithoutHeader{}));
      Block& block = document.blocks.back();
      // Set once per block, so it stays with the first subheader whatever its level.
      if (!block.first_subheader_line) block.first_subheader_line = line_number;

      // Closes headers at this level or deeper. Depth 0 has been handled, so the subtraction
      // cannot wrap. With path [0, 2], a depth 2 header keeps [0] and becomes a sibling of the
      // instance at index 2; a depth 1 header clears the path.
      instance_path.resize(std::min(instance_path.size(), header->depth - 1));
      std::vector<Instance>* siblings = &block.instances;
      for (std::size_t step : instance_path) siblings = &(*siblings)[step].nested;

      Instance instance;
      instance.name = std::move(name);
      instance.first_line = line_number + 1;
      siblings->push_back(std::move(instance));
      instance_path.push_back(siblings->size() - 1);
      continue;
    }

    std::string content(std::get<quirelex::Content>(*kind).text);
    if (document.blocks.empty()) {
      document.preamble.push_back(std::move(content));
      continue;
    }
    Block& block = document.blocks.back();
    if (instance_path.empty()) {
      block.lines.push_back(std::move(content));
      continue;
    }
    // The first index selects among the block's instances and each later one among nested
    // instances.
    Instance* instance = &block.instances[instance_path.front()];
    for (std::size_t i = 1; i < instance_path.size(); ++i) instance = &instance->nested[instance_path[i]];
    instance->lines.push_back(std::move(content));
  }

  // Trimming waits until all lines are in, since a blank line is at the end only if no content
  // follows it. The preamble is left out.
  for (auto& block : document.blocks) {
    block.first_line += trim_lines(block.lines);
    for (auto& instance : block.instances) trim_blank_edges(instance);
  }
  return document;
}

}  // namespace quiredoc
