#pragma once
// The last pass of every frame: the canvas draws into an offscreen scene texture, and this pass
// copies it onto the window's surface texture in one full-screen triangle, adding film grain, a
// colour tint and a vignette. The grain, which depends on the pixel alone, is worked out once per
// output size, scene size and strength and kept.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "gpu/gpu.hpp"

#include "app/exclusive_cell.hpp"

namespace rallox::post_process {

// The uniform record, written whole each frame: 32 bytes of little-endian floats.
struct PostUniforms {
  std::array<float, 2> resolution{};  // the scene target's size in pixels
  float grain = 0.0f;
  float vignette = 0.0f;
  std::array<float, 4> tint{};  // red, green, blue, and the tint's strength

  std::array<std::uint8_t, 32> bytes() const;
};

class PostProcess {
 public:
  PostProcess(const gpu::Device& device, gpu::TextureFormat surface_format);

  // The texture the canvas should draw the frame into: the same one frame after frame, a new one
  // (each side at least 1) when the size changes.
  gpu::Texture scene_texture(const gpu::Device& device, gpu::TextureFormat surface_format, std::uint32_t width,
                             std::uint32_t height);

  // Draws the scene texture onto the output texture; nothing before the first scene texture.
  void run(const gpu::Device& device, gpu::Queue& queue, const gpu::Texture& output, std::array<float, 4> tint,
           float grain, float vignette);

  // The size the scene texture was last asked for (not raised to 1), for tests.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> scene_size() const;

 private:
  struct SceneTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    gpu::Texture texture;
  };
  // The grain factor of every output pixel, for the output size and grain strength (its bits)
  // it was worked out for, with the frame pass's bind group that reads it and the scene.
  struct KeptGrain {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t strength = 0;
    gpu::BindGroup bind_group;
  };

  gpu::Buffer uniforms_;
  gpu::RenderPipeline pipeline_;         // output and scene of one size
  gpu::RenderPipeline scaled_pipeline_;  // of other sizes: the scene filtered
  gpu::RenderPipeline grain_pipeline_;
  gpu::BindGroupLayout layout_;
  gpu::BindGroup grain_group_;
  gpu::Sampler sampler_;
  std::optional<SceneTarget> target_;
  // Made again with every new scene texture, and when the output size or the strength changes.
  std::optional<KeptGrain> grain_;
};

}  // namespace rallox::post_process

namespace rallox {
// The game keeps one pass, made by the first presented frame.
using PostProcessCell = ExclusiveCell<std::optional<post_process::PostProcess>>;
}  // namespace rallox
