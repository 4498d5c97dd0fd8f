#pragma once

// Loading an import's text for the sectioned document reader.

#include "quiredoc/error.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace songloom::track {

// The text of `format::read_source`, or its error as an item error without position.
std::expected<std::string, quiredoc::ParseError> read_source(const std::filesystem::path& path);

}  // namespace songloom::track
