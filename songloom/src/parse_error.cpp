/*
 * Turns a ParseError into text, for users through message and for diagnostics through debug, and
 * wraps it as a quiredoc error with or without a line. Both texts visit the kind variant with one
 * lambda per alternative.
 */
#include "songloom/parse_error.hpp"

#include <fmt/format.h>

namespace songloom {

namespace {

// Merges several lambdas into one visitor. A new alternative in the variant then fails to compile
// until each visit handles it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Only the Line kind carries a number; the other kinds are passed on without one.
quiredoc::ParseError positioned_item_error(const ParseError& error) {
  std::optional<std::size_t> line;
  if (const auto* at = std::get_if<ParseError::Line>(&error.kind)) {
    line = at->line;
  }
  return quiredoc::ParseError::from_section_maybe_at(line, quiredoc::BoxedError(error));
}

// Gives no line to the wrapper even for a Line error, whose own message still names it.
quiredoc::ParseError item_error(const ParseError& error) {
  return quiredoc::ParseError::from_section_maybe_at(std::nullopt, quiredoc::BoxedError(error));
}

std::string ParseError::message() const {
  return std::visit(Overloaded{
                        [](const Line& e) { return fmt::format("line {}: {}", e.line, e.message); },
                        [](const Document& e) { return e.message; },
                        [](const ImportRead& e) {
                          return fmt::format("import '{}': read error: {}", e.path.string(), e.error.message());
                        },
                        [](const ImportDownload& e) { return fmt::format("import download '{}': {}", e.url, e.error); },
                    },
                    kind);
}

// The {:?} format quotes and escapes strings, and doubled braces print as single ones.
std::string ParseError::debug() const {
  return std::visit(
      Overloaded{
          [](const Line& e) { return fmt::format("Line {{ line: {}, message: {:?} }}", e.line, e.message); },
          [](const Document& e) { return fmt::format("Document {{ message: {:?} }}", e.message); },
          [](const ImportRead& e) {
            return fmt::format("ImportRead {{ path: {:?}, error: {} ({}) }}", e.path.string(), e.error.message(),
                               e.error.value());
          },
          [](const ImportDownload& e) {
            return fmt::format("ImportDownload {{ url: {:?}, error: {:?} }}", e.url, e.error);
          },
      },
      kind);
}

}  // namespace songloom
