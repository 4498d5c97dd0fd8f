/*
 * Maps pixel positions to clip space and computes the paint colour of each fragment. One fragment
 * source yields all variants: SELECT_SHADER picks the paint, EDGE_AA adds the stroke mask and
 * ENABLE_GLYPH_TEXTURE the glyph lookup. The frag slots named by the #define lines must agree with
 * GlUniformArray::from. Image and glyph colours are brought to premultiplied form, so masks scale
 * all four channels alike.
 */
#pragma once
// The GLSL ES 1.00 programs of the GL back end; program.cpp puts the #version and #define lines in
// front of them.

namespace plenvas::opengl::shaders {

// Pixels count from the top left, so y is flipped: in an 800 by 600 view, (400, 150) becomes (0,
// 0.5). Depth goes from 0..1 to -1..1. fpos keeps the pixel position for the paint and scissor
// matrices.
inline constexpr const char* vertex = R"glsl(
uniform vec2 viewSize;
attribute vec3 vertex;
attribute vec2 tcoord;
varying vec2 ftcoord;
varying vec2 fpos;

void main(void) {
  ftcoord = tcoord;
  fpos = vertex.xy;
  gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, 1.0 - 2.0 * vertex.y / viewSize.y, 2.0 * vertex.z - 1.0, 1.0);
}
)glsl";

// strokeMask peaks at ftcoord.x 0.5 and falls to 0 at both edges; fragments below strokeThr are
// discarded and so leave the stencil alone. boxGradient gives 0.5 on the outline and spreads over
// feather. conicGradient gives 0 at the top and 0.25 at the right. The blur loop has a constant
// bound, as GLSL ES 1.00 may demand, and breaks early: sigma 2 gives n = 3, so two samples on each
// side. Dividing by the summed weight keeps the brightness despite the cut-off tails.
inline constexpr const char* fragment = R"glsl(

precision highp float;

uniform vec4 frag[14];
uniform sampler2D tex;
#ifdef ENABLE_GLYPH_TEXTURE
uniform sampler2D glyphtex;
#endif
varying vec2 ftcoord;
varying vec2 fpos;

#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)
#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)
#define innerCol frag[6]
#define outerCol frag[7]
#define scissorExt frag[8].xy
#define scissorScale frag[8].zw
#define extent frag[9].xy
#define radius frag[9].z
#define feather frag[9].w
#define strokeMult frag[10].x
#define strokeThr frag[10].y
#define texType int(frag[10].z)
#define glyphTextureType int(frag[11].x)
#define blurDirection frag[11].yz
#define blurSigma frag[11].w
#define blurCoeff frag[12].xyz

float sdroundrect(vec2 pt, vec2 ext, float rad) {
  vec2 q = abs(pt) - (ext - vec2(rad, rad));
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0, 0.0))) - rad;
}

float scissorMask(vec2 p) {
  vec2 k = vec2(0.5, 0.5) - (abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt) * scissorScale;
  return clamp(k.x, 0.0, 1.0) * clamp(k.y, 0.0, 1.0);
}

#ifdef EDGE_AA
float strokeMask() {
  return min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
}
#endif

vec4 convertTexel(vec4 c) {
  if (texType == 1) return vec4(c.rgb * c.a, c.a);
  if (texType == 2) return vec4(c.r, c.r, c.r, c.r);
  return c;
}

float boxGradient(vec2 pt) {
  return clamp((sdroundrect(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
}

float conicGradient(vec2 pt) {
  // atan(y, x) with the x coordinate first: clockwise from the top.
  return 0.5 - atan(pt.x, pt.y) / 6.2831855;
}

#if SELECT_SHADER == 4
vec4 blur() {
  float n = ceil(1.5 * blurSigma);
  vec3 g = blurCoeff;
  vec4 sum = convertTexel(texture2D(tex, fpos / extent)) * g.x;
  float weight = g.x;
  g.xy = g.xy * g.yz;
  for (int i = 1; i <= 12; i++) {
    float fi = float(i);
    if (fi >= n) break;
    sum += (convertTexel(texture2D(tex, (fpos - fi * blurDirection) / extent)) +
            convertTexel(texture2D(tex, (fpos + fi * blurDirection) / extent))) * g.x;
    weight += 2.0 * g.x;
    g.xy = g.xy * g.yz;
  }
  return sum / weight;
}
#endif

void main(void) {
  float strokeAlpha = 1.0;
#if defined(EDGE_AA) && SELECT_SHADER != 6
  strokeAlpha = strokeMask();
  if (strokeAlpha < strokeThr) discard;
#endif
  vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
  vec4 result;
#if SELECT_SHADER == 0
  result = mix(innerCol, outerCol, boxGradient(pt));
#elif SELECT_SHADER == 1
  result = convertTexel(texture2D(tex, pt / extent)) * innerCol;
#elif SELECT_SHADER == 2
  result = vec4(1.0, 1.0, 1.0, 1.0);
#elif SELECT_SHADER == 3
  result = texture2D(tex, vec2(boxGradient(pt), 0.0));
#elif SELECT_SHADER == 4
  gl_FragColor = blur();
  return;
#elif SELECT_SHADER == 5
  result = innerCol;
#elif SELECT_SHADER == 6
  gl_FragColor = convertTexel(texture2D(tex, ftcoord)) * innerCol;
  return;
#elif SELECT_SHADER == 8
  result = mix(innerCol, outerCol, conicGradient(pt));
#elif SELECT_SHADER == 9
  result = texture2D(tex, vec2(conicGradient(pt), 0.0));
#else
  result = vec4(0.0, 0.0, 1.0, 1.0);
#endif
  float scissor = scissorMask(fpos);
#ifdef ENABLE_GLYPH_TEXTURE
  if (glyphTextureType != 0) {
    vec4 mask = texture2D(glyphtex, ftcoord);
    if (glyphTextureType == 1) {
      mask = vec4(mask.r, mask.r, mask.r, mask.r);
    } else if (glyphTextureType == 2) {
      result = vec4(1.0, 1.0, 1.0, 1.0);
      mask = vec4(mask.rgb * mask.a, mask.a);
    }
    gl_FragColor = result * mask * scissor;
    return;
  }
#endif
#if SELECT_SHADER != 2
  result *= strokeAlpha * scissor;
#endif
  gl_FragColor = result;
}
)glsl";

}  // namespace plenvas::opengl::shaders
