/*
 * Owns the GPU objects the canvas draws with: shader module, bind group layouts, vertex and index
 * buffers, and images. The constructor fixes how many parameter records fit in one uniform page,
 * and that number sizes the shader's array, the binding and the page stride alike. Images are
 * created by alloc_image and filled by update_image, and screenshot reads back the last output.
 * vertex_memory lends out mapped vertex storage, which has to pass through reuse_vertex_storage
 * before it is written again.
 */
#include "plenvas/renderer/wgpu.hpp"

#include "vertex_memory.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shader.hpp"

namespace plenvas {

WGPURenderOutput WGPURenderOutput::from(const gpu::Texture& texture) {
  return {texture.create_view(), texture.format(), texture.width(), texture.height()};
}

std::string WGPURenderOutput::debug_string() const {
  return fmt::format("WGPURenderOutput {{ width: {}, height: {}, format: {}, view: .. }}", width, height,
                     gpu::format_name(format));
}

WGPURenderer::WGPURenderer(gpu::Device device, gpu::Queue queue)
    : device_(std::move(device)), queue_(std::move(queue)), pipeline_cache_(std::make_shared<PipelineCache>()) {
  const std::uint64_t block_limit = device_.limits().max_uniform_buffer_binding_size / UniformArray::bytes;
  // At least one record, so that the shader's array does not get length zero. With the shader's
  // 224-byte records, a limit of 65536 bytes holds 292 before the cap applies.
  records_per_page_ = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(block_limit, 1, max_records_per_page));
  const std::uint32_t align = std::max<std::uint32_t>(device_.limits().min_uniform_buffer_offset_alignment, 1);
  const std::uint32_t page_bytes = records_per_page_ * static_cast<std::uint32_t>(UniformArray::bytes);
  // Rounds a page up to the alignment that dynamic offsets must be multiples of: 22400 bytes at an
  // alignment of 256 become 88 * 256 = 22528. The max above keeps an alignment of 0 from dividing
  // by zero.
  page_stride_ = align * ((page_bytes + align - 1) / align);
  module_ = device_.create_shader_module(wgpu_detail::canvas_shader(records_per_page_));

  gpu::TextureDescriptor empty;
  empty.label = "empty";
  empty.size = {1, 1, 1};
  empty.format = gpu::TextureFormat::Rgba8Unorm;
  empty.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  empty_texture_ = device_.create_texture(empty);
  // Opaque red makes a missing image easy to spot.
  const std::uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
  queue_.write_texture({empty_texture_, 0, {}}, red, {0, 4, std::nullopt}, {1, 1, 1});

  gpu::BindGroupLayoutEntry viewport{0, gpu::ShaderStage::Vertex, gpu::BindingType::UniformBuffer, false, 0};
  viewport_layout_ = device_.create_bind_group_layout({"Bind Group Layout for Viewport uniform", {viewport}});
  // The dynamic offset selects the page for a draw. The binding numbers must match the table in
  // canvas_shader, and the vertex stage needs the buffer too because it reads the record's colour.
  params_layout_ = device_.create_bind_group_layout({"",
                                                     {
                                                         {0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
                                                          gpu::BindingType::UniformBuffer, true, page_bytes},
                                                         {1, gpu::ShaderStage::Fragment, gpu::BindingType::Texture},
                                                         {2, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler},
                                                         {3, gpu::ShaderStage::Fragment, gpu::BindingType::Texture},
                                                         {4, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler},
                                                     }});
  // The order sets the group numbers: viewport 0 and params 1, as in the shader.
  pipeline_layout_ = device_.create_pipeline_layout({"", {viewport_layout_, params_layout_}});

  vertex_buffer_ = device_.create_buffer(
      {"Vertex Buffer", initial_vertex_buffer_size, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  slot_buffer_ = device_.create_buffer(
      {"Parameter Slots", initial_vertex_buffer_size, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  index_buffer_ = device_.create_buffer(
      {"Index Buffer", initial_vertex_buffer_size, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst});
}

std::shared_ptr<VertexMemory> WGPURenderer::vertex_memory() {
  if (!device_.supports_persistent_mapping()) return nullptr;
  if (!vertex_memory_) vertex_memory_ = std::make_shared<MappedVertexMemory>(device_);
  return vertex_memory_;
}

void WGPURenderer::reuse_vertex_storage(const Vertex* storage) {
  if (!vertex_memory_) return;
  if (MappedVertexMemory::Storage* s = vertex_memory_->find(storage); s && s->in_use) {
    // Blocks until the GPU has finished the work that may read this storage. Clearing the fence
    // then lets a second call return at once.
    s->in_use.wait();
    s->in_use = {};
  }
}

WGPURenderer WGPURenderer::with_depth_buffer() && {
  depth_buffer_ = true;
  // Pipelines with a depth buffer use another depth-stencil format, so stencil textures made
  // earlier no longer fit them.
  screen_stencil_.reset();
  image_stencils_.clear();
  return std::move(*this);
}

std::expected<WGPURenderer::Image, ErrorKind> WGPURenderer::alloc_image(const ImageInfo& info) {
  gpu::TextureDescriptor d;
  d.size = {static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height), 1};
  // Rgb8 is stored as RGBA too, as there is no three-byte texture format; update_image adds the
  // alpha.
  d.format = info.format == PixelFormat::Gray8 ? gpu::TextureFormat::R8Unorm : gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
  return Image{info, device_.create_texture(d)};
}

std::expected<void, ErrorKind> WGPURenderer::update_image(Image& image, const ImageSource& source, std::size_t x,
                                                          std::size_t y) {
  const bool gray_image = image.info.format == PixelFormat::Gray8;
  const bool gray_source = source.format() == PixelFormat::Gray8;
  if (gray_image != gray_source) return std::unexpected(ErrorKind(ErrorKind::ImageUpdateWithDifferentFormat));
  // Subtracting after the test of x avoids an overflow in x + width. In an image 100 wide, x = 90
  // leaves 10, so a source 20 wide is refused.
  if (x > image.info.width || source.width() > image.info.width - x || y > image.info.height ||
      source.height() > image.info.height - y) {
    return std::unexpected(ErrorKind(ErrorKind::ImageUpdateOutOfBounds));
  }
  // For an empty source, height - 1 below would wrap around.
  if (source.height() == 0) return {};

  const gpu::TexelCopyTextureInfo destination{
      image.texture, 0, {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0}};
  const gpu::Extent3D extent{static_cast<std::uint32_t>(source.width()), static_cast<std::uint32_t>(source.height()),
                             1};
  if (source.format() == PixelFormat::Rgb8) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(source.width() * source.height() * 4);
    for (std::size_t row = 0; row < source.height(); ++row) {
      const auto pixels = source.row(row);
      for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        rgba.insert(rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], std::uint8_t{255}});
      }
    }
    queue_.write_texture(destination, rgba, {0, static_cast<std::uint32_t>(source.width() * 4), std::nullopt}, extent);
    return {};
  }
  // Rows are read with the source's stride, so a view into a wider buffer uploads only its own
  // pixels.
  const std::size_t bpp = bytes_per_pixel(source.format());
  const std::size_t row_bytes = source.stride() * bpp;
  const std::uint8_t* first = source.row(0).data();
  // The last row ends at its last pixel, since the buffer may stop there: 3 rows of 2 RGBA pixels
  // with a stride of 5 take 2 * 20 + 8 = 48 bytes.
  const std::size_t total = (source.height() - 1) * row_bytes + source.width() * bpp;
  queue_.write_texture(destination, std::span<const std::uint8_t>(first, total),
                       {0, static_cast<std::uint32_t>(row_bytes), std::nullopt}, extent);
  return {};
}

void WGPURenderer::delete_image(Image image, ImageId) {
  // Must come before the texture handle is cleared, as that handle is the key.
  image_stencils_.erase(image.texture);
  image.texture = {};
}

std::size_t WGPURenderer::max_image_size() const { return device_.limits().max_texture_dimension_2d; }

void WGPURenderer::set_size(std::uint32_t, std::uint32_t, float) {}

std::expected<RgbaImage, ErrorKind> WGPURenderer::screenshot() const {
  if (!last_output_) return std::unexpected(ErrorKind(ErrorKind::GeneralError, "nothing was rendered yet"));
  RgbaImage image;
  image.width = last_output_.width();
  image.height = last_output_.height();
  gpu::Queue queue = queue_;
  image.pixels = queue.read_rgba(last_output_);
  // Catches a readback that returned nothing or too little.
  if (image.pixels.size() != image.width * image.height * 4) {
    return std::unexpected(ErrorKind(ErrorKind::GeneralError, "the output cannot be read back"));
  }
  return image;
}

const gpu::Texture* WGPURenderer::image_stencil_texture(const gpu::Texture& image_texture) const {
  // The result points into the map, so it is good only until delete_image removes this texture's
  // entry or with_depth_buffer clears them.
  auto it = image_stencils_.find(image_texture);
  return it == image_stencils_.end() ? nullptr : &it->second;
}

}  // namespace plenvas
