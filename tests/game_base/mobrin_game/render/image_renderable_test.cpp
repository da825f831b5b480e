// The image renderable: its seven ways of drawing as pixels against an
// independent mapping of each destination pixel back into the image, the
// alpha every way hands to the drawing functions, the turn of a positive
// angle, the stored values, the quad from the layout and the centre.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace image_renderable_test {

namespace {

using namespace halvo::mobrin_game;
using PointF = ImageRenderable::PointF;
using Quad = ImageRenderable::Quad;

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kRed = 0xFFFF0000u;

std::shared_ptr<Kovra::MemoryImage> make_image(int width, int height, uint32_t fill) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  image->SetBits(words.data(), width, height, true);
  return image;
}

// An arrow pointing right: a 16 x 16 image, its left half blue and its
// right half red.
constexpr int kSide = 16;
std::shared_ptr<Kovra::MemoryImage> arrow() {
  std::vector<uint32_t> words(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      words[static_cast<size_t>(y * kSide + x)] = x < kSide / 2 ? kBlue : kRed;
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  image->SetBits(words.data(), kSide, kSide, true);
  return image;
}

// Draws through the renderable's own draw, as the layers do.
void draw(ImageRenderable& renderable, Kovra::Image& target) {
  Kovra::Graphics g(&target);
  renderable.draw_if_visible(g);
}

// What a pixel shows: '.' nothing, 'B' the blue half, 'R' the red half.
char classify(uint32_t pixel) {
  if ((pixel >> 24) == 0) return '.';
  const uint32_t red = (pixel >> 16) & 0xFF;
  const uint32_t blue = pixel & 0xFF;
  if (red > 200 && blue < 60) return 'R';
  if (blue > 200 && red < 60) return 'B';
  return '?';
}

// The part of the arrow at a point of the image's own coordinates.
char arrow_at(double sx, double sy) {
  if (!(sx >= 0 && sx < kSide && sy >= 0 && sy < kSide)) return '.';
  return sx < kSide / 2 ? 'B' : 'R';
}

// Maps a destination point back into the image.
using Inverse = std::function<void(double x, double y, double& sx, double& sy)>;

// A destination pixel's expected part, or 0 where it is not certain: its
// centre and the points 2 pixels around it must all land on the same part
// (edges are sampled, cut or blended differently by each drawing path; the
// rotated blit loses up to two pixels along its edges).
char expected_at(const Inverse& inverse, int px, int py) {
  char part = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      double sx = 0, sy = 0;
      inverse(px + 0.5 + 2.0 * dx, py + 0.5 + 2.0 * dy, sx, sy);
      const char here = arrow_at(sx, sy);
      if (part == 0) part = here;
      if (here != part) return 0;
    }
  }
  return part;
}

// Turning (x, y) by -angle: the inverse of the clockwise turn on screen
// (y down) that x' = x cos a - y sin a, y' = x sin a + y cos a describes.
void unturn(double x, double y, double angle, double& ox, double& oy) {
  ox = x * std::cos(angle) + y * std::sin(angle);
  oy = -x * std::sin(angle) + y * std::cos(angle);
}

struct DrawCase {
  const char* name;
  float alpha;
  float scale;
  float rotation;
  bool quad;  // drawn into kQuad
  // Null: nothing may be drawn.
  Inverse inverse;
};

// The renderable stands at (10, 12). The quad is mirrored: its top left
// corner is on the right, so the blue half must land on the right.
constexpr int kX = 10, kY = 12;
const Quad kQuad{PointF(58, 12), PointF(10, 12), PointF(10, 44), PointF(58, 44)};

const DrawCase kDrawCases[] = {
    {"1: alpha 0 draws nothing, quad or not", 0.0f, 1.0f, 0.0f, true, nullptr},
    {"2: a quad draws at scale 0", 1.0f, 0.0f, 0.0f, true,
     [](double x, double y, double& sx, double& sy) {
       sx = (58 - x) * kSide / 48;  // 48 pixels wide, mirrored
       sy = (y - 12) * kSide / 32;
     }},
    {"2: a quad ignores scale and rotation", 1.0f, 3.0f, 1.0f, true,
     [](double x, double y, double& sx, double& sy) {
       sx = (58 - x) * kSide / 48;
       sy = (y - 12) * kSide / 32;
     }},
    {"3: scale 0 without a quad draws nothing", 1.0f, 0.0f, 0.0f, false, nullptr},
    {"4: at the position", 1.0f, 1.0f, 0.0f, false,
     [](double x, double y, double& sx, double& sy) {
       sx = x - kX;
       sy = y - kY;
     }},
    {"5: turned +pi/2 about the centre", 1.0f, 1.0f, kPi / 2, false,
     [](double x, double y, double& sx, double& sy) {
       unturn(x - (kX + 8), y - (kY + 8), kPi / 2, sx, sy);
       sx += 8;
       sy += 8;
     }},
    {"5: turned 0.5 about the centre", 1.0f, 1.0f, 0.5f, false,
     [](double x, double y, double& sx, double& sy) {
       unturn(x - (kX + 8), y - (kY + 8), 0.5, sx, sy);
       sx += 8;
       sy += 8;
     }},
    {"6: scaled by 2.5 from the position", 1.0f, 2.5f, 0.0f, false,
     [](double x, double y, double& sx, double& sy) {
       sx = (x - kX) / 2.5;
       sy = (y - kY) / 2.5;
     }},
    {"7: scaled by 2 and turned +pi/2 about the scaled centre", 1.0f, 2.0f, kPi / 2, false,
     [](double x, double y, double& sx, double& sy) {
       unturn(x - (kX + 16), y - (kY + 16), kPi / 2, sx, sy);
       sx = sx / 2 + 8;
       sy = sy / 2 + 8;
     }},
    {"7: scaled by 1.5 and turned -0.7", 1.0f, 1.5f, -0.7f, false,
     [](double x, double y, double& sx, double& sy) {
       unturn(x - (kX + 12), y - (kY + 12), -0.7, sx, sy);
       sx = sx / 1.5 + 8;
       sy = sy / 1.5 + 8;
     }},
};

class ImageRenderableDraw : public testing::TestWithParam<DrawCase> {};

TEST_P(ImageRenderableDraw, PixelsLandWhereTheImageMapsThem) {
  const DrawCase& c = GetParam();
  ImageRenderable renderable(arrow(), 0);
  renderable.set_position({kX, kY});
  renderable.set_alpha(c.alpha);
  renderable.set_scale(c.scale);
  renderable.set_rotation(c.rotation);
  if (c.quad) renderable.set_quad(kQuad);
  constexpr int kTarget = 72;
  auto target = make_image(kTarget, kTarget, 0);
  draw(renderable, *target);

  int checked['R' + 1] = {};
  std::string wrong;
  int wrong_count = 0;
  for (int y = 0; y < kTarget; ++y) {
    for (int x = 0; x < kTarget; ++x) {
      const char seen = classify(target->GetBits()[y * kTarget + x]);
      const char expected = c.inverse ? expected_at(c.inverse, x, y) : '.';
      if (expected == 0) continue;
      ++checked[static_cast<int>(expected)];
      if (seen != expected && ++wrong_count <= 8) {
        wrong += "(" + std::to_string(x) + "," + std::to_string(y) + "): " + seen + " for " +
                 expected + "\n";
      }
    }
  }
  EXPECT_EQ(wrong_count, 0) << wrong;
  if (c.inverse) {
    // Enough of both halves was certain for the comparison to mean something.
    EXPECT_GE(checked[static_cast<int>('B')], 20);
    EXPECT_GE(checked[static_cast<int>('R')], 20);
  }
}

INSTANTIATE_TEST_SUITE_P(SevenCases, ImageRenderableDraw, testing::ValuesIn(kDrawCases),
                         [](const testing::TestParamInfo<DrawCase>& info) {
                           std::string name = "case";
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name + "_" + std::to_string(info.index);
                         });

// A destination that keeps the alpha each drawing primitive was handed: the
// colour's alpha of a blit, the vertex colours' alpha of textured triangles.
class AlphaRecorder : public Kovra::Image {
 public:
  AlphaRecorder() {
    width = 80;
    height = 80;
  }
  void Blit(Kovra::Image*, int, int, const Kovra::Rect&, const Kovra::Color& color, int) override {
    record("blit", color.alpha);
  }
  void BlitRotated(Kovra::Image*, float, float, const Kovra::Rect&, const Kovra::Rect&,
                   const Kovra::Color& color, int, double, float, float) override {
    record("rotated", color.alpha);
  }
  void BlitStretched(Kovra::Image*, const Kovra::Rect&, const Kovra::Rect&, const Kovra::Rect&,
                     const Kovra::Color& color, int, bool) override {
    record("stretched", color.alpha);
  }
  void DrawTexturedTriangles(Kovra::Image*, const Kovra::TexturedVertex* triangles, int count,
                             const Kovra::Rect&, const Kovra::Color&, int, float, float,
                             bool) override {
    for (int i = 0; i < 3 * count; ++i) {
      if ((triangles[i].color >> 24) != (triangles[0].color >> 24)) calls += "mixed ";
    }
    record("triangles", static_cast<int>(triangles[0].color >> 24));
  }
  void record(const char* what, int alpha) {
    calls += std::string(what) + ":" + std::to_string(alpha);
  }
  std::string calls;
};

float float_of_bits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// alpha x 255 + 0.5 with the fraction dropped, in single precision as the
// drawing functions work it from a float alpha: the quad cases must give
// the same step as the others, also where double precision would round the
// other way (the last two rows).
TEST(ImageRenderableAlpha, EveryCaseHandsOnAlphaTimes255PlusHalfTruncated) {
  struct Row {
    float alpha;
    int channel;
  };
  const Row rows[] = {
      {1.0f, 255},
      {0.5f, 128},                        // 127.5 + 0.5
      {0.2f, 51},                         // 51.0 + 0.5
      {0.498f, 127},                      // 126.99 + 0.5
      {float_of_bits(0x3F010101u), 129},  // 0.50392157: 128.49999 in double
      {float_of_bits(0x3B008080u), 1},    // 0.0019607842: 0.49999 in double
  };
  struct Way {
    const char* primitive;
    float scale;
    float rotation;
    bool quad;
  };
  const Way ways[] = {{"triangles", 0.0f, 0.0f, true},
                      {"blit", 1.0f, 0.0f, false},
                      {"rotated", 1.0f, 0.3f, false},
                      {"stretched", 2.0f, 0.0f, false},
                      {"triangles", 2.0f, 0.3f, false}};
  for (const Row& row : rows) {
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message()
                   << "alpha " << row.alpha << ", " << way.primitive << " scale " << way.scale);
      ImageRenderable renderable(arrow(), 0);
      renderable.set_alpha(row.alpha);
      renderable.set_scale(way.scale);
      renderable.set_rotation(way.rotation);
      if (way.quad) renderable.set_quad(kQuad);
      AlphaRecorder recorder;
      draw(renderable, recorder);
      EXPECT_EQ(recorder.calls, std::string(way.primitive) + ":" + std::to_string(row.channel));
    }
  }
}

TEST(ImageRenderableAlpha, HalfAlphaBlitLeavesAlpha128OverTransparentPixels) {
  // Over a transparent pixel an opaque source drawn with colour alpha e
  // leaves alpha e itself.
  ImageRenderable renderable(make_image(4, 4, 0xFF808080u), 0);
  renderable.set_alpha(0.5f);
  auto target = make_image(8, 8, 0);
  draw(renderable, *target);
  EXPECT_EQ(target->GetBits()[0] >> 24, 128u);
  EXPECT_EQ(target->GetBits()[3 * 8 + 3] >> 24, 128u);
  EXPECT_EQ(target->GetBits()[4 * 8 + 4], 0u);
}

TEST(ImageRenderableValues, AlphaAndScaleAreHeldAndTheRestStored) {
  ImageRenderable renderable;
  renderable.set_alpha(1.5f);
  EXPECT_EQ(renderable.alpha(), 1.0f);
  renderable.set_alpha(-0.5f);
  EXPECT_EQ(renderable.alpha(), 0.0f);
  renderable.set_alpha(std::nanf(""));
  EXPECT_EQ(renderable.alpha(), 0.0f);
  renderable.set_alpha(0.25f);
  EXPECT_EQ(renderable.alpha(), 0.25f);
  renderable.set_scale(-2.0f);
  EXPECT_EQ(renderable.scale(), 0.0f);
  renderable.set_scale(0.75f);
  EXPECT_EQ(renderable.scale(), 0.75f);
  renderable.set_rotation(-7.5f);
  EXPECT_EQ(renderable.rotation(), -7.5f);
  renderable.set_x(3);
  renderable.set_y(-4);
  EXPECT_EQ(renderable.position(), halvo::math::Point2<int>(3, -4));
  renderable.set_draw_mode(1);
  EXPECT_EQ(renderable.draw_mode(), 1);

  ImageRenderable levelled(nullptr, 7);
  EXPECT_EQ(levelled.deep_level(), 7);
}

TEST(ImageRenderableQuad, FromTheLayoutOnlyWithAnImageAndNoQuad) {
  ImageRenderable renderable(make_image(8, 6, kRed), 0);
  renderable.set_position({10, 20});
  renderable.set_scale(2.0f);
  renderable.set_rotation(1.0f);  // not part of the layout's quad
  Quad q{};
  q[0] = PointF(-1, -1);
  EXPECT_FALSE(renderable.get_quad(q));
  EXPECT_EQ(q[0], PointF(-1, -1));
  renderable.compute_quad();
  ASSERT_TRUE(renderable.quad(q));
  EXPECT_EQ(q, (Quad{PointF(10, 20), PointF(26, 20), PointF(26, 32), PointF(10, 32)}));
  // A quad already set stays.
  renderable.set_position({0, 0});
  renderable.quad_from_layout();
  ASSERT_TRUE(renderable.get_quad(q));
  EXPECT_EQ(q[0], PointF(10, 20));
  renderable.clear_quad();
  EXPECT_FALSE(renderable.get_quad(q));

  ImageRenderable empty;
  empty.quad_from_layout();
  EXPECT_FALSE(empty.get_quad(q));
}

TEST(ImageRenderableCenter, CrossingOfTheDiagonalsElseTheUnscaledImageCentre) {
  ImageRenderable renderable(make_image(8, 6, kRed), 0);
  renderable.set_position({10, 20});
  renderable.set_scale(3.0f);
  renderable.set_rotation(1.0f);
  EXPECT_EQ(renderable.center(), PointF(14, 23));  // scale and rotation ignored

  renderable.set_quad({PointF(0, 0), PointF(8, 0), PointF(12, 12), PointF(0, 4)});
  const PointF kite = renderable.center();
  EXPECT_NEAR(kite.x, 8.0f / 3, 1e-5f);
  EXPECT_NEAR(kite.y, 8.0f / 3, 1e-5f);

  // Diagonals that do not cross (a dart; parallel ones) fall back.
  renderable.set_quad({PointF(0, 0), PointF(10, 0), PointF(2, 2), PointF(0, 10)});
  EXPECT_EQ(renderable.center(), PointF(14, 23));
  renderable.set_quad({PointF(0, 0), PointF(10, 10), PointF(10, 0), PointF(0, 10)});
  EXPECT_EQ(renderable.center(), PointF(14, 23));

  ImageRenderable without_image;
  without_image.set_position({-3, 5});
  EXPECT_EQ(without_image.center(), PointF(-3, 5));
}

}  // namespace

}  // namespace image_renderable_test
