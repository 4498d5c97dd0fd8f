/*
 * Finds the sources still to be fetched before a document's imports can be resolved. Each import
 * is resolved against its document's directory and turned into a cache key that decides whether it
 * was met before. If its text is available, that text is split and its own imports are followed in
 * the same way; otherwise the import is queued as missing. One seen set is shared by all levels of
 * the walk.
 */
#include "quiredoc/resolve.hpp"

#include <system_error>
#include "basis/utf8.hpp"

#include "quiredoc/split.hpp"

namespace quiredoc {

bool has_scheme(std::string_view path) {
  // Without a '/' the whole path is searched, so 'std:x' has a scheme and 'a/b:c' has none.
  auto before_slash = path.substr(0, path.find('/'));
  return before_slash.find(':') != std::string_view::npos;
}

bool is_url(std::string_view text) { return text.find("://") != std::string_view::npos; }

std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base, std::string_view path) {
  std::filesystem::path import_path(path);
  if (has_scheme(path)) return import_path;
  if (!base || import_path.is_absolute()) return import_path;

  const std::string base_text = base->string();
  if (!basis::is_valid_utf8(base_text)) return *base / import_path;
  if (is_url(base_text)) {
    std::string_view trimmed = base_text;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string joined(trimmed);
    joined += '/';
    joined += path;
    return std::filesystem::path(std::move(joined));
  }
  return *base / import_path;
}

std::string cache_key(const std::filesystem::path& resolved) {
  std::string text = resolved.string();
  if (is_url(basis::to_utf8_lossy(text))) return text;
  std::error_code error;
  // Resolves symbolic links and '..', so different spellings of one existing file share a key. The
  // error_code overload reports a missing file without throwing.
  auto canonical = std::filesystem::canonical(resolved, error);
  if (error) return text;
  return canonical.string();
}

namespace {

// Returns nullopt when the text cannot be split or an Imports block is malformed, which discards
// the preamble imports of that text too.
std::optional<std::vector<Import>> imports_of_text(std::string_view text) {
  auto split = split_document(text);
  if (!split) return std::nullopt;
  auto imports = parse_imports(split->preamble);
  for (const auto& block : split->blocks) {
    if (block.name != "Imports") continue;
    // Has to run as well as the parse below, which sees just the lines and would miss subheaders
    // in the block.
    if (!check_imports_section(block.lines, block.first_line, block.first_subheader_line, block.instances)) {
      return std::nullopt;
    }
    auto listed = parse_imports_section(block.lines, block.first_line);
    if (!listed) return std::nullopt;
    imports.insert(imports.end(), listed->begin(), listed->end());
  }
  return imports;
}

}  // namespace

void collect_missing(std::span<const Import> imports, const std::optional<std::filesystem::path>& base,
                     const std::unordered_map<std::string, std::string>& available, LoadedSet& seen,
                     std::vector<PendingImport>& missing) {
  for (const auto& import : imports) {
    const std::filesystem::path resolved = resolve_import_path(base, import.path);
    // Marking the source before descending is what ends import cycles. Missing sources are marked
    // too, so a later call with the same set skips them.
    if (!seen.insert(cache_key(resolved)).second) continue;
    // Texts are looked up by resolved path, not by cache key.
    auto text = available.find(resolved.string());
    if (text == available.end()) {
      // When a source is imported twice, the alias and refresh flag of the first import met are
      // the ones kept.
      missing.push_back(PendingImport{resolved, import.alias, import.refresh});
      continue;
    }
    auto nested = imports_of_text(text->second);
    if (!nested) continue;
    std::optional<std::filesystem::path> nested_base;
    // Nested imports are relative to the importing file: 'b.md' inside 'docs/a.md' becomes
    // 'docs/b.md'. A bare file name has no parent, so its imports stay as written.
    if (resolved.has_parent_path()) nested_base = resolved.parent_path();
    collect_missing(*nested, nested_base, available, seen, missing);
  }
}

}  // namespace quiredoc
