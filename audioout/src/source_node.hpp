#pragma once

// The hand-over between the game thread and the audio thread. A source travels inside a node
// allocated by the sending thread; the audio thread only relinks nodes, and the nodes of
// finished sources go back through a second stack to be freed off the audio thread.

#include "audioout/source.hpp"

#include "basis/node_stack.hpp"

#include <cstdint>
#include <memory>

namespace audioout::detail {

struct SourceNode {
  std::unique_ptr<Source> source;
  SourceNode* next = nullptr;
  // The player's stop count when the source was queued; a later stop drops it.
  std::uint64_t generation = 0;
};

using NodeStack = basis::NodeStack<SourceNode, &SourceNode::next>;

// What the sending side of a mixer shares with its audio side.
struct MixerShared {
  std::uint16_t channels;
  std::uint32_t sample_rate;
  NodeStack inbox;
  NodeStack graveyard;
};

}  // namespace audioout::detail
