#pragma once

#include <chrono>
#include <thread>

namespace rallox::online::testing {

// Polls until `done` holds or a generous limit passes; never a fixed wait.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

}  // namespace rallox::online::testing
