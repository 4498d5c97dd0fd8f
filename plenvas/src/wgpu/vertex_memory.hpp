#pragma once
// Vertex storage in persistently mapped vertex buffers: the canvas writes its vertices where
// the draws read them.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"

#include "plenvas/canvas/command.hpp"

namespace plenvas {

class MappedVertexMemory final : public VertexMemory {
 public:
  struct Storage {
    Vertex* data = nullptr;
    std::size_t room = 0;  // vertices the buffer holds: what the array asked for and more
    gpu::Buffer buffer;
    gpu::Fence in_use;  // taken after the last work that may read it was submitted
  };

  explicit MappedVertexMemory(gpu::Device device) : device_(std::move(device)) {}

  // Room beyond the request for the copies and quads a frame adds after the canvas's vertices.
  static std::size_t room_for(std::size_t count) { return count + count / 4 + 4096; }

  Vertex* allocate(std::size_t count) override {
    const std::size_t room = room_for(count);
    gpu::Buffer buffer = device_.create_buffer(
        {"Mapped Vertex Buffer", room * sizeof(Vertex), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, true});
    const std::span<std::uint8_t> bytes = buffer.persistent_range();
    if (bytes.size() < room * sizeof(Vertex)) throw std::bad_alloc();
    Vertex* data = reinterpret_cast<Vertex*>(bytes.data());
    storages_.push_back({data, room, std::move(buffer), {}});
    return data;
  }

  void deallocate(Vertex* vertices, std::size_t) noexcept override {
    std::erase_if(storages_, [vertices](const Storage& s) { return s.data == vertices; });
  }

  Storage* find(const Vertex* vertices) {
    if (vertices == nullptr) return nullptr;
    const auto it = std::ranges::find_if(storages_, [vertices](const Storage& s) { return s.data == vertices; });
    return it == storages_.end() ? nullptr : &*it;
  }

  // Every storage but `drawn` was last drawn from before `fence` was taken.
  void mark_in_use(const Storage* drawn, const gpu::Fence& fence) {
    for (Storage& s : storages_) {
      if (&s != drawn) s.in_use = fence;
    }
  }

 private:
  gpu::Device device_;
  std::vector<Storage> storages_;
};

}  // namespace plenvas
