/*
 * Keeps the current page in the stack's own fields and the pages below it in `frames`: push saves
 * what it replaces, pop copies it back. Both also release the rows held by the pointer and note
 * time and direction, from which `transition` derives the motion.
 */
#include "menu/stack.hpp"

#include "menu/settings.hpp"

namespace rallox::game::ui::stack {

void Stack::push(Page next, std::size_t next_selection, float now) {
  frames.push_back({selection, page});
  page = next;
  selection = next_selection;
  pointed.reset();
  back = false;
  changed_at = now;
}

bool Stack::pop(float now) {
  if (frames.empty()) return false;
  const Frame below = frames.back();
  frames.pop_back();
  page = below.page;
  selection = below.selection;
  pointed.reset();
  back = true;
  changed_at = now;
  return true;
}

void Stack::reset(float now) { reset(Page::Main, 0, now); }

void Stack::reset(Page page_to_show, std::size_t page_selection, float now) {
  frames.clear();
  selection = page_selection;
  pointed.reset();
  page = page_to_show;
  changed_at = now;
  back = false;
}

std::size_t Stack::step(std::size_t count, int delta) {
  select(settings::cycle(selection, count, delta));
  return selection;
}

void Stack::point_at(std::size_t index) {
  // Read before `selection` changes, because a hold counts only while its stored selection equals
  // the current one.
  const std::size_t rows_for = scrolled_for();
  selection = index;
  pointed = PointedSelection{index, rows_for};
}

std::size_t Stack::scrolled_for() const {
  return pointed && pointed->selection == selection ? pointed->scrolled_for : selection;
}

Transition Stack::transition(float now) const {
  // Halfway, at 0.11 s, x is 0.5 and the progress 1 − 0.125 = 0.875.
  const float x = settings::clamp_unit((now - changed_at) / transition_time);
  const float rest = 1.0f - x;
  return {back, 1.0f - rest * rest * rest};
}

}  // namespace rallox::game::ui::stack
