#include "shader.hpp"

#include <fmt/format.h>

namespace plenvas::wgpu_detail {
namespace {

// Canvas position → clip space. The output keeps the canvas's y-down picture; texture targets
// are drawn with y up from their bottom edge, the way the text atlas formulas expect them.
// Each vertex carries the slot of its command's first parameter record in the page bound for
// the draw; PARAM_ROLE picks the command's first or second record. The record's colour and
// coverage factors, which nearly every fragment reads, are read here once per vertex and handed
// on unchanged: a software rasteriser reads a record indexed per fragment lane by lane.
constexpr const char* vertex_common = R"(
layout(std140) uniform Viewport { vec4 viewSize; };
layout(std140) uniform Params { vec4 u[14 * RECORDS_PER_PAGE]; };
layout(location = 0) in vec3 vertex;
layout(location = 1) in vec2 tcoord;
layout(location = 2) in float param_slot;
out vec2 ftcoord;
out vec2 fpos;
flat out int fparam;
flat out vec4 finner_col;
flat out vec4 fstroke;

void pass_record() {
  fparam = int(param_slot) + PARAM_ROLE;
  finner_col = u[fparam * 14 + 6];
  fstroke = u[fparam * 14 + 10];
}
)";

constexpr const char* vs_main = R"(
void VS_ENTRY() {
  ftcoord = tcoord;
  fpos = vertex.xy;
  pass_record();
  gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, 1.0 - 2.0 * vertex.y / viewSize.y, vertex.z, 1.0);
}
)";

constexpr const char* vs_main_texture = R"(
void VS_ENTRY() {
  ftcoord = tcoord;
  fpos = vertex.xy;
  pass_record();
  gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, 2.0 * vertex.y / viewSize.y - 1.0, vertex.z, 1.0);
}
)";

// The parameter record is read as 14 vec4 so that its byte layout does not depend on how the
// compiler packs a struct. Each pipeline compiles this program for its one shader type and
// glyph flag (both part of the pipeline's key), given as SHADER_TYPE and HAS_GLYPH: a software
// rasteriser runs every branch of a shader under a mask, so the unused kinds (the blur loop
// above all) would otherwise cost every fragment of every draw. Without MAY_DISCARD the program
// has no discard at all, which lets the rasteriser test the stencil before it shades. Without
// HAS_SCISSOR the record's scissor lets every pixel through, and its four reads and its maths
// per fragment are left out.
constexpr const char* fs_main = R"(
layout(std140) uniform Params { vec4 u[14 * RECORDS_PER_PAGE]; };
uniform sampler2D image_texture;
uniform sampler2D glyph_texture;
in vec2 ftcoord;
in vec2 fpos;
flat in int fparam;
flat in vec4 finner_col;
flat in vec4 fstroke;
layout(location = 0) out vec4 out_color;

int rec;
#define scissor_mat mat3(u[rec].xyz, u[rec + 1].xyz, u[rec + 2].xyz)
#define paint_mat mat3(u[rec + 3].xyz, u[rec + 4].xyz, u[rec + 5].xyz)
#define inner_col finner_col
#define outer_col u[rec + 7]
#define scissor_ext u[rec + 8].xy
#define scissor_scale u[rec + 8].zw
#define extent u[rec + 9].xy
#define radius u[rec + 9].z
#define feather u[rec + 9].w
#define stroke_mult fstroke.x
#define stroke_thr fstroke.y
#define tex_type fstroke.z
#define shader_type fstroke.w
#define glyph_texture_type u[rec + 11].x
#define blur_sigma u[rec + 11].y
#define blur_direction u[rec + 11].zw
#define blur_coeff u[rec + 12].xyz

float sdroundrect(vec2 pt, vec2 ext, float rad) {
  vec2 q = abs(pt) - (ext - vec2(rad, rad));
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0, 0.0))) - rad;
}

vec4 conv(vec4 c) {
  int k = int(tex_type);
  if (k == 1) return vec4(c.rgb * c.a, c.a);
  if (k == 2) return vec4(c.r, c.r, c.r, c.r);
  return c;
}

vec4 image_at(vec2 q) { return textureLod(image_texture, q, 0.0); }

float gradient_position(vec2 pt) {
  return clamp((sdroundrect(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
}

float conic_position(vec2 pt) {
  return 0.5 - atan(pt.x, pt.y) / 6.28318530717958647692;
}

vec4 blur() {
  vec3 g = blur_coeff;
  int n = int(ceil(1.5 * blur_sigma));
  vec4 sum = conv(image_at(fpos / extent)) * g.x;
  float weight = g.x;
  g.x = g.x * g.y;
  g.y = g.y * g.z;
  for (int i = 1; i <= 12; ++i) {
    if (i >= n) break;
    vec2 offs = float(i) * blur_direction;
    sum += (conv(image_at((fpos - offs) / extent)) + conv(image_at((fpos + offs) / extent))) * g.x;
    weight += 2.0 * g.x;
    g.x = g.x * g.y;
    g.y = g.y * g.z;
  }
  return sum / weight;
}

void FS_ENTRY() {
  rec = fparam * 14;
  const int t = SHADER_TYPE;
  // The unclipped kinds come first: their records may hold a NaN stroke factor and an infinite
  // scissor scale, which must not reach the colour.
  if (t == 4) {
    out_color = blur();
    return;
  }
  if (t == 6) {
    out_color = conv(image_at(ftcoord)) * inner_col;
    return;
  }
  if (t == 7) {
    out_color = inner_col;
    return;
  }

  float a = min(1.0, (1.0 - abs(2.0 * ftcoord.x - 1.0)) * stroke_mult) * min(1.0, ftcoord.y);
  if (MAY_DISCARD && a < stroke_thr) discard;

  vec2 pt = (paint_mat * vec3(fpos, 1.0)).xy;
  vec4 color;
  if (t == 0) {
    color = mix(inner_col, outer_col, gradient_position(pt));
  } else if (t == 1) {
    color = conv(image_at(pt / extent)) * inner_col;
  } else if (t == 2) {
    color = vec4(1.0, 1.0, 1.0, 1.0);
  } else if (t == 3) {
    color = image_at(vec2(gradient_position(pt), 0.0));
  } else if (t == 5) {
    color = inner_col;
  } else if (t == 8) {
    color = mix(inner_col, outer_col, conic_position(pt));
  } else if (t == 9) {
    color = image_at(vec2(conic_position(pt), 0.0));
  } else {
    color = vec4(0.0, 0.0, 1.0, 1.0);
  }

  float scissor = 1.0;
  if (HAS_SCISSOR) {
    vec2 s = (scissor_mat * vec3(fpos, 1.0)).xy;
    vec2 k = vec2(0.5, 0.5) - (abs(s) - scissor_ext) * scissor_scale;
    scissor = clamp(k.x, 0.0, 1.0) * clamp(k.y, 0.0, 1.0);
  }

  int glyph = HAS_GLYPH ? int(glyph_texture_type) : 0;
  if (HAS_GLYPH && glyph != 0) {
    vec4 m = textureLod(glyph_texture, ftcoord, 0.0);
    if (glyph == 1) {
      m = vec4(m.r, m.r, m.r, m.r);
    } else if (glyph == 2) {
      color = vec4(1.0, 1.0, 1.0, 1.0);
      m = vec4(m.rgb * m.a, m.a);
    }
    color = color * m * scissor;
  } else if (t != 2) {
    color = color * a * scissor;
  }
  out_color = color;
}
)";

}  // namespace

std::string fragment_entry_point(ShaderType type, bool glyph_texture, bool may_discard, bool scissored) {
  return fmt::format("fs_main_{}{}{}{}", static_cast<int>(type), glyph_texture ? "_glyph" : "",
                     may_discard ? "" : "_keep", scissored ? "" : "_unclipped");
}

std::string vertex_entry_point(bool target_is_texture, std::uint8_t param_role) {
  return fmt::format("vs_main{}{}", target_is_texture ? "_texture" : "", param_role != 0 ? "_second" : "");
}

gpu::ShaderModuleDescriptor canvas_shader(std::uint32_t records_per_page) {
  gpu::ShaderModuleDescriptor d;
  d.label = "plenvas canvas shader";
  for (bool texture : {false, true}) {
    for (std::uint8_t role : {0, 1}) {
      const std::string name = vertex_entry_point(texture, role);
      d.entry_points.push_back({name, gpu::ShaderStage::Vertex,
                                fmt::format("#define VS_ENTRY {}\n#define PARAM_ROLE {}\n#define RECORDS_PER_PAGE {}\n",
                                            name, role, records_per_page) +
                                    vertex_common + (texture ? vs_main_texture : vs_main)});
    }
  }
  for (int type = 0; type <= max_shader_type; ++type) {
    for (bool glyph : {false, true}) {
      for (bool may_discard : {true, false}) {
        for (bool scissored : {true, false}) {
          const std::string name = fragment_entry_point(static_cast<ShaderType>(type), glyph, may_discard, scissored);
          d.entry_points.push_back(
              {name, gpu::ShaderStage::Fragment,
               fmt::format("#define FS_ENTRY {}\n#define SHADER_TYPE {}\n#define HAS_GLYPH {}\n"
                           "#define MAY_DISCARD {}\n#define HAS_SCISSOR {}\n#define RECORDS_PER_PAGE {}\n",
                           name, type, glyph ? "true" : "false", may_discard ? "true" : "false",
                           scissored ? "true" : "false", records_per_page) +
                   fs_main});
        }
      }
    }
  }
  d.bindings = {
      {"Viewport", 0, 0, std::nullopt},
      {"Params", 1, 0, std::nullopt},
      {"image_texture", 1, 1, 2u},
      {"glyph_texture", 1, 3, 4u},
  };
  return d;
}

}  // namespace plenvas::wgpu_detail
