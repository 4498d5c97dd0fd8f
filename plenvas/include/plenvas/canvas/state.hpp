#pragma once
// One entry of the canvas's state stack and the records it holds.

#include <cstdint>
#include <optional>

#include "plenvas/geometry.hpp"

namespace plenvas {

// The scissor's own frame is centred on the scissor rectangle; `transform` maps it to canvas space.
struct Scissor {
  Transform2D transform;
  std::optional<Float2> extent;  // half width, half height; none = no scissor

  // The axis-aligned rectangle of the scissor: the whole (width × height) target without a
  // scissor, none when the scissor is rotated or scaled.
  std::optional<Rect> as_rect(float width, float height) const;

  friend bool operator==(const Scissor&, const Scissor&) = default;
};

enum class BlendFactor : std::uint8_t {
  Zero = 0,
  One = 1,
  SrcColor = 2,
  OneMinusSrcColor = 3,
  DstColor = 4,
  OneMinusDstColor = 5,
  SrcAlpha = 6,
  OneMinusSrcAlpha = 7,
  DstAlpha = 8,
  OneMinusDstAlpha = 9,
  SrcAlphaSaturate = 10,
};

// Shader colours are premultiplied, so the default is premultiplied source-over.
struct CompositeOperationState {
  BlendFactor src_rgb = BlendFactor::One;
  BlendFactor src_alpha = BlendFactor::One;
  BlendFactor dst_rgb = BlendFactor::OneMinusSrcAlpha;
  BlendFactor dst_alpha = BlendFactor::OneMinusSrcAlpha;

  friend bool operator==(const CompositeOperationState&, const CompositeOperationState&) = default;
};

enum class DepthMode : std::uint8_t {
  Off = 0,           // no test, no write
  Test = 1,          // pass when less or equal, no write
  TestAndWrite = 2,  // less or equal, write
  Overwrite = 3,     // always pass, write
};

struct State {
  Scissor scissor;
  CompositeOperationState composite_operation;
  Transform2D transform;
  float alpha = 1.0f;  // multiplied into every paint
  float depth = 0.0f;  // when not 0, the z of every vertex a fill, stroke or triangle list adds
  DepthMode depth_mode = DepthMode::Off;

  friend bool operator==(const State&, const State&) = default;
};

}  // namespace plenvas
