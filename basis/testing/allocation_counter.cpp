/*
 * Replaces the global new and delete operators with versions over malloc and free that count calls
 * while an AllocationScope is alive. The switch and both counters are thread-local, so a scope
 * sees only the work of its own thread. Its end merely stops the counting, so the totals can still
 * be read until the next scope resets them.
 */
#include "basis/allocation_counter.hpp"

#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
// The replacements pair malloc with free; g++ cannot see that through the operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

thread_local bool armed = false;
thread_local std::size_t allocation_count = 0;
thread_local std::size_t free_count = 0;

void* allocate_or_null(std::size_t size) noexcept {
  if (armed) {
    ++allocation_count;
  }
  // malloc(0) may return null, which would look like a failed allocation; operator new must give a
  // real pointer for size 0.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate(std::size_t size) {
  if (void* memory = allocate_or_null(size)) {
    return memory;
  }
  throw std::bad_alloc();
}

void release(void* memory) noexcept {
  // Deleting null frees nothing and is not counted. Memory allocated before the scope does count
  // when freed inside it.
  if (armed && memory != nullptr) {
    ++free_count;
  }
  std::free(memory);
}

}  // namespace

namespace basis::testing {

// Scopes on one thread must not nest: an inner one zeroes the outer one's counts and stops its
// counting on leaving.
AllocationScope::AllocationScope() {
  allocation_count = 0;
  free_count = 0;
  armed = true;
}

AllocationScope::~AllocationScope() { armed = false; }

std::size_t allocations() { return allocation_count; }
std::size_t frees() { return free_count; }

}  // namespace basis::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
