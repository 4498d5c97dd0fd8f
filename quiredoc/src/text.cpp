#include "text.hpp"

#include <basis/utf8.hpp>

namespace quiredoc::text {

namespace {

// Decodes one well-formed code point; anything else counts as a one-byte character that is
// never white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > text.size() || !basis::is_valid_utf8(text.substr(0, length))) return {U'\uFFFD', 1};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
    return {code, length};
}

std::size_t char_length(std::string_view text) { return decode_at(text).second; }

}  // namespace

std::size_t white_space_at(std::string_view text) {
    if (text.empty()) return 0;
    auto [code, length] = decode_at(text);
    return basis::is_white_space(code) ? length : 0;
}

std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < text.size()) {
        auto rest = text.substr(pos);
        if (auto space = white_space_at(rest)) {
            if (start != std::string_view::npos) result.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
            pos += space;
        } else {
            if (start == std::string_view::npos) start = pos;
            pos += char_length(rest);
        }
    }
    if (start != std::string_view::npos) result.push_back(text.substr(start));
    return result;
}

std::pair<std::string_view, std::string_view> split_first_word(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto rest = text.substr(pos);
        if (white_space_at(rest) != 0) break;
        pos += char_length(rest);
    }
    auto value = text.substr(pos);
    while (auto space = white_space_at(value)) value.remove_prefix(space);
    return {text.substr(0, pos), value};
}

}  // namespace quiredoc::text
