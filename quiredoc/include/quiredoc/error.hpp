#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quiredoc {

class BoxedError;

// The common face of every error that can sit inside a ParseError: a message and an optional
// cause. Errors are immutable once built, which is what lets them be shared between threads.
class Error {
 public:
  virtual ~Error() = default;
  virtual std::string message() const = 0;
  virtual const Error* source() const { return nullptr; }
};

// Any copyable value with a `message()` can be boxed, whether or not it derives from Error.
template <class E>
concept ErrorValue = std::copy_constructible<std::remove_cvref_t<E>> && requires(const std::remove_cvref_t<E>& e) {
  { e.message() } -> std::convertible_to<std::string>;
};

namespace detail {

template <class E>
class ErrorAdapter final : public Error {
 public:
  explicit ErrorAdapter(E value) : value_(std::move(value)) {}
  std::string message() const override { return value_.message(); }
  const Error* source() const override {
    if constexpr (requires(const E& e) {
                    { e.source() } -> std::convertible_to<const Error*>;
                  }) {
      return value_.source();
    } else {
      return nullptr;
    }
  }
  const E& value() const { return value_; }

 private:
  E value_;
};

}  // namespace detail

// An owned error of any kind. Copies share the same immutable error.
class BoxedError {
 public:
  template <class E>
  requires(!std::same_as<std::remove_cvref_t<E>, BoxedError> && ErrorValue<E>) BoxedError(E&& error)
      : error_(make(std::forward<E>(error))) {}

  const Error& get() const { return *error_; }
  std::string message() const { return error_->message(); }
  const Error* source() const { return error_->source(); }

  // The boxed error as its own type, or null when it is of another type.
  template <class E>
  const E* as() const {
    if constexpr (std::derived_from<E, Error>) {
      return dynamic_cast<const E*>(error_.get());
    } else {
      auto adapter = dynamic_cast<const detail::ErrorAdapter<E>*>(error_.get());
      return adapter ? &adapter->value() : nullptr;
    }
  }

 private:
  template <class E>
  static std::shared_ptr<const Error> make(E&& error) {
    using T = std::remove_cvref_t<E>;
    if constexpr (std::derived_from<T, Error>) {
      return std::make_shared<const T>(std::forward<E>(error));
    } else {
      return std::make_shared<const detail::ErrorAdapter<T>>(T(std::forward<E>(error)));
    }
  }

  std::shared_ptr<const Error> error_;
};

// The error of reading a sectioned document. Messages carry document line numbers.
class ParseError final : public Error {
 public:
  // A header more than one level below the open one.
  struct SubheaderWithoutHeader {};
  // A preamble line that is neither blank nor an "@" line, in strict mode.
  struct StrayLine {
    std::string line;
  };
  // An error of an item kind (or of the meta or imports readers) without a position.
  struct Section {
    BoxedError error;
  };
  // An error at a known document line.
  struct SectionAt {
    std::size_t line;
    BoxedError source;
  };
  // The failure of an imported document, named by its resolved path.
  struct Import {
    std::string path;
    std::shared_ptr<const ParseError> source;
  };

  using Kind = std::variant<SubheaderWithoutHeader, StrayLine, Section, SectionAt, Import>;

  ParseError(SubheaderWithoutHeader v) : kind_(std::make_shared<const Kind>(v)) {}
  ParseError(StrayLine v) : kind_(std::make_shared<const Kind>(std::move(v))) {}
  ParseError(Section v) : kind_(std::make_shared<const Kind>(std::move(v))) {}
  ParseError(SectionAt v) : kind_(std::make_shared<const Kind>(std::move(v))) {}
  ParseError(Import v) : kind_(std::make_shared<const Kind>(std::move(v))) {}

  static ParseError import(std::string path, ParseError inner) {
    return Import{std::move(path), std::make_shared<const ParseError>(std::move(inner))};
  }

  // Boxes an error at the given line when there is one.
  static ParseError from_section_maybe_at(std::optional<std::size_t> line, BoxedError error);

  // Moves a SectionAt line counted from 1 at `offset` into the document's numbering.
  ParseError shifted(std::size_t offset) const;

  std::string message() const override;
  const Error* source() const override;

  const Kind& kind() const { return *kind_; }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(kind_.get());
  }

 private:
  // Shared and immutable: copies are cheap and an error can cross threads as it is.
  std::shared_ptr<const Kind> kind_;
};

}  // namespace quiredoc
