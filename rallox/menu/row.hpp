#pragma once

// What a menu entry shows: its label, its value and how it is drawn. The menu builds one row per
// entry whenever it draws, hit-tests or steps a page; nothing of a row is kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace rallox::game::ui {

// How a row is drawn, with what that drawing needs.
struct RowStyle {
  struct Action {
    bool operator==(const Action&) const = default;
  };
  // A value stepped with left and right.
  struct Choice {
    bool operator==(const Choice&) const = default;
  };
  struct Slider {
    float fraction = 0.0f;  // 0..1
    bool operator==(const Slider&) const = default;
  };
  struct Toggle {
    bool on = false;
    bool operator==(const Toggle&) const = default;
  };
  struct TextField {
    bool operator==(const TextField&) const = default;
  };
  // Label and value on one line.
  struct Line {
    bool operator==(const Line&) const = default;
  };
  struct Header {
    bool operator==(const Header&) const = default;
  };
  struct Text {
    bool operator==(const Text&) const = default;
  };
  // Drawn as a card of the track grid, not as a row.
  struct TrackCard {
    bool operator==(const TrackCard&) const = default;
  };
  struct Achievement {
    bool unlocked = false;
    float fraction = 0.0f;  // progress 0..1
    std::string_view description;
    bool operator==(const Achievement&) const = default;
  };

  // Alternatives in tag order 0..9.
  std::variant<Action, Choice, Slider, Toggle, TextField, Line, Header, Text, TrackCard, Achievement> value;

  RowStyle() : value(Action{}) {}
  RowStyle(Action v) : value(v) {}
  RowStyle(Choice v) : value(v) {}
  RowStyle(Slider v) : value(v) {}
  RowStyle(Toggle v) : value(v) {}
  RowStyle(TextField v) : value(v) {}
  RowStyle(Line v) : value(v) {}
  RowStyle(Header v) : value(v) {}
  RowStyle(Text v) : value(v) {}
  RowStyle(TrackCard v) : value(v) {}
  RowStyle(Achievement v) : value(v) {}

  std::size_t tag() const { return value.index(); }
  template <class Style>
  bool is() const {
    return std::holds_alternative<Style>(value);
  }
  // Headers and texts only label the rows around them: they are never selected or hit.
  bool is_caption() const { return is<Header>() || is<Text>(); }

  bool operator==(const RowStyle&) const = default;
};

struct Row {
  std::string label;
  std::string value;  // empty when the row has none
  RowStyle style;

  bool operator==(const Row&) const = default;
};

}  // namespace rallox::game::ui
