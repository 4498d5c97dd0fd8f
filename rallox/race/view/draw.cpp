/*
 * Gives each thread its own pair of scratch paths, so parallel draws never share one.
 */
#include "race/view/draw.hpp"

namespace rallox::game::rendering {

plenvas::Path2& screen_path_scratch() {
  thread_local plenvas::Path2 path;
  return path;
}

plenvas::Path3& part_path_scratch() {
  thread_local plenvas::Path3 path;
  return path;
}

}  // namespace rallox::game::rendering
