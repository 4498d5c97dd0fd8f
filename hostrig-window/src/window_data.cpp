// Window and GPU set-up: the window, then instance, surface, adapter, device and queue, and a
// surface configured for the window's size. The first failure ends the set-up with its error;
// whatever was made so far is released on the way out.

#include "hostrig_window/window_data.hpp"

#include <algorithm>

namespace hostrig_window {

gpu::Limits required_limits(const gpu::Limits& adapter) {
  gpu::Limits l;
  l.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
  l.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
  l.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
  l.max_texture_array_layers = 256;
  l.max_bind_groups = 4;
  l.max_bindings_per_bind_group = 1000;
  l.max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  l.max_dynamic_storage_buffers_per_pipeline_layout = 0;
  l.max_sampled_textures_per_shader_stage = 16;
  l.max_samplers_per_shader_stage = 16;
  l.max_storage_buffers_per_shader_stage = 0;
  l.max_storage_textures_per_shader_stage = 0;
  l.max_uniform_buffers_per_shader_stage = 11;
  l.max_uniform_buffer_binding_size = 16384;
  l.max_storage_buffer_binding_size = 0;
  l.max_vertex_buffers = 8;
  l.max_buffer_size = 268'435'456;
  l.max_vertex_attributes = 16;
  l.max_vertex_buffer_array_stride = 255;
  l.max_inter_stage_shader_variables = 15;
  l.min_uniform_buffer_offset_alignment = 256;
  l.min_storage_buffer_offset_alignment = 256;
  l.max_color_attachments = 4;
  l.max_color_attachment_bytes_per_sample = 32;
  l.max_non_sampler_bindings = 1'000'000;
  return l;
}

gpu::TextureFormat first_linear_format(std::span<const gpu::TextureFormat> formats) {
  const auto linear = std::find_if(formats.begin(), formats.end(), [](auto f) { return !gpu::is_srgb(f); });
  return linear != formats.end() ? *linear : formats.front();
}

template <>
std::expected<WindowData, Error> WindowData::new_wgpu(ActiveEventLoop& event_loop, const WindowAttributes& attributes) {
  return new_wgpu(event_loop, attributes, gpu::InstanceDescriptor::from_environment(gpu::Backend::Window));
}

template <>
std::expected<WindowData, Error> WindowData::new_wgpu(ActiveEventLoop& event_loop, const WindowAttributes& attributes,
                                                      const gpu::InstanceDescriptor& instance_settings) {
  const auto failure = [](const gpu::Error& error) { return std::unexpected(Error{error.message}); };

  gpu::prepare_window_attributes();
  auto window = event_loop.create_window(attributes);
  if (!window) return std::unexpected(window.error());

  auto instance = gpu::Instance::create(instance_settings);
  if (!instance) return failure(instance.error());

  auto surface = instance->create_surface((*window)->sdl_window());
  if (!surface) return failure(surface.error());

  // The layer's adapter request already honours the adapter-name setting: with a name that the
  // adapter's does not contain it fails like any other adapter request.
  auto adapter = instance->request_adapter({instance_settings.power_preference, &*surface});
  if (!adapter) return failure(adapter.error());

  gpu::DeviceDescriptor device_settings;
  device_settings.required_limits = required_limits(adapter->limits());
  auto device = adapter->request_device(device_settings);
  if (!device) return failure(device.error());

  const auto [width, height] = (*window)->inner_size();
  auto config =
      surface->get_default_config(*adapter, std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1));
  if (!config) return std::unexpected(Error{"surface is not supported by the adapter"});

  // Everything the program draws is already in display values, so the surface must store them
  // as they are rather than encode them a second time.
  config->format = first_linear_format(surface->get_capabilities(*adapter).formats);
  surface->configure(*device, *config);

  gpu::Queue queue = device->queue();
  return WindowData(std::move(*device), std::move(queue), std::move(*config), std::move(*surface), std::move(*window));
}

}  // namespace hostrig_window
