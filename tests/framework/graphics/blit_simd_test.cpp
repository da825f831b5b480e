// The vector row kernels of the normal blit against their plain forms, bit
// for bit: every pair of destination alpha and source alpha, random pixels
// at odd widths and unaligned starts, both directions, with guard words
// around the destination row; and whole blits through MemoryImage against
// the plain kernels applied row by row; tinted blits against the per-pixel
// reference model.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/BlitKernels.h"
#include "framework/graphics/MemoryImage.h"
#include "blit_test_support.h"
#include "reference_model.h"

namespace {

namespace K = Kovra::BlitKernels;

using Kernel = std::function<void(uint32_t*, ptrdiff_t, const uint32_t*, size_t)>;

struct KernelPair {
  std::string name;
  Kernel scalar;
  Kernel vector;
};

const KernelPair kKernels[] = {
    {"BlendRun", K::BlendRunScalar, K::BlendRunVector},
    {"OverRow", K::OverRowScalar, K::OverRowVector},
};

// The tinted row kernel under a table of tints: white at the alphas where a
// rounding step changes (0, 1, 127, 128, 254, 255), grey tints, colour tints
// (one with a grey pair among it) and random ones, all random in alpha.
std::vector<KernelPair> TintKernels() {
  struct Named {
    const char* name;
    K::RowTint tint;
  };
  std::vector<Named> tints = {
      {"white a0", {255, 255, 255, 0}},        {"white a1", {255, 255, 255, 1}},
      {"white a127", {255, 255, 255, 127}},    {"white a128", {255, 255, 255, 128}},
      {"white a254", {255, 255, 255, 254}},    {"white a255", {255, 255, 255, 255}},
      {"grey 128 a200", {128, 128, 128, 200}}, {"black a255", {0, 0, 0, 255}},
      {"colour a255", {255, 128, 1, 255}},     {"colour a77", {10, 200, 200, 77}},
      {"colour a1", {255, 254, 0, 1}},
  };
  std::mt19937 rng(31);
  for (int i = 0; i < 6; ++i) {
    const uint32_t r = rng() & 0xFF, a = rng() & 0xFF;
    // Half of them grey.
    const uint32_t g = i % 2 == 0 ? r : rng() & 0xFF, b = i % 2 == 0 ? r : rng() & 0xFF;
    tints.push_back({i % 2 == 0 ? "random grey" : "random colour", {r, g, b, a}});
  }
  std::vector<KernelPair> out;
  for (const auto& n : tints) {
    const K::RowTint t = n.tint;
    out.push_back({std::string("TintOverRow, ") + n.name,
                   [t](uint32_t* d, ptrdiff_t step, const uint32_t* s, size_t count) {
                     K::TintOverRowScalar(d, step, s, count, t);
                   },
                   [t](uint32_t* d, ptrdiff_t step, const uint32_t* s, size_t count) {
                     K::TintOverRowVector(d, step, s, count, t);
                   }});
  }
  return out;
}

std::vector<KernelPair> AllKernels() {
  std::vector<KernelPair> out(std::begin(kKernels), std::end(kKernels));
  for (auto& k : TintKernels()) out.push_back(std::move(k));
  return out;
}

constexpr size_t kGuard = 8;
constexpr uint32_t kGuardWord = 0xDEADBEEFu;

// Runs one kernel over a copy of dest laid out between guard words (the row
// starting destOffset words past a 16-byte boundary), forwards or (mirrored)
// from the row's last pixel backwards; returns the row and checks that the
// guards are intact.
std::vector<uint32_t> Run(const Kernel& kernel, const std::vector<uint32_t>& dest,
                          const uint32_t* src, bool mirror, size_t destOffset) {
  const size_t lead = kGuard + destOffset;
  std::vector<uint32_t> buf(lead + dest.size() + kGuard, kGuardWord);
  std::copy(dest.begin(), dest.end(), buf.begin() + static_cast<ptrdiff_t>(lead));
  uint32_t* row = buf.data() + lead;
  if (mirror) {
    kernel(row + dest.size() - 1, -1, src, dest.size());
  } else {
    kernel(row, 1, src, dest.size());
  }
  for (size_t i = 0; i < lead; ++i) {
    EXPECT_EQ(buf[i], kGuardWord) << "guard before the row, word " << i;
  }
  for (size_t i = 0; i < kGuard; ++i) {
    EXPECT_EQ(buf[lead + dest.size() + i], kGuardWord) << "guard after the row, word " << i;
  }
  return std::vector<uint32_t>(row, row + dest.size());
}

void ExpectSame(const KernelPair& k, const std::vector<uint32_t>& dest, const uint32_t* src,
                const char* what, size_t destOffset = 0) {
  for (bool mirror : {false, true}) {
    const auto want = Run(k.scalar, dest, src, mirror, destOffset);
    const auto got = Run(k.vector, dest, src, mirror, destOffset);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << k.name << ", " << what << (mirror ? ", mirrored" : "")
                                 << ", pixel " << i << ": dest " << std::hex << dest[i] << ", src "
                                 << src[mirror ? dest.size() - 1 - i : i];
    }
  }
}

// Every destination alpha against every source alpha, with random colour
// channels (and channels 0 and 255), in one long row whose length is not a
// multiple of four.
TEST(BlitSimdTest, EveryAlphaPairMatches) {
  std::mt19937 rng(7);
  std::vector<uint32_t> dest, src;
  for (uint32_t dA = 0; dA < 256; ++dA) {
    for (uint32_t a = 0; a < 256; ++a) {
      const uint32_t pick = rng() % 4;
      const uint32_t dRgb = pick == 0 ? 0xFFFFFF : pick == 1 ? 0 : rng() & 0xFFFFFF;
      const uint32_t sRgb = pick == 2 ? 0xFFFFFF : pick == 3 ? 0 : rng() & 0xFFFFFF;
      dest.push_back(dA << 24 | dRgb);
      src.push_back(a << 24 | sRgb);
    }
  }
  dest.push_back(0x80123456u);
  src.push_back(0x7F654321u);
  for (const auto& k : AllKernels()) ExpectSame(k, dest, src.data(), "all alpha pairs");
}

// Random rows of every width from 0 to 41 with alphas drawn mostly from 0,
// 255 and the translucent range, with source and destination starting at
// each word offset within a vector.
TEST(BlitSimdTest, RandomRowsOfOddWidthsMatch) {
  std::mt19937 rng(11);
  auto alpha = [&rng] { return blit_test::RandomAlpha(rng); };
  for (const auto& k : AllKernels()) {
    for (size_t width = 0; width <= 41; ++width) {
      for (size_t offset = 0; offset < 4; ++offset) {
        std::vector<uint32_t> dest(width), srcBuf(width + offset);
        for (auto& p : dest) p = alpha() << 24 | (rng() & 0xFFFFFF);
        for (auto& p : srcBuf) p = alpha() << 24 | (rng() & 0xFFFFFF);
        ExpectSame(k, dest, srcBuf.data() + offset, "random row", (offset + 1) % 4);
      }
    }
  }
}

// Rows made of runs of one alpha class (transparent, opaque, translucent)
// so that whole groups of four transparent pixels, which the tinted kernel
// skips, fall at every place in the row, the last group included; over an
// opaque destination, a translucent one, and one whose opaque and
// translucent stretches alternate (groups taking either form of the
// arithmetic).
TEST(BlitSimdTest, TintedRowsWithTransparentRunsMatch) {
  std::mt19937 rng(67);
  struct Case {
    const char* name;
    int destKind;  // 0 opaque, 1 translucent, 2 alternating stretches
  };
  const Case cases[] = {
      {"opaque destination", 0}, {"translucent destination", 1}, {"alternating destination", 2}};
  for (const auto& k : TintKernels()) {
    for (const Case& c : cases) {
      for (size_t width = 1; width <= 45; ++width) {
        std::vector<uint32_t> dest(width), src(width);
        for (size_t i = 0; i < width;) {
          const uint32_t cls = rng() % 3;
          for (size_t n = 1 + rng() % 12; n > 0 && i < width; --n, ++i) {
            const uint32_t a = cls == 0 ? 0 : cls == 1 ? 255 : 1 + rng() % 254;
            src[i] = a << 24 | (rng() & 0xFFFFFF);
          }
        }
        for (size_t i = 0; i < width; ++i) {
          const bool opaque = c.destKind == 0 || (c.destKind == 2 && (i / 5) % 2 == 0);
          dest[i] = (opaque ? 0xFFu : rng() & 0xFF) << 24 | (rng() & 0xFFFFFF);
        }
        ExpectSame(k, dest, src.data(), c.name);
      }
    }
  }
}

std::unique_ptr<Kovra::MemoryImage> MakeImage(int w, int h, const std::vector<uint32_t>& px) {
  auto img = std::make_unique<Kovra::MemoryImage>(nullptr);
  img->SetBits(px.data(), w, h, true);
  return img;
}

// A blit of srcRect at (x, y) pixel by pixel through the plain kernels:
// onto an opaque destination opaque pixels copied, transparent ones
// skipped, translucent ones blended; else the over operator. Pixels that
// fall outside the destination are left out.
std::vector<uint32_t> PlainBlit(std::vector<uint32_t> want, int dw, int dh,
                                const std::vector<uint32_t>& srcPx, int sw,
                                const Kovra::Rect& srcRect, int x, int y, bool mirror,
                                bool opaqueDest) {
  for (int j = 0; j < srcRect.height; ++j) {
    for (int i = 0; i < srcRect.width; ++i) {
      const int dx = x + (mirror ? srcRect.width - 1 - i : i), dy = y + j;
      if (dx < 0 || dy < 0 || dx >= dw || dy >= dh) continue;
      uint32_t* d = want.data() + dy * dw + dx;
      const uint32_t* s = srcPx.data() + (srcRect.y + j) * sw + srcRect.x + i;
      const uint32_t a = *s >> 24;
      if (!opaqueDest) {
        K::OverRowScalar(d, 1, s, 1);
      } else if (a == 255) {
        *d = *s;
      } else if (a != 0) {
        K::BlendRunScalar(d, 1, s, 1);
      }
    }
  }
  return want;
}

// Whole blits, plain and mirrored, give what the plain kernels give row by
// row: onto an opaque destination (the run-length path: opaque runs copied,
// transparent ones skipped, translucent ones blended) and onto a destination
// with translucent pixels (the per-pixel over operator).
TEST(BlitSimdTest, BlitsMatchThePlainKernels) {
  std::mt19937 rng(23);
  struct Case {
    const char* name;
    bool opaqueDest;
  };
  for (const Case c : {Case{"opaque destination", true}, Case{"translucent destination", false}}) {
    for (bool mirror : {false, true}) {
      constexpr int kW = 37, kH = 9, kSw = 23, kSh = 7;
      std::vector<uint32_t> destPx(kW * kH), srcPx(kSw * kSh);
      for (auto& p : destPx) p = (c.opaqueDest ? 0xFFu : (rng() & 0xFF)) << 24 | (rng() & 0xFFFFFF);
      // Runs of each alpha class, of random lengths.
      for (size_t i = 0; i < srcPx.size();) {
        const uint32_t cls = rng() % 3;
        for (size_t n = 1 + rng() % 9; n > 0 && i < srcPx.size(); --n, ++i) {
          const uint32_t a = cls == 0 ? 0 : cls == 1 ? 255 : 1 + rng() % 254;
          srcPx[i] = a << 24 | (rng() & 0xFFFFFF);
        }
      }
      auto dest = MakeImage(kW, kH, destPx);
      auto src = MakeImage(kSw, kSh, srcPx);
      const Kovra::Rect srcRect(2, 1, 19, 5);
      constexpr int kX = 5, kY = 2;
      if (mirror) {
        dest->BlitMirrored(src.get(), kX, kY, srcRect, Kovra::Color::White, 0);
      } else {
        dest->Blit(src.get(), kX, kY, srcRect, Kovra::Color::White, 0);
      }

      const std::vector<uint32_t> want =
          PlainBlit(destPx, kW, kH, srcPx, kSw, srcRect, kX, kY, mirror, c.opaqueDest);
      const uint32_t* got = dest->bits.get();
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << c.name << (mirror ? ", mirrored" : "") << ", pixel " << i;
      }
    }
  }
}

// Rows of long opaque spans (copied whole, across the run table's 255-pixel
// runs) broken by a translucent pixel, a transparent gap, a translucent
// start or a short opaque stretch, drawn onto an opaque destination clipped
// on each side, give what the plain kernels give pixel by pixel.
TEST(BlitSimdTest, OpaqueSpansMatchThePlainKernels) {
  std::mt19937 rng(59);
  constexpr int kSw = 300, kSh = 6, kW = 256, kH = 9;
  std::vector<uint32_t> srcPx(kSw * kSh);
  for (auto& p : srcPx) p = 0xFF000000u | (rng() & 0xFFFFFF);
  auto at = [&](int x, int y) -> uint32_t& { return srcPx[static_cast<size_t>(y * kSw + x)]; };
  at(150, 1) = 0x80FF2040u;                              // one translucent pixel
  for (int x = 100; x < 121; ++x) at(x, 2) = 0x00123456u;  // a transparent gap
  for (int x = 0; x < 5; ++x) at(x, 3) = 0x40ABCDEFu;      // a translucent start
  for (int x = 63; x < kSw; x += 64) at(x, 4) = 0x01000000u;  // spans of 63
  for (int x = 0; x < kSw; ++x)
    if (rng() % 7 == 0) at(x, 5) = (rng() % 2 == 0 ? 0u : (1 + rng() % 254) << 24) | 0x336699u;
  std::vector<uint32_t> destPx(kW * kH);
  for (auto& p : destPx) p = 0xFF000000u | (rng() & 0xFFFFFF);

  struct Case {
    const char* name;
    Kovra::Rect srcRect;
    int x, y;
  };
  const Case cases[] = {
      {"inside", Kovra::Rect(10, 0, 200, kSh), 20, 1},
      {"clipped left and top", Kovra::Rect(0, 0, kSw, kSh), -37, -2},
      {"clipped right and bottom", Kovra::Rect(3, 1, 290, 5), 100, 6},
      {"wider than the destination", Kovra::Rect(0, 0, kSw, kSh), -20, 0},
  };
  for (const Case& c : cases) {
    auto dest = MakeImage(kW, kH, destPx);
    dest->SetAlphaFlags(false, false);
    auto src = MakeImage(kSw, kSh, srcPx);
    dest->Blit(src.get(), c.x, c.y, c.srcRect, Kovra::Color::White, 0);
    const std::vector<uint32_t> want =
        PlainBlit(destPx, kW, kH, srcPx, kSw, c.srcRect, c.x, c.y, false, true);
    const uint32_t* got = dest->bits.get();
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << c.name << ", pixel " << i % kW << ", " << i / kW;
    }
  }
}

// A wholly opaque picture onto an opaque destination is copied row by row;
// the copy is taken only when a scan of the pixels shows them opaque: flags
// set by hand, and pixels changed since the last scan, still give the
// blend of the plain kernels.
TEST(BlitSimdTest, OpaquePicturesAreCopiedOnlyWhenScannedOpaque) {
  std::mt19937 rng(71);
  constexpr int kSw = 90, kSh = 7, kW = 80, kH = 9;
  std::vector<uint32_t> opaquePx(kSw * kSh);
  for (auto& p : opaquePx) p = 0xFF000000u | (rng() & 0xFFFFFF);
  std::vector<uint32_t> mixedPx = opaquePx;
  for (auto& p : mixedPx)
    if (rng() % 3 == 0) p = (rng() % 2 == 0 ? 0u : (1 + rng() % 254) << 24) | (p & 0xFFFFFF);
  std::vector<uint32_t> destPx(kW * kH);
  for (auto& p : destPx) p = 0xFF000000u | (rng() & 0xFFFFFF);

  enum class Source { kScannedOpaque, kFlagsSetByHand, kChangedAfterScan };
  struct Case {
    const char* name;
    Source source;
    Kovra::Rect srcRect;
    int x, y;
  };
  const Case cases[] = {
      {"opaque, inside", Source::kScannedOpaque, Kovra::Rect(3, 1, 70, 5), 4, 2},
      {"opaque, clipped left, right and bottom", Source::kScannedOpaque,
       Kovra::Rect(0, 0, kSw, kSh), -6, 5},
      {"opaque, narrow", Source::kScannedOpaque, Kovra::Rect(10, 0, 3, kSh), 77, 0},
      {"flags set by hand", Source::kFlagsSetByHand, Kovra::Rect(0, 0, kSw, kSh), -3, 1},
      {"changed after the scan", Source::kChangedAfterScan, Kovra::Rect(2, 0, 75, kSh), 1, 2},
  };
  for (const Case& c : cases) {
    auto dest = MakeImage(kW, kH, destPx);
    dest->SetAlphaFlags(false, false);
    const bool opaque = c.source == Source::kScannedOpaque;
    auto src = MakeImage(kSw, kSh, opaque ? opaquePx : mixedPx);
    if (c.source == Source::kFlagsSetByHand) src->SetAlphaFlags(false, false);
    if (c.source == Source::kChangedAfterScan) {
      src = MakeImage(kSw, kSh, opaquePx);
      src->CommitBits();
      std::copy(mixedPx.begin(), mixedPx.end(), src->GetBits());
      src->BitsChanged();
    }
    dest->Blit(src.get(), c.x, c.y, c.srcRect, Kovra::Color::White, 0);
    const std::vector<uint32_t> want = PlainBlit(destPx, kW, kH, opaque ? opaquePx : mixedPx, kSw,
                                                 c.srcRect, c.x, c.y, false, true);
    const uint32_t* got = dest->bits.get();
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << c.name << ", pixel " << i % kW << ", " << i / kW;
    }
  }
}

// Tinted blits through the public drawing call, plain and mirrored, at
// every width from 1 to 37 (so that every tail length of the vector rows
// is drawn) and at tint alphas around each rounding step, against the
// per-pixel reference model: onto translucent and onto opaque destinations
// (a tinted picture never takes the opaque destination's run-length path).
TEST(BlitSimdTest, TintedBlitsMatchTheReferenceModel) {
  std::mt19937 rng(47);
  std::vector<Kovra::Color> tints;
  for (int a : {0, 1, 127, 128, 254, 255}) tints.emplace_back(255, 255, 255, a);
  for (int i = 0; i < 4; ++i) tints.emplace_back(255, 255, 255, static_cast<int>(rng() % 256));
  tints.emplace_back(90, 90, 90, 255);
  tints.emplace_back(200, 60, 255, 128);
  tints.emplace_back(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                     static_cast<int>(rng() % 256), static_cast<int>(rng() % 256));
  auto alpha = [&rng] { return blit_test::RandomAlpha(rng); };
  constexpr int kH = 3;
  for (const Kovra::Color& tint : tints) {
    for (bool opaqueDest : {false, true}) {
      for (int width = 1; width <= 37; ++width) {
        for (bool mirror : {false, true}) {
          const int destW = width + 5, destH = kH + 2, srcW = width + 2;
          refmodel::RImage want(destW, destH), srcModel(srcW, kH);
          for (auto& p : want.px) p = (opaqueDest ? 0xFFu : alpha()) << 24 | (rng() & 0xFFFFFF);
          for (auto& p : srcModel.px) p = alpha() << 24 | (rng() & 0xFFFFFF);
          auto dest = MakeImage(destW, destH, want.px);
          auto src = MakeImage(srcW, kH, srcModel.px);
          constexpr int kX = 3, kY = 1;
          const Kovra::Rect srcRect(1, 0, width, kH);
          if (mirror) {
            dest->BlitMirrored(src.get(), kX, kY, srcRect, tint, 0);
          } else {
            dest->Blit(src.get(), kX, kY, srcRect, tint, 0);
          }
          refmodel::Blit(want, srcModel, kX, kY, refmodel::RRect{1, 0, width, kH},
                         refmodel::RColor{tint.red, tint.green, tint.blue, tint.alpha}, 0, mirror);
          const uint32_t* got = dest->bits.get();
          for (size_t i = 0; i < want.px.size(); ++i) {
            ASSERT_EQ(got[i], want.px[i])
                << "tint " << tint.red << "," << tint.green << "," << tint.blue << " a"
                << tint.alpha << (opaqueDest ? ", opaque" : ", translucent")
                << " destination, width " << width << (mirror ? ", mirrored" : "") << ", pixel "
                << i;
          }
        }
      }
    }
  }
}

}  // namespace
