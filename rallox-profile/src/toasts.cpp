/*
 * Queues short notices for new unlocks and achievements, ages them and computes their fade.
 * Rewards adds its unlocks before its achievements, and update removes whatever has run out.
 */
#include "rallox_profile/toasts.hpp"

#include "rallox_profile/profile.hpp"

#include <algorithm>
#include <cmath>

#include "numbrik/clamp.hpp"

namespace rallox_profile {

float Toast::alpha() const {
  // fmin takes the other term when one is NaN.
  const float fade = std::fmin(2.0f * remaining, 2.0f * (lifetime - remaining));
  return numbrik::clamp(fade, 0.0f, 1.0f);
}

void Toasts::push_kind(ToastKind kind) { items_.push_back(Toast{kind}); }

void Toasts::push_unlocks(const NewUnlocks& unlocks) {
  for (std::size_t course : unlocks.tracks) push_kind(ToastKind::Track{course});
  for (std::size_t car : unlocks.cars) push_kind(ToastKind::Car{car});
}

void Toasts::push_achievements(std::span<const Achievement> rows) {
  for (const Achievement& row : rows) push_kind(ToastKind::Achievement{row});
}

void Toasts::update(float dt) {
  for (Toast& toast : items_) toast.remaining -= dt;
  // The negated test also removes a toast whose remaining time is NaN.
  std::erase_if(items_, [](const Toast& toast) { return !(toast.remaining > 0.0f); });
}

void Rewards::push_toasts(Toasts& toasts) const {
  toasts.push_unlocks(unlocks);
  toasts.push_achievements(achievements);
}

}  // namespace rallox_profile
