#pragma once

// The menu's page history: the current page with its selection, the pages below it, and when
// and which way the page last changed, which the page drawing turns into a slide and a fade.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "menu/page.hpp"

namespace rallox::game::ui::stack {

// How long a page change slides and fades, in seconds of game time.
inline constexpr float transition_time = 0.22f;

// A page below the current one, with the selection it had.
struct Frame {
  std::size_t selection = 0;
  Page page = Page::Main;

  bool operator==(const Frame&) const = default;
};

struct Transition {
  bool back = false;      // the page came back from below
  float progress = 1.0f;  // eased 0..1
};

// A selection made by pointing, with the entry the shown rows were scrolled for when it was made.
struct PointedSelection {
  std::size_t selection = 0;
  std::size_t scrolled_for = 0;

  bool operator==(const PointedSelection&) const = default;
};

struct Stack {
  std::vector<Frame> frames;  // most recent last
  std::size_t selection = 0;
  Page page = Page::Main;
  float changed_at = 0.0f;  // game time of the last push, pop or reset
  bool back = false;        // the last change was a pop
  // Pointing at an entry selects it but leaves the rows where the player saw them, so the next
  // click lands on the entry under the pointer; any other move of the selection scrolls again.
  std::optional<PointedSelection> pointed;

  // Opens `page` over the current one.
  void push(Page next, std::size_t next_selection, float now);
  // Brings back the page below; false, changing nothing, when there is none.
  bool pop(float now);
  // Back to the main page with an empty history.
  void reset(float now);
  // `page` with `page_selection` and an empty history, as the pause and results pages start.
  void reset(Page page_to_show, std::size_t page_selection, float now);
  // Moves the selection by delta within count entries, wrapping; 0 when there are none.
  std::size_t step(std::size_t count, int delta);
  // Selects `index` by the pointer, keeping the rows scrolled as they are.
  void point_at(std::size_t index);
  // Scrolls the shown rows as if laid out for `selection_shown`, keeping the selection: the
  // pointer's way to rows that pointing alone does not scroll to.
  void scroll_rows_for(std::size_t selection_shown) { pointed = PointedSelection{selection, selection_shown}; }
  // Selects `index` by a move that is not the pointer's: the rows follow the selection again.
  void select(std::size_t index) {
    selection = index;
    pointed.reset();
  }
  // The entry the shown rows are scrolled to keep in view: the selection, unless the pointer
  // made it and holds the rows still.
  std::size_t scrolled_for() const;
  // Which way the page came and how far its ease-out cubic has run at `now`.
  Transition transition(float now) const;
};

}  // namespace rallox::game::ui::stack
