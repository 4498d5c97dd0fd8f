#pragma once

// Test support: counts the heap allocations and frees made on one thread, so a test can show that
// a hot path (the audio callback, a race step) allocates nothing. Linking the
// `basis_allocation_counter` object library into a test program replaces the global operator new
// and delete, every plain, array, sized and nothrow form, with counting ones; a program must not
// define its own replacements besides.

#include <cstddef>

namespace basis::testing {

// Arms counting on the calling thread for its lifetime; the counts start again at zero.
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
};

// What the calling thread allocated and freed since its last AllocationScope began (still
// readable after the scope ended).
std::size_t allocations();
std::size_t frees();

}  // namespace basis::testing
