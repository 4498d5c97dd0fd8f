#pragma once
// The canvas program for the GPU back end.

#include <gpu/gpu.hpp>

namespace plenvas::wgpu_detail {

// Entry points "vs_main" (output target), "vs_main_texture" (image and intermediate targets) and
// "fs_main", with their bindings: group 0 the viewport, group 1 the parameters, image and glyph.
gpu::ShaderModuleDescriptor canvas_shader();

}  // namespace plenvas::wgpu_detail
