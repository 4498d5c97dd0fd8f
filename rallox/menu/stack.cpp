#include "menu/stack.hpp"

#include "menu/settings.hpp"

namespace rallox::game::ui::stack {

void Stack::push(Page next, std::size_t next_selection, float now) {
  frames.push_back({selection, page});
  page = next;
  selection = next_selection;
  back = false;
  changed_at = now;
}

bool Stack::pop(float now) {
  if (frames.empty()) return false;
  const Frame below = frames.back();
  frames.pop_back();
  page = below.page;
  selection = below.selection;
  back = true;
  changed_at = now;
  return true;
}

void Stack::reset(float now) { reset(Page::Main, 0, now); }

void Stack::reset(Page page_to_show, std::size_t page_selection, float now) {
  frames.clear();
  selection = page_selection;
  page = page_to_show;
  changed_at = now;
  back = false;
}

std::size_t Stack::step(std::size_t count, int delta) {
  selection = settings::cycle(selection, count, delta);
  return selection;
}

Transition Stack::transition(float now) const {
  const float x = settings::clamp_unit((now - changed_at) / transition_time);
  const float rest = 1.0f - x;
  return {back, 1.0f - rest * rest * rest};
}

}  // namespace rallox::game::ui::stack
