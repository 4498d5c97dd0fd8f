#pragma once
// The canvas program for the GPU back end.

#include <string>

#include <gpu/gpu.hpp>

#include <plenvas/renderer/params.hpp>

namespace plenvas::wgpu_detail {

inline constexpr int max_shader_type = 9;

// The fragment entry point compiled for one shader type, with or without the glyph texture.
std::string fragment_entry_point(ShaderType type, bool glyph_texture);

// Entry points "vs_main" (output target), "vs_main_texture" (image and intermediate targets) and
// the fragment program once per shader type and glyph flag, with their bindings: group 0 the
// viewport, group 1 the parameters, image and glyph.
gpu::ShaderModuleDescriptor canvas_shader();

}  // namespace plenvas::wgpu_detail
