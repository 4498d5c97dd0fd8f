// Builds small import graphs of music documents from the input (cycles, aliases, library names,
// web addresses, directory parts, lines the import reader ignores) and resolves them from memory.
// Resolution must end in bounded time, the checks must answer, and the layer graph's cycles must
// be exactly the layers that reach themselves.

#include <songloom/track/graph.hpp>
#include <songloom/track/layer_graph.hpp>
#include <songloom/track/multisong/layer.hpp>
#include <songloom/track/multisong/motif.hpp>
#include <songloom/track/multisong/song.hpp>

#include <quiredoc/document.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// The kinds of a music document that place and name each other.
struct PlacementSections {
  quiredoc::SectionList<songloom::Song> songs;
  quiredoc::SectionList<songloom::Layer> layers;
  quiredoc::SectionList<songloom::Motif> motifs;

  std::expected<bool, quiredoc::ParseError> try_parse_into(std::string_view name, std::span<const std::string> lines,
                                                           std::span<const quiredoc::Instance> instances) {
    std::expected<void, quiredoc::ParseError> result;
    if (name == songloom::Song::block_name) {
      result = songs.append_block(lines, instances);
    } else if (name == songloom::Layer::block_name) {
      result = layers.append_block(lines, instances);
    } else if (name == songloom::Motif::block_name) {
      result = motifs.append_block(lines, instances);
    } else {
      return false;
    }
    if (!result) return std::unexpected(std::move(result.error()));
    return true;
  }
  void set_origin(const std::filesystem::path& path) {
    songs.set_origin(path);
    layers.set_origin(path);
    motifs.set_origin(path);
  }
  void merge_first_wins(PlacementSections&& other) {
    songs.merge_first_wins(std::move(other.songs));
    layers.merge_first_wins(std::move(other.layers));
    motifs.merge_first_wins(std::move(other.motifs));
  }
  void qualify_collisions(PlacementSections& imported, std::string_view alias) const {
    quiredoc::RenameMap renames = imported.songs.collisions(songs.items, alias);
    renames.merge(imported.layers.collisions(layers.items, alias));
    renames.merge(imported.motifs.collisions(motifs.items, alias));
    imported.songs.apply_renames(renames);
    imported.layers.apply_renames(renames);
    imported.motifs.apply_renames(renames);
  }
  void serialize(std::string& out) const {
    songs.serialize(out);
    layers.serialize(out);
    motifs.serialize(out);
  }
};

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned next(unsigned count) { return position_ < size_ ? data_[position_++] % count : 0; }
  std::string rest() {
    std::string text(reinterpret_cast<const char*>(data_ + position_), size_ - position_);
    position_ = size_;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

const char* const layer_names[] = {"A", "B", "C", "D"};

std::string import_line(Bytes& bytes) {
  const std::string source = "s" + std::to_string(bytes.next(4)) + ".track";
  switch (bytes.next(12)) {
    case 0: return "@import " + source;
    case 1: return "@import d/" + source;
    case 2: return "@import " + source + " as K" + std::to_string(bytes.next(2));
    case 3: return "@import std:drums";
    case 4: return "@import std:instruments as Std";
    case 5: return "@import http://host/" + source;
    case 6: return "@import ../e/" + source + " refresh";
    case 7: return "  @import " + source;
    case 8: return "@import\t" + source;
    case 9: return "@tempo 120";
    case 10: return "@import std:nothing";
    default: return "@import /" + source;
  }
}

std::string document(Bytes& bytes) {
  std::string text;
  for (unsigned i = bytes.next(4); i > 0; --i) text += import_line(bytes) + "\n";
  text += "# Layers\n";
  if (bytes.next(4) == 0) text += "kick: sine 1\n";
  for (unsigned i = bytes.next(5); i > 0; --i) {
    text += std::string("## ") + layer_names[bytes.next(4)] + "\n";
    if (bytes.next(2)) text += "lead " + std::to_string(bytes.next(8)) + " 0 " + std::to_string(1 + bytes.next(4)) + "\n";
    if (bytes.next(3) == 0) text += "motif m " + std::to_string(bytes.next(8)) + " lead\n";
    for (unsigned p = bytes.next(4); p > 0; --p)
      text += std::string("subtrack ") + layer_names[bytes.next(4)] + " " + std::to_string(bytes.next(8)) + "\n";
  }
  if (bytes.next(2)) text += "# Motifs\n## m\n0 0 1\n2 0 2\n";
  if (bytes.next(3)) {
    text += "# Songs\n## song\n";
    for (unsigned i = bytes.next(4); i > 0; --i) text += std::string("@layer ") + layer_names[bytes.next(4)] + "\n";
    if (bytes.next(2)) text += "@jump-at outro s1\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  std::map<std::string, std::string, std::less<>> sources;
  for (unsigned i = 0, count = 1 + bytes.next(4); i < count; ++i) sources["s" + std::to_string(i) + ".track"] = document(bytes);
  // Whatever is left is free text for one of the sources.
  sources["s" + std::to_string(bytes.next(4)) + ".track"] += bytes.rest();

  auto entry = quiredoc::Document<PlacementSections>::parse_with(sources["s0.track"], false);
  if (!entry) return 0;
  (void)songloom::track::graph::check_meta_directives(entry->preamble);
  songloom::track::graph::SourceLoader loader(sources);
  auto resolved = entry->resolve_imports_with_strictness(std::nullopt, false, false, loader,
                                                         loader.key("s0.track"));
  (void)resolved;
  (void)songloom::track::graph::check_kept_lines("Layers", entry->sections.layers.lines);

  const auto& layers = entry->sections.layers.items;
  songloom::track::LayerGraph graph(layers, entry->sections.motifs.items);
  for (const auto& song : entry->sections.songs.items) (void)graph.song_length(song.value);

  // A layer is cyclic exactly when it reaches itself through placements.
  auto first = [&](std::string_view name) -> const songloom::Layer* {
    for (const auto& layer : layers) {
      if (layer.name == name) return &layer.value;
    }
    return nullptr;
  };
  for (const auto& layer : layers) {
    if (first(layer.name) != &layer.value) continue;
    std::vector<std::string_view> stack{layer.name};
    std::vector<std::string_view> seen;
    bool reaches_itself = false;
    while (!stack.empty() && !reaches_itself) {
      const songloom::Layer* current = first(stack.back());
      stack.pop_back();
      if (current == nullptr) continue;
      for (const auto& placement : current->subtracks) {
        if (placement.layer == layer.name) reaches_itself = true;
        if (std::find(seen.begin(), seen.end(), placement.layer) == seen.end()) {
          seen.push_back(placement.layer);
          stack.push_back(placement.layer);
        }
      }
    }
    const auto& cyclic = graph.cyclic_names();
    check(std::binary_search(cyclic.begin(), cyclic.end(), layer.name) == reaches_itself, "cyclic layers");
    check(graph.content_end(layer.name).has_value(), "content end of a layer");
  }
  return 0;
}
