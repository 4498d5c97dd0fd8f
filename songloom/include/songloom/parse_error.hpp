#pragma once

// The one error of every song document item reader and of the source loader.

#include "quiredoc/error.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace songloom {

struct ParseError {
  // A failure inside an item body; `line` counts the body's lines from 1.
  struct Line {
    std::size_t line = 0;
    std::string message;
    bool operator==(const Line&) const = default;
  };
  // A failure of the document as a whole.
  struct Document {
    std::string message;
    bool operator==(const Document&) const = default;
  };
  struct ImportRead {
    std::filesystem::path path;
    std::error_code error;
    bool operator==(const ImportRead&) const = default;
  };
  struct ImportDownload {
    std::string url;
    std::string error;
    bool operator==(const ImportDownload&) const = default;
  };

  std::variant<Line, Document, ImportRead, ImportDownload> kind;

  bool operator==(const ParseError&) const = default;

  // The display text.
  std::string message() const;
  // Names the variant and its fields, for test failures and diagnostics.
  std::string debug() const;
};

// An item reader's error handed to the document container at the body line of a `Line` error,
// so that its text gains the document line in front ("line 12: line 3: ...").
quiredoc::ParseError positioned_item_error(const ParseError& error);
// An item reader's error handed to the document container as it is, without a position.
quiredoc::ParseError item_error(const ParseError& error);

}  // namespace songloom
