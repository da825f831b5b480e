// The Ops of the variant table by destination format group, and the triangle
// and quad walkers instantiated once for each. All of them in one file take
// gcc -O2 minutes and gigabytes, so each group's triangles and quads are
// compiled in files of their own (SWTriTriangles<group>.cpp and
// SWTriQuads<group>.cpp) that compile in parallel; everywhere else, the table
// included, they are only declared here.
#pragma once

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriPixel16.h"
#include "framework/swtri/SWTriPixel32.h"
#include "framework/swtri/SWTriWalk.h"

#define KOVRA_SWTRI_TEX_OPS_FROM2(X, Op)                                                   \
  X(Op<2>) X(Op<3>) X(Op<4>) X(Op<5>) X(Op<6>) X(Op<7>) X(Op<8>) X(Op<9>) X(Op<10>) \
      X(Op<11>) X(Op<12>) X(Op<13>) X(Op<14>) X(Op<15>)
#define KOVRA_SWTRI_TEX_OPS(X, Op) X(Op<0>) X(Op<1>) KOVRA_SWTRI_TEX_OPS_FROM2(X, Op)

// Every Op once: the empty ones and the opaque 8:8:8 copies serve two groups
// and are listed with the first.
#define KOVRA_SWTRI_OPS_8888(X) \
  X(EmptyOp32) X(GouraudOp8888) X(GouraudModulatedOp8888) KOVRA_SWTRI_TEX_OPS_FROM2(X, TexOp8888)
#define KOVRA_SWTRI_OPS_888(X) \
  X(GouraudOp888) X(GouraudModulatedOp888) KOVRA_SWTRI_TEX_OPS(X, TexOp888)
#define KOVRA_SWTRI_OPS_565(X) \
  X(EmptyOp16) X(GouraudOp565) X(GouraudModulatedOp565) KOVRA_SWTRI_TEX_OPS(X, TexOp565)
#define KOVRA_SWTRI_OPS_555(X) \
  X(GouraudOp555) X(GouraudModulatedOp555) KOVRA_SWTRI_TEX_OPS(X, TexOp555)

// `extern template` or `template` of the triangle or the quad walker of Op.
#define KOVRA_SWTRI_TRIANGLE(kind, Op)                                                       \
  kind void DrawTriangleWith<Op>(const FixedVertex*, void*, uint32_t, const TextureInfo*, \
                                 const ModulateColor*, const RasterClip*);
#define KOVRA_SWTRI_QUAD(kind, Op)                                                       \
  kind void DrawQuadWith<Op>(const FixedVertex*, void*, uint32_t, const TextureInfo*, \
                             const ModulateColor*, const RasterClip*);
#define KOVRA_SWTRI_DECLARE(Op) \
  KOVRA_SWTRI_TRIANGLE(extern template, Op) KOVRA_SWTRI_QUAD(extern template, Op)
#define KOVRA_SWTRI_DEFINE_TRIANGLE(Op) KOVRA_SWTRI_TRIANGLE(template, Op)
#define KOVRA_SWTRI_DEFINE_QUAD(Op) KOVRA_SWTRI_QUAD(template, Op)

namespace Kovra::swtri {

KOVRA_SWTRI_OPS_8888(KOVRA_SWTRI_DECLARE)
KOVRA_SWTRI_OPS_888(KOVRA_SWTRI_DECLARE)
KOVRA_SWTRI_OPS_565(KOVRA_SWTRI_DECLARE)
KOVRA_SWTRI_OPS_555(KOVRA_SWTRI_DECLARE)

}  // namespace Kovra::swtri
