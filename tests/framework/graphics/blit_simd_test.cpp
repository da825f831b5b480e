// The vector row kernels of the normal blit against their plain forms, bit
// for bit: every pair of destination alpha and source alpha, random pixels
// at odd widths and unaligned starts, both directions, with guard words
// around the destination row; and whole blits through MemoryImage against
// the plain kernels applied row by row.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/BlitKernels.h"
#include "framework/graphics/MemoryImage.h"

namespace {

namespace K = Kovra::BlitKernels;

using Kernel = void (*)(uint32_t*, ptrdiff_t, const uint32_t*, size_t);

struct KernelPair {
  const char* name;
  Kernel scalar;
  Kernel vector;
};

const KernelPair kKernels[] = {
    {"BlendRun", K::BlendRunScalar, K::BlendRunVector},
    {"OverRow", K::OverRowScalar, K::OverRowVector},
};

constexpr size_t kGuard = 8;
constexpr uint32_t kGuardWord = 0xDEADBEEFu;

// Runs one kernel over a copy of dest laid out between guard words (the row
// starting destOffset words past a 16-byte boundary), forwards or (mirrored)
// from the row's last pixel backwards; returns the row and checks that the
// guards are intact.
std::vector<uint32_t> Run(Kernel kernel, const std::vector<uint32_t>& dest, const uint32_t* src,
                          bool mirror, size_t destOffset) {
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
  for (const auto& k : kKernels) ExpectSame(k, dest, src.data(), "all alpha pairs");
}

// Random rows of every width from 0 to 41 with alphas drawn mostly from 0,
// 255 and the translucent range, with source and destination starting at
// each word offset within a vector.
TEST(BlitSimdTest, RandomRowsOfOddWidthsMatch) {
  std::mt19937 rng(11);
  auto alpha = [&rng]() -> uint32_t {
    switch (rng() % 4) {
      case 0:
        return 0;
      case 1:
        return 255;
      default:
        return rng() & 0xFF;
    }
  };
  for (const auto& k : kKernels) {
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

std::unique_ptr<Kovra::MemoryImage> MakeImage(int w, int h, const std::vector<uint32_t>& px) {
  auto img = std::make_unique<Kovra::MemoryImage>(nullptr);
  img->SetBits(px.data(), w, h, true);
  return img;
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

      std::vector<uint32_t> want = destPx;
      for (int j = 0; j < srcRect.height; ++j) {
        uint32_t* d = want.data() + (kY + j) * kW + kX + (mirror ? srcRect.width - 1 : 0);
        const uint32_t* s = srcPx.data() + (srcRect.y + j) * kSw + srcRect.x;
        const ptrdiff_t step = mirror ? -1 : 1;
        for (int i = 0; i < srcRect.width; ++i, d += step) {
          const uint32_t a = s[i] >> 24;
          if (!c.opaqueDest) {
            K::OverRowScalar(d, 1, s + i, 1);
          } else if (a == 255) {
            *d = s[i];
          } else if (a != 0) {
            K::BlendRunScalar(d, 1, s + i, 1);
          }
        }
      }
      const uint32_t* got = dest->bits.get();
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << c.name << (mirror ? ", mirrored" : "") << ", pixel " << i;
      }
    }
  }
}

}  // namespace
