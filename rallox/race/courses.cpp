/*
 * Loads the stored courses in three stages, from text to plan to track, each working on the result
 * of the one before.
 */
#include "race/courses.hpp"

#include "rallox_profile/courses.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <utility>

namespace rallox::game {

namespace courses = rallox_profile::courses;

std::vector<CustomCourse> load_custom_courses() {
  std::vector<CustomCourse> loaded;
  for (const std::string& slug : courses::list()) {
    auto text = courses::load(slug);
    if (!text) {
      fmt::print(stderr, "Error: loading course `{}`: {}\n", slug, text.error().message);
      continue;
    }
    auto plan = rallox_logic::TrackPlan::parse(*text);
    if (!plan) {
      fmt::print(stderr, "Error: reading course `{}`: {}\n", slug, plan.error().message());
      continue;
    }
    auto track = plan->build();
    if (!track) {
      fmt::print(stderr, "Error: building course `{}`: {}\n", slug, track.error().message());
      continue;
    }
    // The plan is moved only now, after build has used it. A course's position in this list
    // determines its course index, so a skipped course moves the later ones down by one.
    loaded.push_back({std::move(*plan), std::move(*track)});
  }
  return loaded;
}

}  // namespace rallox::game
