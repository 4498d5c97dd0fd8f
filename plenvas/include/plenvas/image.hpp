#pragma once
// Canvas images: handles, descriptions, flags, borrowed pixel views and the generational store
// that keeps each description together with the back end's texture.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "basis/slot_map.hpp"

#include "plenvas/error.hpp"
#include "plenvas/flags.hpp"

namespace plenvas {

// A slot and its version: the id of a removed image never finds a later image in the same slot.
struct ImageId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;

  friend auto operator<=>(const ImageId&, const ImageId&) = default;
};

enum class PixelFormat : std::uint8_t {
  Rgb8 = 0,
  Rgba8 = 1,
  Gray8 = 2,  // one byte per pixel: coverage or grey
};

class ImageFlags {
 public:
  static const ImageFlags GENERATE_MIPMAPS;
  static const ImageFlags REPEAT_X;
  static const ImageFlags REPEAT_Y;
  static const ImageFlags FLIP_Y;
  static const ImageFlags PREMULTIPLIED;
  static const ImageFlags NEAREST;

  constexpr ImageFlags() = default;
  static constexpr ImageFlags from_bits(std::uint32_t bits) { return ImageFlags(bits); }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool contains(ImageFlags other) const { return (bits_ & other.bits_) == other.bits_; }

  constexpr ImageFlags operator|(ImageFlags o) const { return ImageFlags(bits_ | o.bits_); }
  constexpr ImageFlags operator&(ImageFlags o) const { return ImageFlags(bits_ & o.bits_); }
  constexpr ImageFlags& operator|=(ImageFlags o) {
    bits_ |= o.bits_;
    return *this;
  }
  friend constexpr bool operator==(ImageFlags, ImageFlags) = default;

  // Names of the set flags joined by " | ", then unnamed bits as "0x…"; empty for no flags.
  std::string to_string() const;
  // As to_string, but "0x0" for no flags.
  std::string debug_string() const;
  static std::expected<ImageFlags, FlagsParseError> parse(std::string_view text);

 private:
  constexpr explicit ImageFlags(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};

inline constexpr ImageFlags ImageFlags::GENERATE_MIPMAPS{0x1};
inline constexpr ImageFlags ImageFlags::REPEAT_X{0x2};
inline constexpr ImageFlags ImageFlags::REPEAT_Y{0x4};
inline constexpr ImageFlags ImageFlags::FLIP_Y{0x8};
inline constexpr ImageFlags ImageFlags::PREMULTIPLIED{0x10};
inline constexpr ImageFlags ImageFlags::NEAREST{0x20};

struct ImageInfo {
  std::size_t width = 0;
  std::size_t height = 0;
  ImageFlags flags;
  PixelFormat format = PixelFormat::Rgba8;

  friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

std::size_t bytes_per_pixel(PixelFormat format);

// An image as the decoder hands it over: 8 or 16 bits per channel, one to four channels,
// rows packed without padding.
struct DecodedImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::uint8_t channels = 4;
  std::uint8_t bytes_per_channel = 1;
  std::vector<std::uint8_t> pixels;
};

// An RGBA8 image owned in memory, rows packed top to bottom.
struct RgbaImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// A borrowed two-dimensional view of Rgb, Rgba or Gray pixels; its format decides the pixel
// format of an image update.
class ImageSource {
 public:
  // A view that does not fit its bytes, or of width 0, is a caller's bug and stops the program.
  ImageSource(PixelFormat format, std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height,
              std::size_t stride);

  static ImageSource rgb(std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height,
                         std::size_t stride) {
    return {PixelFormat::Rgb8, bytes, width, height, stride};
  }
  static ImageSource rgba(std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height,
                          std::size_t stride) {
    return {PixelFormat::Rgba8, bytes, width, height, stride};
  }
  static ImageSource gray(std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height,
                          std::size_t stride) {
    return {PixelFormat::Gray8, bytes, width, height, stride};
  }

  // 8-bit grey, RGB or RGBA with stride = width; any other layout, an empty image or pixels
  // that do not cover it give UnsupportedImageFormat.
  static std::expected<ImageSource, ErrorKind> from_decoded(const DecodedImage& image);

  PixelFormat format() const { return format_; }
  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t stride() const { return stride_; }  // in pixels
  // The `width` pixels of row y.
  std::span<const std::uint8_t> row(std::size_t y) const;

 private:
  PixelFormat format_;
  std::span<const std::uint8_t> bytes_;
  std::size_t width_;
  std::size_t height_;
  std::size_t stride_;
};

// Descriptions and back-end textures under stable ids. Every operation that touches textures
// takes the back end, which owns the GPU side of them.
template <class Texture>
class ImageStore {
 public:
  struct Entry {
    ImageInfo info;
    Texture texture;
  };

  ImageStore() = default;
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;
  ImageStore(ImageStore&&) = default;
  ImageStore& operator=(ImageStore&&) = default;

  template <class Backend>
  std::expected<ImageId, ErrorKind> alloc(Backend& backend, const ImageInfo& info) {
    auto texture = backend.alloc_image(info);
    if (!texture) return std::unexpected(std::move(texture.error()));
    return insert(info, std::move(*texture));
  }

  ImageId insert(const ImageInfo& info, Texture texture) {
    return to_id(slots_.insert(Entry{info, std::move(texture)}));
  }

  const Entry* get(ImageId id) const { return slots_.get(to_key(id)); }
  Entry* get(ImageId id) { return slots_.get(to_key(id)); }
  const ImageInfo* info(ImageId id) const {
    const Entry* entry = get(id);
    return entry ? &entry->info : nullptr;
  }

  template <class Backend>
  std::expected<void, ErrorKind> update(Backend& backend, ImageId id, const ImageSource& source, std::size_t x,
                                        std::size_t y) {
    Entry* entry = get(id);
    if (!entry) return std::unexpected(ErrorKind(ErrorKind::ImageIdNotFound));
    return backend.update_image(entry->texture, source, x, y);
  }

  template <class Backend>
  void remove(Backend& backend, ImageId id) {
    std::optional<Entry> entry = slots_.remove(to_key(id));
    if (entry) backend.delete_image(std::move(entry->texture), id);
  }

  template <class Backend>
  void clear(Backend& backend) {
    for (const auto& key : slot_keys()) remove(backend, to_id(key));
  }

  std::size_t size() const { return slots_.size(); }

 private:
  using Slots = basis::SlotMap<Entry>;
  using Key = typename Slots::Key;

  static ImageId to_id(Key key) { return ImageId{key.index, key.version}; }
  static Key to_key(ImageId id) { return Key{id.index, id.version}; }
  std::vector<Key> slot_keys() const {
    std::vector<Key> keys;
    keys.reserve(slots_.size());
    slots_.for_each([&](Key key, const Entry&) { keys.push_back(key); });
    return keys;
  }

  Slots slots_;
};

}  // namespace plenvas
