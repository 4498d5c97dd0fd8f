#pragma once
// Keyboard events are dropped for a short while after the window gains focus, so that the key
// that switched to the window (or released a dialog) does not also act in it.

#include <chrono>
#include <optional>

#include "hostrig/pacing.hpp"

namespace hostrig {

class KeyboardGate {
 public:
  static constexpr Duration suppression = std::chrono::milliseconds(50);

  void focus_changed(bool gained, Instant now) {
    if (gained) {
      deadline_ = now + suppression;
    } else {
      deadline_.reset();
    }
  }

  // Once the deadline has passed it has no effect; losing focus lifts it at once.
  bool drops_keys_at(Instant now) const { return deadline_ && now < *deadline_; }

  std::optional<Instant> deadline() const { return deadline_; }

 private:
  std::optional<Instant> deadline_;
};

}  // namespace hostrig
