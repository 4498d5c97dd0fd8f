/*
 * Writes header trees as text, with blank lines between pieces.
 */
#include "quiredoc/writer.hpp"

namespace quiredoc {

void separate(std::string& out) {
  if (out.empty()) return;
  // Expects the text so far to end in LF: 'a\n' gains one LF, 'a\n\n' none.
  if (out.size() == 1 || !out.ends_with("\n\n")) out += '\n';
}

void serialize_instance(std::string& out, const Instance& instance, std::size_t depth) {
  separate(out);
  // Depth 1 gives '###'.
  out.append(depth + 2, '#');
  out += ' ';
  out += instance.name;
  out += '\n';
  for (const auto& line : instance.lines) {
    out += line;
    out += '\n';
  }
  for (const auto& nested : instance.nested) serialize_instance(out, nested, depth + 1);
}

}  // namespace quiredoc
