/*
 * Opens a font held in memory with both FreeType and HarfBuzz and serves metrics, variation
 * coordinates, outlines and embedded bitmaps from it. Both libraries, and the spans returned by
 * table and raster_image, point into data_, so those bytes must stay unchanged while the Font
 * lives. Variation settings live in the shared handles: apply_coords has to run before an outline
 * is loaded, varied metrics are read or the shaping font is handed out. Rendering tries a bitmap
 * first and then the cached outline from glyph. Const methods still change the handles and the
 * glyph cache, so calls must not overlap.
 */
#include "plenvas/text/font.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include "basis/hash.hpp"
#include "plenvas/format.hpp"

// PNG only, private to this file, and no glyph picture larger than any strike could sensibly be:
// a forged header must not make the decoder allocate gigabytes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
// The limit holds for each side, so a decoded RGBA picture takes at most 4096 * 4096 * 4 bytes, or
// 64 MiB.
#define STBI_MAX_DIMENSIONS 4096
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace plenvas {

namespace {

// Ends the process, so it is kept for misuse of the Font itself; unreadable font data is reported
// through ErrorKind or an empty optional instead.
[[noreturn]] void fail_font(const char* message) {
  std::fprintf(stderr, "Font: %s\n", message);
  std::abort();
}

// The first character lands in the top byte, so a tag equals the big-endian u32 read from a font
// or PNG: I, H, D, R gives 0x49484452. Going through uint8_t stops a negative char from spreading
// its sign bits over the other bytes.
constexpr std::uint32_t make_tag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

// Bounds-checked big-endian reads of font tables; out of range reads report nothing.
struct Reader {
  std::span<const std::uint8_t> bytes;

  // Compares count with the bytes that remain instead of adding offset and count, because the sum
  // could wrap for offsets taken from the font. With 10 bytes, offset 8 and count 4 fail because 4
  // > 2.
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= bytes.size() && count <= bytes.size() - offset;
  }
  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return bytes[at];
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return std::uint16_t((bytes[at] << 8) | bytes[at + 1]);
  }
  std::optional<std::int16_t> i16(std::size_t at) const {
    const auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
  }
  // An empty result means either out of range or a count of zero, so callers treat both as no
  // data.
  std::span<const std::uint8_t> slice(std::size_t at, std::size_t count) const {
    if (!has(at, count)) return {};
    return bytes.subspan(at, count);
  }
};

// Keeps the low 16 bits, so 40000 becomes -25536, where clamp16 would give 32767.
std::int16_t wrap16(long v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

std::int16_t clamp16(long v) {
  return static_cast<std::int16_t>(
      std::clamp<long>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::uint16_t clamp_u16(std::uint32_t v) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::uint16_t>::max()));
}

// The strike that fits a size best: the smallest of at least the size, else the largest.
bool better_strike(std::uint16_t wanted, std::uint16_t candidate, std::uint16_t best) {
  // The left side moves down towards the wanted size, the right side climbs while the best is
  // still too small. Wanting 20 from strikes 16, 32, 24 goes 16, then 32, then 24; wanting 40
  // stops at 32. Strict comparisons keep the first of two equal strikes.
  return (wanted <= candidate && candidate < best) || (wanted > best && candidate > best);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const Reader r{png};
  // 24 bytes cover the signature, the first chunk's length and type, and the width and height, so
  // the reads below cannot come back empty.
  if (!r.has(0, 24) || std::memcmp(png.data(), signature, 8) != 0) return std::nullopt;
  if (*r.u32(12) != make_tag('I', 'H', 'D', 'R')) return std::nullopt;
  return std::pair{*r.u32(16), *r.u32(20)};
}

// stb copies from a null buffer when the first image data chunk is empty; such a file is turned
// away before it reaches the decoder (it falls back to the outline like any undecodable one).
bool png_safe_for_decoder(std::span<const std::uint8_t> png) {
  const Reader r{png};
  bool seen_data = false;
  // Starts after the 8-byte signature. A chunk header cut off by the end of the data just ends the
  // walk, which leaves the verdict on a truncated file to the decoder.
  for (std::size_t at = 8; r.has(at, 8);) {
    const std::uint32_t length = *r.u32(at);
    const std::uint32_t type = *r.u32(at + 4);
    if (type == make_tag('I', 'D', 'A', 'T')) {
      if (length == 0 && !seen_data) return false;
      seen_data = true;
    }
    if (type == make_tag('I', 'E', 'N', 'D')) break;
    // A chunk is its data plus 12 bytes: 4 for the length, 4 for the type and 4 for the checksum.
    at += 12 + std::size_t(length);
  }
  return true;
}

// FreeType reports where a contour starts but not where it ends. open remembers that a contour is
// unfinished, so that the next move, or the caller after the last contour, can close it.
struct OutlineSink {
  Path<2>* path;
  bool open = false;
};

// Like the other callbacks it returns 0, because any other value makes FT_Outline_Decompose stop
// with an error.
int sink_move_to(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  if (sink->open) sink->path->close();
  sink->path->move_to(float(to->x), float(to->y));
  sink->open = true;
  return 0;
}
int sink_line_to(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->path->line_to(float(to->x), float(to->y));
  return 0;
}
int sink_conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->path->quad_to(float(control->x), float(control->y), float(to->x), float(to->y));
  return 0;
}
int sink_cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->path->curve_to(float(c1->x), float(c1->y), float(c2->x), float(c2->y), float(to->x),
                                                  float(to->y));
  return 0;
}

// One coordinate per axis: the shaper leaves out trailing axes at their defaults (all of them
// when every axis is at its default).
NormalizedCoords copy_coords(const int* coords, unsigned length, unsigned axis_count) {
  // The result has one zero-filled entry per axis, up to max_normalized_coords. For three axes and
  // a shaper list holding just 8192 it is 8192, 0, 0, so equal settings compare and hash alike.
  NormalizedCoords out(std::min<std::size_t>(axis_count, max_normalized_coords), 0);
  for (unsigned i = 0; i < length && i < out.size(); ++i) {
    // Normalized coordinates are 2.14 fixed point, where 16384 stands for 1.0; the clamp keeps
    // them within -1 to 1 and makes the narrowing cast lossless.
    out[i] = static_cast<std::int16_t>(std::clamp(coords[i], -16384, 16384));
  }
  return out;
}

}  // namespace

struct Font::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  // Turns user-space variations into normalized coordinates without touching the shaping font.
  hb_font_t* scratch = nullptr;
  // The coordinates last given to both hb_font and face. Empty at first, which matches the default
  // state of freshly made handles.
  NormalizedCoords applied;

  // new_with_data can return halfway, so any handle may still be null. The FreeType face must go
  // before its library, because FT_Done_FreeType also destroys the faces that belong to it.
  ~Handles() {
    if (scratch) hb_font_destroy(scratch);
    if (hb_font) hb_font_destroy(hb_font);
    if (hb_face) hb_face_destroy(hb_face);
    if (blob) hb_blob_destroy(blob);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

std::size_t GlyphKeyHash::operator()(const GlyphKey& key) const noexcept {
  char bytes[10];
  bytes[0] = char(key.glyph_id & 0xFF);
  bytes[1] = char(key.glyph_id >> 8);
  // Bytes are taken out by shifting, lowest first, so the hash does not depend on the machine's
  // byte order.
  for (int i = 0; i < 8; ++i) bytes[2 + i] = char((key.coords_hash >> (8 * i)) & 0xFF);
  return static_cast<std::size_t>(basis::fnv1a64({bytes, sizeof bytes}));
}

// The count is hashed before the values, so lists of different lengths start from different input.
// Glyph cache keys and RenderedGlyphId store this hash in place of the coordinates themselves.
std::uint64_t coords_hash(std::span<const std::int16_t> coords) {
  char count[8];
  const std::uint64_t n = coords.size();
  for (int i = 0; i < 8; ++i) count[i] = char((n >> (8 * i)) & 0xFF);
  std::uint64_t hash = basis::fnv1a64({count, sizeof count});
  for (const std::int16_t c : coords) {
    const auto u = static_cast<std::uint16_t>(c);
    const char bytes[2] = {char(u & 0xFF), char(u >> 8)};
    hash = basis::fnv1a64_continue(hash, {bytes, sizeof bytes});
  }
  return hash;
}

Font::Font(std::vector<std::uint8_t> data, std::uint32_t face_index)
    : data_(std::move(data)), face_index_(face_index), handles_(std::make_unique<Handles>()) {}

// Defined here because the unique_ptr can delete Handles only where that struct is complete.
Font::~Font() = default;

std::expected<std::unique_ptr<Font>, ErrorKind> Font::new_with_data(std::vector<std::uint8_t> data,
                                                                    std::uint32_t face_index) {
  // FreeType reads the upper half of a face index as a named instance; a face index is only
  // ever a face of a collection here.
  if (data.empty() || face_index > 0xFFFF) return std::unexpected(ErrorKind::FontUnreadable);
  // From here on the Font owns whatever gets opened, so each early return below releases it
  // through ~Handles.
  std::unique_ptr<Font> font(new Font(std::move(data), face_index));
  Handles& h = *font->handles_;
  if (FT_Init_FreeType(&h.library) != 0) return std::unexpected(ErrorKind::FontUnreadable);
  // FreeType does not copy the buffer, so it has to be the one already moved into data_, not the
  // parameter.
  if (FT_New_Memory_Face(h.library, font->data_.data(), static_cast<FT_Long>(font->data_.size()),
                         static_cast<FT_Long>(face_index), &h.face) != 0) {
    return std::unexpected(ErrorKind::FontUnreadable);
  }
  // Only TrueType and OpenType: the shaper and the table readers below know nothing else.
  if (!FT_IS_SFNT(h.face)) return std::unexpected(ErrorKind::FontUnreadable);

  h.blob = hb_blob_create(reinterpret_cast<const char*>(font->data_.data()), static_cast<unsigned>(font->data_.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  h.hb_face = hb_face_create(h.blob, face_index);
  h.hb_font = hb_font_create(h.hb_face);
  h.scratch = hb_font_create(h.hb_face);
  // FreeType treats a face with colour bitmap strikes as a bitmap font and then reports neither
  // units per em nor ascender and descender; those come from the tables themselves.
  long ascender = h.face->ascender;
  long descender = h.face->descender;
  unsigned upem = h.face->units_per_EM;
  // A bitmap-only face takes the units from offset 18 of head and the ascender and descender from
  // offsets 4 and 6 of hhea. A missing table gives 0, and zero units per em is refused just below
  // because later scaling divides by it.
  if (!FT_IS_SCALABLE(h.face)) {
    const Reader head{font->table(make_tag('h', 'e', 'a', 'd'))};
    const Reader hhea{font->table(make_tag('h', 'h', 'e', 'a'))};
    upem = head.u16(18).value_or(0);
    ascender = hhea.i16(4).value_or(0);
    descender = hhea.i16(6).value_or(0);
  }
  if (upem == 0) return std::unexpected(ErrorKind::FontUnreadable);
  // With the scale equal to the units per em, the shaping font reports positions in font units,
  // the same units as the outlines. The scratch font needs no scale, since it is used for
  // coordinates alone.
  hb_font_set_scale(h.hb_font, int(upem), int(upem));

  font->units_per_em_ = static_cast<std::uint16_t>(upem);
  FontMetrics& m = font->metrics_;
  m.ascender = float(ascender);
  m.descender = float(descender);
  m.height = float(wrap16(ascender - descender));

  const Reader os2{font->table(make_tag('O', 'S', '/', '2'))};
  const Reader post{font->table(make_tag('p', 'o', 's', 't'))};
  // Fonts without an OS/2 table count as weight 400 and width class 5, the normal values; a width
  // class outside 1 to 9 also becomes 5.
  m.weight = os2.u16(4).value_or(400);
  const std::uint16_t width_class = os2.u16(6).value_or(5);
  m.width = (width_class >= 1 && width_class <= 9) ? width_class : 5;
  const std::uint16_t version = os2.u16(0).value_or(0);
  const std::uint16_t selection = os2.bytes.size() >= 64 ? *os2.u16(62) : 0;
  const bool italic_bit = selection & 0x0001;
  const bool bold_bit = selection & 0x0020;
  const bool oblique_bit = selection & 0x0200;
  const bool italic_angle = post.u32(4).value_or(0) != 0;
  FontFlags flags;
  // The oblique bit has a meaning only from OS/2 version 4 on, so a version 3 font with that bit
  // set still counts as regular. The flags can overlap: a bold upright font is REGULAR and BOLD,
  // and a nonzero italic angle alone gives REGULAR and ITALIC.
  if (!italic_bit && (!oblique_bit || version < 4)) flags |= FontFlags::REGULAR;
  if (italic_bit || italic_angle) flags |= FontFlags::ITALIC;
  if (bold_bit) flags |= FontFlags::BOLD;
  if (oblique_bit && version >= 4) flags |= FontFlags::OBLIQUE;
  if (!font->table(make_tag('f', 'v', 'a', 'r')).empty()) flags |= FontFlags::VARIABLE;
  m.flags = flags;
  return font;
}

// Gives an empty span for a missing table. The span stays valid after the blob reference is
// dropped, because it is accepted only when it lies inside data_.
std::span<const std::uint8_t> Font::table(std::uint32_t tag) const {
  hb_blob_t* blob = hb_face_reference_table(handles_->hb_face, tag);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob, &length);
  std::span<const std::uint8_t> out;
  // The table blob is a view into the main blob, which is a view of data_; anything else (a
  // copy the blob would own) must not escape.
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  if (p && length > 0 && p >= data_.data() && p + length <= data_.data() + data_.size()) out = {p, length};
  hb_blob_destroy(blob);
  return out;
}

std::vector<VariationAxisInfo> Font::variation_axes() const {
  const unsigned count = hb_ot_var_get_axis_count(handles_->hb_face);
  std::vector<hb_ot_var_axis_info_t> infos(count);
  // n goes in as the room in infos and comes back as the number of axes written, which is why the
  // loop uses it rather than count.
  unsigned n = count;
  hb_ot_var_get_axis_infos(handles_->hb_face, 0, &n, infos.data());
  std::vector<VariationAxisInfo> out;
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    const hb_ot_var_axis_info_t& a = infos[i];
    VariationAxisInfo info;
    for (int k = 0; k < 4; ++k) info.tag[std::size_t(k)] = char((a.tag >> (24 - 8 * k)) & 0xFF);
    info.min_value = a.min_value;
    info.default_value = a.default_value;
    info.max_value = a.max_value;
    info.name_id = static_cast<std::uint16_t>(a.name_id);
    info.hidden = (a.flags & HB_OT_VAR_AXIS_FLAG_HIDDEN) != 0;
    out.push_back(info);
  }
  return out;
}

// A font without axes gives an empty list. HarfBuzz replaces all earlier settings on the scratch
// font, so axes not named in variations go back to their defaults and nothing carries over from
// the previous call.
NormalizedCoords Font::normalize_variations(const FontVariations& variations) const {
  if (hb_ot_var_get_axis_count(handles_->hb_face) == 0) return {};
  // Room for max_axes entries, so variations.axes() must not yield more than that.
  std::array<hb_variation_t, FontVariations::max_axes> list{};
  std::size_t n = 0;
  for (const FontVariations::Axis& axis : variations.axes()) list[n++] = {axis.tag, axis.value};
  hb_font_set_variations(handles_->scratch, list.data(), static_cast<unsigned>(n));
  unsigned length = 0;
  // The pointer belongs to the scratch font and holds until its variations change, so the values
  // are copied out at once.
  const int* coords = hb_font_get_var_coords_normalized(handles_->scratch, &length);
  return copy_coords(coords, length, hb_ot_var_get_axis_count(handles_->hb_face));
}

FaceRef Font::face_ref_with_variations(const FontVariations& variations) const {
  return FaceRef(this, normalize_variations(variations));
}

// Turns coordinates into user-space values and lets HarfBuzz normalize them again, so the font's
// own axis mapping is applied and the result can differ from the input. Axes beyond the end of
// coords stay at their defaults, and extra coordinates are ignored.
FaceRef Font::face_ref_with_normalized_coords(std::span<const std::int16_t> coords) const {
  const std::vector<VariationAxisInfo> axes = variation_axes();
  std::vector<hb_variation_t> list;
  for (std::size_t i = 0; i < axes.size() && i < coords.size(); ++i) {
    const VariationAxisInfo& a = axes[i];
    const float n = float(coords[i]) / 16384.0f;
    // Each side of the default has its own slope. On an axis from 100 to 900 with default 400,
    // 8192 is 0.5 and gives 650, while -8192 gives 250.
    const float value = n < 0.0f ? a.default_value + n * (a.default_value - a.min_value)
                                 : a.default_value + n * (a.max_value - a.default_value);
    list.push_back({make_tag(a.tag[0], a.tag[1], a.tag[2], a.tag[3]), value});
  }
  if (axes.empty()) return FaceRef(this, {});
  hb_font_set_variations(handles_->scratch, list.data(), static_cast<unsigned>(list.size()));
  unsigned length = 0;
  const int* normalized = hb_font_get_var_coords_normalized(handles_->scratch, &length);
  return FaceRef(this, copy_coords(normalized, length, static_cast<unsigned>(axes.size())));
}

// Puts the shaping font and the FreeType face on the same coordinates, so advances and outlines
// agree. An empty list returns both to the defaults.
void Font::apply_coords(const NormalizedCoords& coords) const {
  Handles& h = *handles_;
  if (coords == h.applied) return;
  std::vector<int> hb_coords(coords.begin(), coords.end());
  hb_font_set_var_coords_normalized(h.hb_font, hb_coords.data(), static_cast<unsigned>(hb_coords.size()));
  if (FT_HAS_MULTIPLE_MASTERS(h.face)) {
    std::vector<FT_Fixed> ft_coords;
    // 0.5 is 8192 on the way in and 32768 on the way out.
    for (const std::int16_t c : coords) ft_coords.push_back(FT_Fixed(c) * 4);  // 2.14 to 16.16
    FT_Set_Var_Blend_Coordinates(h.face, static_cast<FT_UInt>(ft_coords.size()),
                                 ft_coords.empty() ? nullptr : ft_coords.data());
  }
  h.applied = coords;
}

// The font returned is shared and stays owned by this object. Its coordinates hold until a call
// with other coordinates, such as glyph or metrics_with_variations, reaches apply_coords, so shape
// with it before making one.
hb_font_t* Font::hb_font_for(const FaceRef& face) const {
  apply_coords(face.coords());
  return handles_->hb_font;
}

// Scales from font units to the given size: at size 16 with 1000 units per em, an ascender of 900
// becomes 14.4. Only ascender, descender and height change; weight, width and flags are copied as
// they are.
FontMetrics Font::metrics_with_variations(float size, const FontVariations& variations) const {
  const float scale = size / float(units_per_em_);
  FontMetrics out = metrics_;
  if (variations.empty() || !FT_IS_SCALABLE(handles_->face)) {
    out.ascender = metrics_.ascender * scale;
    out.descender = metrics_.descender * scale;
    out.height = metrics_.height * scale;
    return out;
  }
  // The face's ascender and descender are read after this call because FreeType can adjust them
  // for the variation. The coordinates stay applied afterwards.
  apply_coords(face_ref_with_variations(variations).coords());
  const long a = handles_->face->ascender;
  const long d = handles_->face->descender;
  out.ascender = float(a) * scale;
  out.descender = float(d) * scale;
  out.height = float(wrap16(a - d)) * scale;
  return out;
}

// Looks in sbix first and then in CBLC with CBDT. Nothing is decoded: data is a view into the font
// bytes, and x and y place the picture's lower left corner in pixels of the chosen strike.
std::optional<RasterGlyphImage> Font::raster_image(std::uint16_t glyph_id, std::uint16_t pixels_per_em) const {
  const auto glyph_count = static_cast<std::uint32_t>(std::max<FT_Long>(handles_->face->num_glyphs, 0));
  if (glyph_id >= glyph_count) return std::nullopt;

  if (const Reader sbix{table(make_tag('s', 'b', 'i', 'x'))}; !sbix.bytes.empty()) {
    const std::uint32_t strikes = sbix.u32(4).value_or(0);
    std::optional<std::uint32_t> best_offset;
    std::uint16_t best_ppem = 0;
    // The count comes from the font, so the loop also stops where the table ends.
    for (std::uint32_t i = 0; i < strikes && sbix.has(8 + 4 * std::size_t(i), 4); ++i) {
      const std::uint32_t offset = *sbix.u32(8 + 4 * std::size_t(i));
      const auto ppem = sbix.u16(offset);
      if (!ppem) continue;
      if (!best_offset || better_strike(pixels_per_em, *ppem, best_ppem)) {
        best_offset = offset;
        best_ppem = *ppem;
      }
    }
    if (best_offset) {
      // A strike begins with 4 bytes of sizes, followed by one u32 offset per glyph; glyph 5 is at
      // byte 24. The next offset marks the end of the data, and equal offsets mean this strike has
      // no picture, in which case the search moves on to CBLC.
      const std::size_t at = std::size_t(*best_offset) + 4 + 4 * std::size_t(glyph_id);
      const auto start = sbix.u32(at);
      const auto end = sbix.u32(at + 4);
      if (start && end && *end > *start) {
        const Reader glyph{sbix.slice(std::size_t(*best_offset) + *start, *end - *start)};
        if (glyph.bytes.size() >= 8) {
          RasterGlyphImage image;
          image.x = *glyph.i16(0);
          image.y = *glyph.i16(2);
          image.pixels_per_em = best_ppem;
          image.is_png = *glyph.u32(4) == make_tag('p', 'n', 'g', ' ');
          image.data = glyph.bytes.subspan(8);
          // For other image types the width and height are left unset, since they are read from
          // the PNG header alone.
          if (image.is_png) {
            const auto size = png_size(image.data);
            if (!size) return std::nullopt;
            image.width = clamp_u16(size->first);
            image.height = clamp_u16(size->second);
          }
          return image;
        }
      }
    }
  }

  const Reader cblc{table(make_tag('C', 'B', 'L', 'C'))};
  const Reader cbdt{table(make_tag('C', 'B', 'D', 'T'))};
  if (cblc.bytes.empty() || cbdt.bytes.empty()) return std::nullopt;
  const std::uint32_t sizes = cblc.u32(4).value_or(0);
  std::optional<std::size_t> best;
  std::uint16_t best_ppem = 0;
  for (std::uint32_t i = 0; i < sizes && cblc.has(8 + 48 * std::size_t(i), 48); ++i) {
    const std::size_t at = 8 + 48 * std::size_t(i);
    // The loop condition has checked all 48 bytes of the record, so these reads cannot fail.
    // Strikes that do not cover the glyph are skipped before sizes are compared, so a better-sized
    // strike without it cannot win.
    if (glyph_id < *cblc.u16(at + 40) || glyph_id > *cblc.u16(at + 42)) continue;
    const std::uint16_t ppem = *cblc.u8(at + 44);
    if (!best || better_strike(pixels_per_em, ppem, best_ppem)) {
      best = at;
      best_ppem = ppem;
    }
  }
  if (!best) return std::nullopt;
  const std::size_t array = *cblc.u32(*best);
  const std::uint32_t subtables = *cblc.u32(*best + 8);
  for (std::uint32_t i = 0; i < subtables && cblc.has(array + 8 * std::size_t(i), 8); ++i) {
    const std::size_t record = array + 8 * std::size_t(i);
    const std::uint16_t first = *cblc.u16(record);
    const std::uint16_t last = *cblc.u16(record + 2);
    if (glyph_id < first || glyph_id > last) continue;
    // Subtable offsets count from the start of the subtable array, not from the start of CBLC.
    const std::size_t sub = array + *cblc.u32(record + 4);
    const auto index_format = cblc.u16(sub);
    const auto image_format = cblc.u16(sub + 2);
    const auto image_base = cblc.u32(sub + 4);
    if (!index_format || !image_format || !image_base) return std::nullopt;
    const std::size_t k = glyph_id - first;
    std::optional<std::size_t> offset;
    std::optional<std::size_t> big_metrics;  // formats 2 and 5 share one metrics record
    // Finds where the glyph's data starts in CBDT. Formats 1 and 3 store an offset per glyph,
    // format 2 multiplies a fixed size (200 bytes and the fourth glyph of the range give base +
    // 600), and formats 4 and 5 search a list of glyph ids. An unknown format leaves offset empty.
    switch (*index_format) {
      case 1:
        if (const auto o = cblc.u32(sub + 8 + 4 * k)) offset = std::size_t(*image_base) + *o;
        break;
      case 3:
        if (const auto o = cblc.u16(sub + 8 + 2 * k)) offset = std::size_t(*image_base) + *o;
        break;
      case 2:
        if (const auto size = cblc.u32(sub + 8)) offset = std::size_t(*image_base) + std::size_t(*size) * k;
        big_metrics = sub + 12;
        break;
      case 4: {
        const std::uint32_t count = cblc.u32(sub + 8).value_or(0);
        for (std::uint32_t g = 0; g < count && cblc.has(sub + 12 + 4 * std::size_t(g), 4); ++g) {
          if (*cblc.u16(sub + 12 + 4 * std::size_t(g)) == glyph_id) {
            offset = std::size_t(*image_base) + *cblc.u16(sub + 14 + 4 * std::size_t(g));
            break;
          }
        }
        break;
      }
      case 5: {
        const auto size = cblc.u32(sub + 8);
        const std::uint32_t count = cblc.u32(sub + 20).value_or(0);
        big_metrics = sub + 12;
        for (std::uint32_t g = 0; size && g < count && cblc.has(sub + 24 + 2 * std::size_t(g), 2); ++g) {
          if (*cblc.u16(sub + 24 + 2 * std::size_t(g)) == glyph_id) {
            offset = std::size_t(*image_base) + std::size_t(*size) * g;
            break;
          }
        }
        break;
      }
      default:
        break;
    }
    if (!offset) return std::nullopt;
    std::optional<std::uint8_t> height, width;
    std::optional<std::uint8_t> bearing_x, bearing_y;
    std::size_t data_at = 0;
    const Reader* metrics_from = &cbdt;
    std::size_t metrics_at = *offset;
    // Formats 17 and 18 put 5 or 8 bytes of metrics before the data, while 19 has none there and
    // relies on the shared record in CBLC. Both metrics layouts begin with height, width and the
    // two bearings, so the four reads below serve every format.
    switch (*image_format) {
      case 17:
        data_at = *offset + 5;
        break;
      case 18:
        data_at = *offset + 8;
        break;
      case 19:
        if (!big_metrics) return std::nullopt;
        data_at = *offset;
        metrics_from = &cblc;
        metrics_at = *big_metrics;
        break;
      default:
        return std::nullopt;
    }
    height = metrics_from->u8(metrics_at);
    width = metrics_from->u8(metrics_at + 1);
    bearing_x = metrics_from->u8(metrics_at + 2);
    bearing_y = metrics_from->u8(metrics_at + 3);
    const auto length = cbdt.u32(data_at);
    if (!height || !width || !bearing_x || !bearing_y || !length) return std::nullopt;
    const std::span<const std::uint8_t> data = cbdt.slice(data_at + 4, *length);
    if (data.empty()) return std::nullopt;
    RasterGlyphImage image;
    image.x = static_cast<std::int8_t>(*bearing_x);
    // The stored bearing measures up to the top edge, while y is the bottom edge as in sbix:
    // bearing 28 and height 32 give -4. glyph adds the height back to get the top.
    image.y = static_cast<std::int16_t>(static_cast<std::int8_t>(*bearing_y) - int(*height));
    image.width = *width;
    image.height = *height;
    image.pixels_per_em = best_ppem;
    image.is_png = true;
    image.data = data;
    return image;
  }
  return std::nullopt;
}

// Caches by glyph id and the hash of coords, but the outline is loaded with face.coords(), so both
// arguments must describe the same variation. A null result means no picture and no contours, as
// for a space; it is not cached, so the next call tries again.
const Glyph* Font::glyph(const FaceRef& face, std::uint16_t glyph_id, std::span<const std::int16_t> coords) const {
  const GlyphKey key{glyph_id, coords_hash(coords)};
  if (const auto found = glyphs_.find(key); found != glyphs_.end()) return &found->second;
  // The flag is set while a glyph is being made, so getting back in here before that ends stops
  // the process.
  if (glyphs_borrowed_) fail_font("the glyph cache is already borrowed");
  glyphs_borrowed_ = true;

  std::optional<Glyph> made;
  // Asking for 0xFFFF pixels picks the largest strike, so the metrics do not depend on the size
  // being rendered.
  if (const auto raster = raster_image(glyph_id, 0xFFFF); raster && raster->is_png) {
    // Converts strike pixels to font units: 2048 units per em and a 128 pixel strike give 16, so a
    // picture 136 wide measures 2176. A strike size of 0 would divide by zero and uses 1 instead.
    const float s = raster->pixels_per_em == 0 ? 1.0f : float(units_per_em_) / float(raster->pixels_per_em);
    made.emplace();
    made->metrics = {float(raster->width) * s, float(raster->height) * s, float(raster->x) * s,
                     float(int(raster->y) + int(raster->height)) * s};
  } else {
    apply_coords(face.coords());
    FT_Face ft = handles_->face;
    // Without scaling, the points arrive in whole font units, so one cached outline serves every
    // size.
    const FT_Int32 load = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
    if (FT_Load_Glyph(ft, glyph_id, load) == 0 && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        ft->glyph->outline.n_contours > 0) {
      Path<2> path;
      OutlineSink sink{&path};
      FT_Outline_Funcs funcs{};
      funcs.move_to = sink_move_to;
      funcs.line_to = sink_line_to;
      funcs.conic_to = sink_conic_to;
      funcs.cubic_to = sink_cubic_to;
      if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &sink) == 0) {
        // No further move follows the last contour, so it is closed here.
        if (sink.open) path.close();
        FT_BBox box;
        // The control box also encloses off-curve control points, so it can be larger than the
        // visible shape.
        FT_Outline_Get_CBox(&ft->glyph->outline, &box);
        const std::int16_t x0 = clamp16(box.xMin), y0 = clamp16(box.yMin);
        const std::int16_t x1 = clamp16(box.xMax), y1 = clamp16(box.yMax);
        made.emplace();
        made->metrics = {float(wrap16(long(x1) - long(x0))), float(wrap16(long(y1) - long(y0))), float(x0), float(y1)};
        made->path = std::move(path);
      }
    }
  }
  const Glyph* out = nullptr;
  if (made) out = &glyphs_.emplace(key, std::move(*made)).first->second;
  glyphs_borrowed_ = false;
  return out;
}

std::optional<GlyphRepresentation> Font::glyph_rendering_representation(const FaceRef& face, std::uint16_t glyph_id,
                                                                        std::uint16_t pixels_per_em,
                                                                        std::span<const std::int16_t> coords) const {
  // The decoder takes its length as an int, hence the limit of INT32_MAX. Bitmaps are not cached,
  // so a call that gets this far decodes the picture anew.
  if (const auto raster = raster_image(glyph_id, pixels_per_em); raster && !raster->data.empty() &&
                                                                 raster->data.size() <= std::size_t(INT32_MAX) &&
                                                                 png_safe_for_decoder(raster->data)) {
    int w = 0, h = 0, channels = 0;
    // Whatever the font declares, the bytes are tried as PNG; failures fall back to the outline.
    stbi_uc* pixels =
        stbi_load_from_memory(raster->data.data(), static_cast<int>(raster->data.size()), &w, &h, &channels, 4);
    if (pixels) {
      GlyphBitmap bitmap;
      bitmap.image.width = std::size_t(w);
      bitmap.image.height = std::size_t(h);
      bitmap.image.pixels.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
      stbi_image_free(pixels);
      return bitmap;
    }
  }
  const Glyph* g = glyph(face, glyph_id, coords);
  // A glyph that has metrics but no path yields nothing. GlyphOutline holds a pointer to the
  // cached glyph, not a copy.
  if (g && g->path) return GlyphOutline{g};
  return std::nullopt;
}

std::string Font::debug_string() const {
  // Doubled braces print as single ones; the font bytes and glyphs are left out because they would
  // swamp the output.
  return fmt::format("Font {{ data: .., face_index: {}, units_per_em: {}, metrics: {}, glyphs: {} cached, .. }}",
                     face_index_, units_per_em_, metrics_, glyphs_.size());
}

}  // namespace plenvas
