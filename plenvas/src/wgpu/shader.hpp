#pragma once
// The canvas program for the GPU back end.

#include <cstdint>
#include <string>

#include "gpu/gpu.hpp"

#include "plenvas/renderer/params.hpp"

namespace plenvas::wgpu_detail {

inline constexpr int max_shader_type = 9;

// The fragment entry point compiled for one shader type, with or without the glyph texture,
// with or without discarding fragments below the record's stroke threshold, and with or without
// the scissor.
std::string fragment_entry_point(ShaderType type, bool glyph_texture, bool may_discard, bool scissored);
// "vs_main" (output target) or "vs_main_texture" (image and intermediate targets), with
// "_second" for the entry points that read the second record of a command.
std::string vertex_entry_point(bool target_is_texture, std::uint8_t param_role);

// The vertex entry points, the fragment program once per shader type and glyph flag, and their
// bindings: group 0 the viewport, group 1 a page of `records_per_page` parameter records, the
// image and the glyph texture.
gpu::ShaderModuleDescriptor canvas_shader(std::uint32_t records_per_page);

}  // namespace plenvas::wgpu_detail
