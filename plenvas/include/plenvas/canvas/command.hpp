#pragma once
// What the canvas records for the back end: vertices shared by a frame and one command per request.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "plenvas/canvas/state.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/image.hpp"
#include "plenvas/renderer/params.hpp"

namespace plenvas {

// x, y in canvas units after the transform; z is depth; u, v are texture coordinates, or the
// coverage coordinates of anti-aliased geometry. `Vertex{}` is all zeros; a vertex declared
// without a value, or made as room in a `VertexArray`, holds nothing until it is written.
struct Vertex {
  float x;
  float y;
  float z;
  float u;
  float v;

  constexpr Vertex() = default;
  constexpr Vertex(float x_, float y_, float u_, float v_) : x(x_), y(y_), z(0.0f), u(u_), v(v_) {}
  constexpr Vertex(Position p, Float2 uv) : x(p.x), y(p.y), z(0.0f), u(uv[0]), v(uv[1]) {}

  friend bool operator==(const Vertex&, const Vertex&) = default;
};
static_assert(sizeof(Vertex) == 20, "back ends upload the vertex array as 20-byte records");
static_assert(std::is_trivial_v<Vertex>, "vertex arrays grow without writing their new room");

// An allocator whose elements made without a value are default-initialised: for a trivial type
// the room is left as it is. Debug builds fill it with ones (NaN for floats), so that anything
// read before it was written shows.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  constexpr DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
#ifndef NDEBUG
    if constexpr (std::is_trivial_v<U>) std::memset(static_cast<void*>(p), 0xff, sizeof(U));
#endif
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Storage for vertex arrays other than the heap: a back end's memory that draws read directly,
// so that the vertices are not copied once more to be uploaded.
class VertexMemory {
 public:
  virtual ~VertexMemory() = default;
  virtual Vertex* allocate(std::size_t count) = 0;
  virtual void deallocate(Vertex* vertices, std::size_t count) noexcept = 0;
};

// The allocator of vertex arrays: from a VertexMemory when it has one, else from the heap. A
// copy of an array goes to the heap; moving or swapping arrays takes their storage along.
struct VertexAllocator : DefaultInitAllocator<Vertex> {
  template <class U>
  struct rebind {
    using other = std::conditional_t<std::is_same_v<U, Vertex>, VertexAllocator, DefaultInitAllocator<U>>;
  };
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  VertexAllocator() = default;
  explicit VertexAllocator(std::shared_ptr<VertexMemory> source) : memory(std::move(source)) {}

  Vertex* allocate(std::size_t count) {
    return memory ? memory->allocate(count) : std::allocator<Vertex>::allocate(count);
  }
  void deallocate(Vertex* vertices, std::size_t count) noexcept {
    if (memory) {
      memory->deallocate(vertices, count);
    } else {
      std::allocator<Vertex>::deallocate(vertices, count);
    }
  }
  VertexAllocator select_on_container_copy_construction() const { return {}; }

  friend bool operator==(const VertexAllocator& a, const VertexAllocator& b) { return a.memory == b.memory; }

  std::shared_ptr<VertexMemory> memory;
};

// The frame's vertices and the caches' expanded geometry: sized first, then written through a
// cursor, without zeroing the room in between.
using VertexArray = std::vector<Vertex, VertexAllocator>;

// An (offset, count) range into the frame's vertex array.
struct VertexRange {
  std::size_t offset = 0;
  std::size_t count = 0;

  // True when the range lies within an array of `size` vertices.
  bool fits_in(std::size_t size) const { return offset <= size && count <= size - offset; }

  friend bool operator==(const VertexRange&, const VertexRange&) = default;
};

// A range is present only when it holds vertices.
struct Drawable {
  std::optional<VertexRange> fill_verts;
  std::optional<VertexRange> stroke_verts;

  friend bool operator==(const Drawable&, const Drawable&) = default;
};

// A command's drawables, in order. The canvas records one per command, which is kept in the
// command itself; a second moves them all to the heap. Contiguous, like a vector.
class Drawables {
 public:
  Drawables() = default;
  Drawables(const Drawables&) = default;
  Drawables& operator=(const Drawables&) = default;
  // The moved-from list is empty.
  Drawables(Drawables&& other) noexcept
      : first_(other.first_), count_(std::exchange(other.count_, 0)), more_(std::move(other.more_)) {}
  Drawables& operator=(Drawables&& other) noexcept {
    first_ = other.first_;
    count_ = std::exchange(other.count_, 0);
    more_ = std::move(other.more_);
    return *this;
  }

  void push_back(const Drawable& d) {
    if (count_ == 0) {
      first_ = d;
    } else {
      if (count_ == 1) more_.assign(1, first_);
      more_.push_back(d);
    }
    ++count_;
  }
  void clear() {
    more_.clear();
    count_ = 0;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Drawable* begin() { return count_ > 1 ? more_.data() : &first_; }
  const Drawable* begin() const { return count_ > 1 ? more_.data() : &first_; }
  Drawable* end() { return begin() + count_; }
  const Drawable* end() const { return begin() + count_; }
  Drawable& operator[](std::size_t i) { return begin()[i]; }
  const Drawable& operator[](std::size_t i) const { return begin()[i]; }
  const Drawable& at(std::size_t i) const {
    if (i >= count_) throw std::out_of_range("Drawables::at: no such drawable");
    return begin()[i];
  }

  friend bool operator==(const Drawables& a, const Drawables& b) {
    return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  Drawable first_;
  std::size_t count_ = 0;
  std::vector<Drawable> more_;  // all of them, once there are two or more
};

struct GlyphTexture {
  enum class Kind : std::uint8_t { None = 0, AlphaMask = 1, ColorTexture = 2 };

  Kind kind = Kind::None;
  ImageId image;  // meaningful unless kind is None

  static constexpr GlyphTexture none() { return {}; }
  static constexpr GlyphTexture alpha_mask(ImageId id) { return {Kind::AlphaMask, id}; }
  static constexpr GlyphTexture color_texture(ImageId id) { return {Kind::ColorTexture, id}; }

  std::uint8_t number() const { return static_cast<std::uint8_t>(kind); }
  std::optional<ImageId> image_id() const { return kind == Kind::None ? std::nullopt : std::optional<ImageId>(image); }

  friend bool operator==(const GlyphTexture& lhs, const GlyphTexture& rhs) {
    return lhs.kind == rhs.kind && (lhs.kind == Kind::None || lhs.image == rhs.image);
  }
};

enum class FillRule : std::uint8_t { EvenOdd = 0, NonZero = 1 };

struct RenderTarget {
  std::optional<ImageId> image;  // none = the screen (the output of the flush)

  static constexpr RenderTarget screen() { return {}; }
  static constexpr RenderTarget of_image(ImageId id) { return {id}; }
  bool is_screen() const { return !image.has_value(); }

  friend bool operator==(const RenderTarget&, const RenderTarget&) = default;
};

struct ImageFilter {
  float gaussian_blur_sigma = 0.0f;

  friend bool operator==(const ImageFilter&, const ImageFilter&) = default;
};

struct CommandType {
  struct SetRenderTarget {
    RenderTarget target;
    friend bool operator==(const SetRenderTarget&, const SetRenderTarget&) = default;
  };
  struct ClearRect {
    Color color;
    friend bool operator==(const ClearRect&, const ClearRect&) = default;
  };
  struct ConvexFill {
    Params params;
    friend bool operator==(const ConvexFill&, const ConvexFill&) = default;
  };
  struct ConcaveFill {
    Params stencil_params;
    Params fill_params;
    friend bool operator==(const ConcaveFill&, const ConcaveFill&) = default;
  };
  struct Stroke {
    Params params;
    friend bool operator==(const Stroke&, const Stroke&) = default;
  };
  struct StencilStroke {
    Params params1;  // threshold −1
    Params params2;  // threshold 1 − 0.5/255
    friend bool operator==(const StencilStroke&, const StencilStroke&) = default;
  };
  struct Triangles {
    Params params;
    friend bool operator==(const Triangles&, const Triangles&) = default;
  };
  struct RenderFilteredImage {
    ImageId target_image;
    ImageFilter filter;
    friend bool operator==(const RenderFilteredImage&, const RenderFilteredImage&) = default;
  };

  // Alternatives in tag order 0..7.
  using Variant = std::variant<SetRenderTarget, ClearRect, ConvexFill, ConcaveFill, Stroke, StencilStroke, Triangles,
                               RenderFilteredImage>;
  Variant value;

  std::uint8_t tag() const { return static_cast<std::uint8_t>(value.index()); }

  friend bool operator==(const CommandType&, const CommandType&) = default;
};

struct Command {
  CommandType cmd_type;
  Drawables drawables;
  std::optional<VertexRange> triangles_verts;  // cover quad, clear rectangle or triangle list
  std::optional<ImageId> image;                // sampled by image paints, gradient strips and blits
  GlyphTexture glyph_texture;
  FillRule fill_rule = FillRule::NonZero;
  CompositeOperationState composite_operation;
  DepthMode depth_mode = DepthMode::Off;
  // Where its draws can reach (command_bounds of its vertices), taken as it is recorded, while
  // its vertices are fresh in the cache: the back end then reads the vertices only to upload
  // them. Absent, the back end takes them itself; whoever moves recorded vertices drops them.
  std::optional<Bounds> bounds;

  explicit Command(CommandType type) : cmd_type(std::move(type)) {}
  // A command of the given kind with default parameters, to be filled in where it lies.
  template <class Kind>
  explicit Command(std::in_place_type_t<Kind> kind) : cmd_type{CommandType::Variant(kind)} {}

  friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace plenvas
