/*
 * Gives image flags their text form and wraps pixel bytes in a view that is read row by row. The
 * ImageSource constructor aborts the process when the sizes do not fit the bytes, while
 * from_decoded tests the same conditions beforehand and returns an error. row() does no checks of
 * its own and relies on what the constructor established.
 */
#include "plenvas/image.hpp"

#include <array>

namespace plenvas {
namespace {

constexpr std::array<FlagName, 6> kImageFlagNames{{
    {"GENERATE_MIPMAPS", 0x1},
    {"REPEAT_X", 0x2},
    {"REPEAT_Y", 0x4},
    {"FLIP_Y", 0x8},
    {"PREMULTIPLIED", 0x10},
    {"NEAREST", 0x20},
}};

[[noreturn]] void refuse_view(const char* why) {
  std::fprintf(stderr, "ImageSource: %s\n", why);
  std::abort();
}

}  // namespace

std::string ImageFlags::to_string() const { return detail::format_flags(bits_, kImageFlagNames); }

// to_string() gives empty text when no bit is set, so that case is spelled out here.
std::string ImageFlags::debug_string() const { return bits_ == 0 ? std::string("0x0") : to_string(); }

std::expected<ImageFlags, FlagsParseError> ImageFlags::parse(std::string_view text) {
  // The limit admits the full 32 bits, so a hex part may carry bits that have no name in the
  // table.
  auto bits = detail::parse_flags(text, kImageFlagNames, 0xffffffffu);
  if (!bits) return std::unexpected(bits.error());
  return ImageFlags(*bits);
}

std::size_t bytes_per_pixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb8:
      return 3;
    case PixelFormat::Rgba8:
      return 4;
    case PixelFormat::Gray8:
      return 1;
  }
  return 4;
}

ImageSource::ImageSource(PixelFormat format, std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height,
                         std::size_t stride)
    : format_(format), bytes_(bytes), width_(width), height_(height), stride_(stride) {
  if (width == 0) refuse_view("width must be greater than 0");
  // The stride is counted in pixels, not bytes.
  if (stride < width) refuse_view("stride must not be smaller than the width");
  if (height > 0) {
    const std::size_t bpp = bytes_per_pixel(format);
    std::size_t before_last_row = 0;
    std::size_t pixels_needed = 0;
    // The last row needs only its width, not a full stride: width 3, stride 5 and height 4 need 5
    // * 3 + 3 = 18 pixels, not 20. Both steps check for overflow, because a wrapped result could
    // look small enough to pass.
    if (__builtin_mul_overflow(stride, height - 1, &before_last_row) ||
        __builtin_add_overflow(before_last_row, width, &pixels_needed) || bytes.size() / bpp < pixels_needed) {
      refuse_view("the pixels do not cover the view");
    }
  }
}

std::expected<ImageSource, ErrorKind> ImageSource::from_decoded(const DecodedImage& image) {
  PixelFormat format;
  if (image.bytes_per_channel != 1) return std::unexpected(ErrorKind(ErrorKind::UnsupportedImageFormat));
  switch (image.channels) {
    case 1:
      format = PixelFormat::Gray8;
      break;
    case 3:
      format = PixelFormat::Rgb8;
      break;
    case 4:
      format = PixelFormat::Rgba8;
      break;
    default:
      return std::unexpected(ErrorKind(ErrorKind::UnsupportedImageFormat));
  }
  // A zero-sized view cannot be made; a decoder may still hand over such an image.
  if (image.width == 0 || image.height == 0) return std::unexpected(ErrorKind(ErrorKind::UnsupportedImageFormat));
  const std::size_t bpp = bytes_per_pixel(format);
  // Dividing the byte count avoids a product that might overflow, and depends on the zero width
  // test above. An RGB image of 2 by 2 with 11 bytes gives 11 / 3 = 3, then 3 / 2 = 1 row, and is
  // refused.
  if (image.pixels.size() / bpp / image.width < image.height) {
    return std::unexpected(ErrorKind(ErrorKind::UnsupportedImageFormat));
  }
  // Decoded rows are taken as tightly packed, so the stride equals the width. The view refers to
  // image.pixels without owning them, so the pixels must outlive it.
  return ImageSource(format, image.pixels, image.width, image.height, image.width);
}

std::span<const std::uint8_t> ImageSource::row(std::size_t y) const {
  const std::size_t bpp = bytes_per_pixel(format_);
  // y must be below the height; the span does not check the range.
  return bytes_.subspan(y * stride_ * bpp, width_ * bpp);
}

}  // namespace plenvas
