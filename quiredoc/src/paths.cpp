/*
 * Turns the path written in an import into a location and derives the key that identifies it.
 * Paths with a scheme and absolute paths ignore the base; the rest are joined to it, as text when
 * the base is a URL.
 */
#include "quiredoc/paths.hpp"

#include <system_error>

#include <basis/utf8.hpp>

namespace quiredoc {

bool has_scheme(std::string_view path) {
    auto before_slash = path.substr(0, path.find('/'));
    return before_slash.find(':') != std::string_view::npos;
}

bool is_url(std::string_view text) { return text.find("://") != std::string_view::npos; }

std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base, std::string_view path) {
    std::filesystem::path import_path(path);
    if (has_scheme(path)) return import_path;
    if (!base || import_path.is_absolute()) return import_path;

    const std::string base_text = base->string();
    // Bytes that are not UTF-8 skip the URL test and are joined as a file path.
    if (!basis::is_valid_utf8(base_text)) return *base / import_path;
    if (is_url(base_text)) {
        std::string_view trimmed = base_text;
        while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
        std::string joined(trimmed);
        joined += '/';
        // Trailing slashes are gone by now, so a base ending in 'docs//' and 'b.md' end in
        // 'docs/b.md'.
        joined += path;
        return std::filesystem::path(std::move(joined));
    }
    return *base / import_path;
}

std::string cache_key(const std::filesystem::path& resolved) {
    std::string text = resolved.string();
    // The lossy copy serves the test alone; the key keeps the original bytes.
    if (is_url(basis::to_utf8_lossy(text))) return text;
    std::error_code error;
    auto canonical = std::filesystem::canonical(resolved, error);
    if (error) return text;
    return canonical.string();
}

}  // namespace quiredoc
