// Builds small import graphs of music documents from the input (cycles, aliases, library names,
// web addresses, directory parts, lines the import reader ignores) and makes a song program of
// them. Building must end in bounded time, every query must answer, and the cyclic layers must be
// exactly the layers that reach themselves.

#include "fuzz_checks.hpp"

#include "songloom/layer.hpp"
#include "songloom/motif.hpp"
#include "songloom/song_item.hpp"
#include "songloom/track/graph.hpp"
#include "songloom/track/layer_graph.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using songloom::fuzzing::check;

// Turns the fuzz input into small choices. The bytes are not copied, so the input must outlive
// this object. When they run out each choice is 0, which ends the counted loops and keeps every
// document finite. The count must not be zero, as it is a divisor; a byte of 14 with count 4 gives
// 2.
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

// So few names make repeated layers, placements of undefined layers and cycles likely.
const char* const layer_names[] = {"A", "B", "C", "D"};

// The source is chosen before the form, so a byte is spent on it even for library imports that do
// not use it. It can name a source that was not built, which makes missing imports part of the
// test.
std::string import_line(Bytes& bytes) {
  const std::string source = "s" + std::to_string(bytes.next(4)) + ".track";
  switch (bytes.next(12)) {
    case 0:
      return "@import " + source;
    case 1:
      return "@import d/" + source;
    case 2:
      return "@import " + source + " as K" + std::to_string(bytes.next(2));
    case 3:
      return "@import std:drums";
    case 4:
      return "@import std:instruments as Std";
    case 5:
      return "@import http://host/" + source;
    case 6:
      return "@import ../e/" + source + " refresh";
    case 7:
      return "  @import " + source;
    case 8:
      return "@import\t" + source;
    case 9:
      return "@tempo 120";
    case 10:
      return "@import std:nothing";
    default:
      return "@import /" + source;
  }
}

// Writes the sections in a fixed order, with choices deciding which appear. With the input used up
// it yields a layers section holding just the kick line, then the sounds section, and no songs.
std::string document(Bytes& bytes) {
  std::string text;
  for (unsigned i = bytes.next(4); i > 0; --i) text += import_line(bytes) + "\n";
  text += "# Layers\n";
  if (bytes.next(4) == 0) text += "kick: sine 1\n";
  for (unsigned i = bytes.next(5); i > 0; --i) {
    text += std::string("## ") + layer_names[bytes.next(4)] + "\n";
    if (bytes.next(2))
      text += "lead " + std::to_string(bytes.next(8)) + " 0 " + std::to_string(1 + bytes.next(4)) + "\n";
    if (bytes.next(3) == 0) text += "motif m " + std::to_string(bytes.next(8)) + " lead\n";
    for (unsigned p = bytes.next(4); p > 0; --p)
      text += std::string("subtrack ") + layer_names[bytes.next(4)] + " " + std::to_string(bytes.next(8)) + "\n";
  }
  if (bytes.next(2)) text += "# Motifs\n## m\n0 0 1\n2 0 2\n";
  if (bytes.next(3) == 0) text += "# Sounds\n## lead\nsine 1\n@decay 0.5\n";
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
  // At least one source is built, so the entry document s0.track is always there.
  for (unsigned i = 0, count = 1 + bytes.next(4); i < count; ++i)
    sources["s" + std::to_string(i) + ".track"] = document(bytes);
  // Whatever is left is free text for one of the sources.
  sources["s" + std::to_string(bytes.next(4)) + ".track"] += bytes.rest();

  std::vector<std::pair<std::string, std::string>> list(sources.begin(), sources.end());
  auto program = songloom::track::graph::SongProgram::from_sources("s0.track", list);
  if (!program) {
    // Rejecting the input is a valid outcome, provided the error carries a message.
    check(!program.error().message().empty(), "an error says what failed");
    return 0;
  }
  check(program->entry_song() != nullptr, "the entry song exists");
  for (const auto& song : program->document.sections.songs.items)
    check(program->song_length(song.name).has_value(), "song length");
  (void)program->unresolved_jump_markers();
  (void)program->unresolved_jump_targets();

  const auto& layers = program->document.sections.layers.items;
  // Must come back sorted by name, because the check below looks names up with a binary search.
  const auto cyclic = program->cyclic_subtracks();
  songloom::track::LayerGraph graph(layers, program->document.sections.motifs.items);
  // A layer is cyclic exactly when it reaches itself through placements.
  auto first = [&](std::string_view name) -> const songloom::Layer* {
    for (const auto& layer : layers) {
      if (layer.name == name) return &layer.value;
    }
    return nullptr;
  };
  for (const auto& layer : layers) {
    // A name stands for its first layer, so a later layer of the same name is skipped; the walk
    // would follow the first one's placements instead.
    if (first(layer.name) != &layer.value) continue;
    std::vector<std::string_view> stack{layer.name};
    // The starting layer is left out, so it counts as cyclic only when a placement leads back to
    // it. With A placing B, and B and C placing each other, B and C are cyclic but A is not.
    // Recording the names also ends the walk on such a loop.
    std::vector<std::string_view> seen;
    bool reaches_itself = false;
    while (!stack.empty() && !reaches_itself) {
      const songloom::Layer* current = first(stack.back());
      stack.pop_back();
      // A placement may name a layer that does not exist; it is a dead end, not an error.
      if (current == nullptr) continue;
      for (const auto& placement : current->subtracks) {
        if (placement.layer == layer.name) reaches_itself = true;
        if (std::find(seen.begin(), seen.end(), placement.layer) == seen.end()) {
          seen.push_back(placement.layer);
          stack.push_back(placement.layer);
        }
      }
    }
    check(std::binary_search(cyclic.begin(), cyclic.end(), layer.name) == reaches_itself, "cyclic layers");
    // Asked for cyclic layers too, so the length calculation has to end and give a value even
    // where placements loop.
    check(graph.content_end(layer.name).has_value(), "content end of a layer");
  }
  return 0;
}
