#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quirelex {

// A header more than one level deeper than the open path ("##" before any "#", "###" under "#").
struct LevelJump {
  friend bool operator==(LevelJump, LevelJump) = default;
};

// What one header line does to the path of open headers: drop `pop` names, then append `name`.
struct PathChanges {
  std::string name;
  std::vector<std::string>& path;
  std::size_t pop;

  // Returns the depth index of the header just opened (0 for "#").
  std::size_t apply();
};

struct Header {
  std::size_t depth;
  friend bool operator==(const Header&, const Header&) = default;
};

struct Content {
  std::string_view text;
  friend bool operator==(const Content&, const Content&) = default;
};

using LineKind = std::variant<Header, Content>;

class Parser;

// Nothing when the line is not a header; otherwise the change it would make, or LevelJump.
// The parser itself is left as it is until the change is applied.
std::optional<std::expected<PathChanges, LevelJump>> parse_header(Parser& parser, std::string_view line);

// Classifies the lines of one document and keeps the names of the headers open after each line.
class Parser {
 public:
  std::expected<LineKind, LevelJump> line(std::string_view text);

  const std::vector<std::string>& path() const { return path_; }
  std::size_t depth() const { return path_.size(); }

 private:
  friend std::optional<std::expected<PathChanges, LevelJump>> parse_header(Parser&, std::string_view);
  std::vector<std::string> path_;
};

}  // namespace quirelex
