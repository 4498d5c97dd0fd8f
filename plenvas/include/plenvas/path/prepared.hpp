#pragma once
// A path kept as verbs together with a flattening in its own coordinates, made for a power-of-two
// scale level, so that drawing it under many transforms of similar scale flattens it once per
// level instead of once per transform.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/geometry.hpp"
#include "plenvas/path/cache.hpp"
#include "plenvas/path/path.hpp"
#include "plenvas/path/verb.hpp"

namespace plenvas {

class PreparedState {
 public:
  struct Flattened {
    PathCache cache;  // in path coordinates, not finalized
    Bounds local_bounds = PathCache::empty_bounds();
    std::int32_t level = 0;  // fine enough for scales up to 2^level
    float tess_tol = 0.0f;
    float dist_tol = 0.0f;
  };

  // Makes sure the flattening fits the transform's largest scale and the tolerances, and gives
  // its level. A flattening for level L serves levels L − 2 … L; outside that window (or with
  // other tolerances) it is rebuilt. A transform whose scale is zero or not finite gives none
  // and leaves the state as it was.
  std::optional<std::int32_t> flattened(std::span<const Verb<2>> verbs, const Transform2D& transform, float tess_tol,
                                        float dist_tol);

  const std::optional<Flattened>& flattened_slot() const { return flattened_; }

 private:
  std::optional<Flattened> flattened_;
};

class PreparedPath;

// Exclusive access to a prepared path's state; a second borrow while one is alive stops the program.
class PreparedStateBorrow {
 public:
  PreparedStateBorrow(const PreparedStateBorrow&) = delete;
  PreparedStateBorrow& operator=(const PreparedStateBorrow&) = delete;
  ~PreparedStateBorrow() { *borrowed_ = false; }

  PreparedState& operator*() const { return *state_; }
  PreparedState* operator->() const { return state_; }

 private:
  friend class PreparedPath;
  PreparedStateBorrow(PreparedState* state, bool* borrowed) : state_(state), borrowed_(borrowed) {}
  PreparedState* state_;
  bool* borrowed_;
};

class PreparedPath {
 public:
  // The path's verbs with their points; the state starts empty.
  PreparedPath(const Path2& path);  // NOLINT: a path converts to its prepared form
  // A copy takes the verbs only and starts with an empty state.
  PreparedPath(const PreparedPath& other) : verbs_(other.verbs_) {}
  PreparedPath& operator=(const PreparedPath& other);
  PreparedPath(PreparedPath&&) noexcept = default;
  PreparedPath& operator=(PreparedPath&&) noexcept = default;

  std::span<const Verb<2>> verbs() const { return verbs_; }

  PreparedStateBorrow borrow_state();

 private:
  void check_not_borrowed() const;

  std::vector<Verb<2>> verbs_;
  PreparedState state_;
  bool borrowed_ = false;
};

// The bounds of the four transformed corners; an empty box never reaches past ±1e6.
Bounds transformed_bounds(const Bounds& bounds, const Transform2D& transform);

}  // namespace plenvas
