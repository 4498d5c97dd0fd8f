/*
 * Gives a ParseError its text, its cause and a renumbered copy. Wrapped errors supply their own
 * wording, so a message is built by descending through line positions and imports to the inner
 * error.
 */
#include "quiredoc/error.hpp"

#include <fmt/format.h>

namespace quiredoc {

namespace {
// Merges one lambda per alternative into a single visitor, so std::visit stops compiling when an
// alternative has no matching lambda.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

ParseError ParseError::from_section_maybe_at(std::optional<std::size_t> line, BoxedError error) {
  if (line) return SectionAt{*line, std::move(error)};
  return Section{std::move(error)};
}

ParseError ParseError::shifted(std::size_t offset) const {
  if (auto at = get_if<SectionAt>()) return SectionAt{offset + at->line - 1, at->source};
  return *this;
}

std::string ParseError::message() const {
  return std::visit(
      Overloaded{
          [](const SubheaderWithoutHeader&) { return std::string("subheader without an enclosing header"); },
          [](const StrayLine& e) { return fmt::format("line outside any section: {}", e.line); },
          [](const Section& e) { return e.error.message(); },
          [](const SectionAt& e) { return fmt::format("line {}: {}", e.line, e.source.message()); },
          [](const Import& e) { return fmt::format("in import {}: {}", e.path, e.source->message()); },
      },
      *kind_);
}

const Error* ParseError::source() const {
  return std::visit(Overloaded{
                        [](const SubheaderWithoutHeader&) -> const Error* { return nullptr; },
                        [](const StrayLine&) -> const Error* { return nullptr; },
                        [](const Section& e) -> const Error* { return e.error.source(); },
                        [](const SectionAt& e) -> const Error* { return &e.source.get(); },
                        [](const Import& e) -> const Error* { return e.source.get(); },
                    },
                    *kind_);
}

}  // namespace quiredoc
