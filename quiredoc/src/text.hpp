#pragma once

#include <string_view>
#include <vector>

namespace quiredoc::text {

// Byte length of the white space character at the start of `text`, or 0.
std::size_t white_space_at(std::string_view text);

// The maximal runs of characters that are not Unicode white space.
std::vector<std::string_view> tokens(std::string_view text);

// Splits at the first white space character: (before it, the rest with leading white space removed).
std::pair<std::string_view, std::string_view> split_first_word(std::string_view text);

}  // namespace quiredoc::text
