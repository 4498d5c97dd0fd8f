#pragma once
// The canvas's GPU back end on the project's WebGPU-model layer. It owns everything that lives
// longer than a frame (shader program, layouts, the placeholder texture, the vertex buffer,
// stencil attachments, the pipeline cache) and turns a frame's commands into one command buffer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.hpp"

#include "plenvas/canvas/command.hpp"
#include "plenvas/error.hpp"
#include "plenvas/image.hpp"
#include "plenvas/renderer/pipeline.hpp"

namespace plenvas {

// The back end's half of a canvas image.
struct WGPUImage {
  ImageInfo info;
  gpu::Texture texture;
};

// The texture a frame is drawn into.
struct WGPURenderOutput {
  gpu::TextureView view;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static WGPURenderOutput from(const gpu::Texture& texture);
  // "WGPURenderOutput { width: 4, height: 2, format: rgba8unorm, view: .. }"
  std::string debug_string() const;
};

// What the last `render` did, for tests and benchmarks.
struct WGPUFrameStats {
  std::size_t passes = 0;
  std::size_t draw_calls = 0;
  std::size_t merged_draws = 0;  // draws that went into the draw call of an earlier one
  std::size_t pipeline_sets = 0;
  std::size_t bind_group_sets = 0;
  std::size_t stencil_reference_sets = 0;
  std::size_t scissor_rect_sets = 0;
  std::size_t stencil_free_fills = 0;  // concave fills painted without the stencil
  std::size_t bind_groups_created = 0;
  std::size_t uniform_records = 0;  // distinct records, one slot each
  std::size_t uniform_pages = 0;
  std::size_t vertex_bytes = 0;    // copied to be uploaded
  bool vertices_in_place = false;  // the canvas's vertices were drawn where it wrote them
  std::size_t slot_bytes = 0;      // the parameter slot of every vertex
  std::size_t index_bytes = 0;     // indices of merged draws
  std::size_t uniform_bytes = 0;
  std::size_t bytes_uploaded() const { return vertex_bytes + slot_bytes + index_bytes + uniform_bytes; }
};

struct WGPUFrameScratch;
class MappedVertexMemory;

class WGPURenderer {
 public:
  using Image = WGPUImage;
  using Output = gpu::Texture;
  using CommandBuffer = gpu::CommandBuffer;

  static constexpr std::uint64_t initial_vertex_buffer_size = 1024;
  // Parameter records one draw call can reach, at most; fewer when the device's uniform blocks
  // are smaller.
  static constexpr std::uint32_t max_records_per_page = 256;

  WGPURenderer(gpu::Device device, gpu::Queue queue);
  // One renderer per canvas: a copy would share the pipeline cache and split the stencil
  // textures of the images between two owners.
  WGPURenderer(const WGPURenderer&) = delete;
  WGPURenderer& operator=(const WGPURenderer&) = delete;
  WGPURenderer(WGPURenderer&&) = default;
  WGPURenderer& operator=(WGPURenderer&&) = default;

  // Stencil attachments become depth24plus-stencil8 and draws honour their depth mode.
  WGPURenderer with_depth_buffer() &&;

  // On (the default), draws that can share a draw call without changing a pixel do; off, every
  // draw is its own draw call in recorded order. Both give the same picture.
  void set_batching(bool on) { batching_ = on; }
  bool batching() const { return batching_; }

  // Where the device keeps buffers mapped, the canvas writes its vertices straight into mapped
  // vertex buffers of this renderer, which draw from them without a copy (two of them: a frame
  // writes into the one the frame before last was drawn from). None elsewhere: the canvas
  // keeps its vertices on the heap, and each frame copies them into the vertex buffer.
  std::shared_ptr<VertexMemory> vertex_memory();
  // The canvas is about to write a new frame into this storage: returns once the GPU no longer
  // reads what an earlier frame left there.
  void reuse_vertex_storage(const Vertex* storage);
  // On (the default), vertices in this renderer's mapped memory are drawn in place; off, they
  // are copied into the vertex buffer as heap vertices are. Both give the same picture.
  void set_vertices_in_place(bool on) { vertices_in_place_ = on; }

  // Returns the frame's command buffer, unsubmitted; none for an empty command list.
  std::optional<CommandBuffer> render(Output& output, ImageStore<Image>& images, std::span<const Vertex> verts,
                                      std::vector<Command> commands);
  std::expected<Image, ErrorKind> alloc_image(const ImageInfo& info);
  // Rgb sources are widened to RGBA with alpha 255. A grey source for a colour image (or the
  // other way round) and a source reaching past the image are refused before any GPU work.
  std::expected<void, ErrorKind> update_image(Image& image, const ImageSource& source, std::size_t x, std::size_t y);
  void delete_image(Image image, ImageId id);
  std::size_t max_image_size() const;
  // Each frame takes its size from its output texture.
  void set_size(std::uint32_t width, std::uint32_t height, float dpr);
  // The last output as it stands after the work submitted so far.
  std::expected<RgbaImage, ErrorKind> screenshot() const;

  // Introspection.
  const gpu::Device& device() const { return device_; }
  const gpu::Queue& queue() const { return queue_; }
  std::uint64_t vertex_buffer_capacity() const { return vertex_capacity_; }
  const gpu::Buffer& vertex_buffer() const { return vertex_buffer_; }
  const PipelineCache& pipeline_cache() const { return *pipeline_cache_; }
  const std::optional<gpu::Texture>& screen_stencil_texture() const { return screen_stencil_; }
  std::size_t image_stencil_texture_count() const { return image_stencils_.size(); }
  const gpu::Texture* image_stencil_texture(const gpu::Texture& image_texture) const;
  bool depth_buffer() const { return depth_buffer_; }
  std::array<float, 2> view_size() const { return view_size_; }
  // Parameter records are uploaded in pages of `records_per_page`, `page_stride` bytes apart.
  std::uint32_t records_per_page() const { return records_per_page_; }
  std::uint32_t page_stride() const { return page_stride_; }
  const WGPUFrameStats& last_frame_stats() const { return stats_; }

 private:
  friend class WGPUFrame;

  gpu::Device device_;
  gpu::Queue queue_;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout viewport_layout_;
  gpu::BindGroupLayout params_layout_;
  gpu::PipelineLayout pipeline_layout_;
  std::shared_ptr<PipelineCache> pipeline_cache_;
  gpu::Texture empty_texture_;
  gpu::Buffer vertex_buffer_;
  std::uint64_t vertex_capacity_ = initial_vertex_buffer_size;
  gpu::Buffer slot_buffer_;
  gpu::Buffer index_buffer_;
  std::array<float, 2> view_size_{0.0f, 0.0f};
  std::optional<gpu::Texture> screen_stencil_;
  std::unordered_map<gpu::Texture, gpu::Texture> image_stencils_;
  bool depth_buffer_ = false;
  bool batching_ = true;
  bool vertices_in_place_ = true;
  std::shared_ptr<MappedVertexMemory> vertex_memory_;
  std::uint32_t records_per_page_ = 1;
  std::uint32_t page_stride_ = 256;
  gpu::Texture last_output_;
  WGPUFrameStats stats_;
  std::shared_ptr<WGPUFrameScratch> scratch_;
};

}  // namespace plenvas
