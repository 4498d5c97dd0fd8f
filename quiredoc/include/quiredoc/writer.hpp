#pragma once

#include <cstddef>
#include <string>

#include "quiredoc/split.hpp"

namespace quiredoc {

// Leaves one blank line between what is already written and the next piece (nothing at the start).
void separate(std::string& out);

// Writes an instance and its nested instances; depth 0 is a "##" header.
void serialize_instance(std::string& out, const Instance& instance, std::size_t depth);

}  // namespace quiredoc
