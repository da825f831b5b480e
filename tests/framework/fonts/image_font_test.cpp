// Image fonts over a glyph atlas the tests draw themselves: solid bars of a
// distinct colour per character, so that every glyph rectangle, position and
// colour can be checked pixel by pixel.
//
// The golden picture tests/data/fonts/image_font_three_layers.png is made by
// this test: run it with IMAGE_FONT_GOLDEN_OUT=<file.png> and the
// GoldenPicture case writes what it draws to that file instead of comparing;
// look at it, then copy it over the checked-in one.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/fonts/DescParser.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "framework/imagelib/ImageLib.h"
#include "support/TempDir.h"

namespace Kovra {
namespace {

// ---- The generated atlas ---------------------------------------------------

struct GlyphShape {
  wchar_t c;
  Rect rect;      // in the atlas
  uint32_t argb;  // the bar's colour
  int width;      // the advance
};

// The bars take 10 + 8 + 6 + 7 + 5 + 3 = 39 columns, so the last column stays transparent. The dot
// is the one shape whose advance (4) differs from its bar's width (3), which tells the two values
// apart in the checks.
constexpr int kAtlasWidth = 40;
constexpr int kAtlasHeight = 12;
constexpr int kAscent = 12;

// Bars side by side with no gap, so that a stretch reading past a glyph's
// rectangle shows as a neighbour's colour.
const GlyphShape kShapes[] = {
    {L'A', Rect(0, 0, 10, 12), 0xFFE03030, 10}, {L'V', Rect(10, 0, 8, 12), 0xFF30C030, 8},
    {L'B', Rect(18, 2, 6, 10), 0xFF3050E0, 6},  {L'x', Rect(24, 4, 7, 8), 0xFFE0C020, 7},
    {L'W', Rect(31, 0, 5, 12), 0xFFFFFFFF, 5},  {L'.', Rect(36, 9, 3, 3), 0xFF8040A0, 4},
};

// ADD_FAILURE records the failure but does not end the function, and a reference must still be
// returned, so an unknown character fails the test and carries on with the first shape.
const GlyphShape& Shape(wchar_t c) {
  for (const GlyphShape& shape : kShapes)
    if (shape.c == c) return shape;
  ADD_FAILURE() << "no shape for " << int(c);
  return kShapes[0];
}

// Pixels outside the bars stay 0, fully transparent. The shorter bars begin at rows 2, 4 and 9 and
// all end at the bottom row, so there is empty space above them but none beside them.
std::vector<uint32_t> AtlasPixels() {
  std::vector<uint32_t> px(size_t{kAtlasWidth} * kAtlasHeight, 0);
  for (const GlyphShape& s : kShapes)
    for (int y = s.rect.y; y < s.rect.y + s.rect.height; ++y)
      for (int x = s.rect.x; x < s.rect.x + s.rect.width; ++x)
        px[size_t(y) * kAtlasWidth + size_t(x)] = s.argb;
  return px;
}

std::unique_ptr<MemoryImage> MakeAtlas() {
  auto atlas = std::make_unique<MemoryImage>();
  const auto px = AtlasPixels();
  atlas->SetBits(px.data(), kAtlasWidth, kAtlasHeight);
  return atlas;
}

// Every shape's record: rectangle and advance. Layer metrics as a descriptor
// would set them for this atlas.
void FillGlyphs(FontLayer& layer) {
  for (const GlyphShape& s : kShapes) {
    CharData* glyph = layer.GetOrAddChar(s.c);
    glyph->imageRect = s.rect;
    glyph->width = s.width;
  }
  // The ascent is the distance from the baseline up to where a glyph's rectangle begins, whatever
  // row that rectangle has in the atlas. B's bar starts at atlas row 2, but with the baseline at
  // 40 it is drawn from 40 - 12 = 28 and, being 10 high, stops 2 pixels above the baseline.
  layer.ascent = kAscent;
  layer.defaultHeight = kAtlasHeight;
}

// A font made as the system font makes one (the empty-named layer over an
// image), plus layers appended by hand.
struct TestFont {
  // With fill false the main layer keeps its image but gets no glyph records, for tests that need
  // exact control over which characters and pages exist.
  explicit TestFont(bool fill = true) {
    font = std::make_unique<ImageFont>(atlas.get());
    if (fill) FillGlyphs(Main());
  }
  FontLayer& Main() { return font->fontData->layers.front(); }
  // The layer map keeps the new layer's address, and tests hold references to earlier layers while
  // they add more, so the container must leave its elements in place when it grows. The new layer
  // starts from the atlas glyphs, not as a copy of the main layer: kerning, spacing and point size
  // have to be set again.
  FontLayer& AddLayer(const std::wstring& name, bool fill = true) {
    FontLayer& layer = font->fontData->layers.emplace_back(font->fontData);
    font->fontData->layerMap[name] = &layer;
    layer.image = atlas.get();
    if (fill) FillGlyphs(layer);
    return layer;
  }
  ImageFont* operator->() { return font.get(); }

  // Declared before the font so that it is destroyed after it: the layers hold a bare pointer to
  // this image.
  std::unique_ptr<MemoryImage> atlas = MakeAtlas();
  std::unique_ptr<ImageFont> font;
};

// A font of three layers: a main layer, a half-transparent black shadow
// below the whole text (base order -1), and a darker outline up and left
// that only the OUTLINE tag brings in. All made for 12 points; kerning A-V -2, spacing 1.
void MakeThreeLayers(TestFont& font) {
  FontLayer& main = font.Main();
  main.pointSize = 12;
  main.spacing = 1;
  main.GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;

  FontLayer& shadow = font.AddLayer(L"SHADOW");
  shadow.pointSize = 12;
  shadow.spacing = 1;
  // Each layer needs the pair for itself. The advance is the largest over the active layers, so a
  // shadow without the kerning would make V after A 8 + 1 = 9 wide instead of 8 - 2 + 1 = 7.
  shadow.GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;
  shadow.baseOrder = -1;
  shadow.offsetX = 2;
  shadow.offsetY = 2;
  shadow.colorMult = Color(0, 0, 0, 127);

  FontLayer& outline = font.AddLayer(L"OUTLINE");
  outline.pointSize = 12;
  outline.spacing = 1;
  outline.GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;
  // In capitals because the font stores its own tags upper-cased, and this list is filled
  // directly, without passing through AddTag.
  outline.requiredTags = {L"OUTLINE"};
  outline.baseOrder = -1;
  outline.offsetX = -1;
  outline.offsetY = -1;
  outline.colorMult = Color(127, 127, 127, 255);
  font->fontData->defaultPointSize = 12;
  font->SetPointSize(12);
}

// ---- Drawing into a memory image -----------------------------------------

constexpr uint32_t kBackground = 0xFF202020;

class Canvas {
 public:
  // The default background is an opaque dark grey that is neither black nor one of the bars'
  // colours, so an untouched pixel can be told from a glyph and from a shadow. Tests that compare
  // blended colours pass their own background.
  Canvas(int w, int h, uint32_t background = kBackground)
      : image_(std::make_unique<MemoryImage>()) {
    const std::vector<uint32_t> px(size_t(w) * size_t(h), background);
    image_->SetBits(px.data(), w, h);
    g_ = std::make_unique<Graphics>(image_.get());
  }
  Graphics* g() { return g_.get(); }
  MemoryImage& image() { return *image_; }
  // There is no range check: x and y must lie inside the image.
  uint32_t At(int x, int y) { return image_->GetBits()[size_t(y) * size_t(Width()) + size_t(x)]; }
  // Returns a copy, so a picture taken before drawing can be compared with the one after it.
  std::vector<uint32_t> Pixels() {
    const uint32_t* bits = image_->GetBits();
    return std::vector<uint32_t>(bits, bits + size_t(Width()) * size_t(image_->GetHeight()));
  }
  int Width() const { return image_->GetWidth(); }

 private:
  // The drawing context works on this image through a bare pointer, so the image is declared first
  // and goes last.
  std::unique_ptr<MemoryImage> image_;
  std::unique_ptr<Graphics> g_;
};

struct Drawn {
  // No text measures below 0, so a -1 left here shows that the draw call did not write the width.
  int width = -1;
  std::vector<Rect> rects;
};

// The y passed here is the baseline, not the top of the text: with an ascent of 12, y = 20 puts
// the glyph tops at row 8. The list holds one rectangle for each queued glyph of each layer, not
// one for each character.
Drawn Draw(ImageFont& font, Canvas& canvas, int x, int y, const std::wstring& text,
           const Color& color = Color::White) {
  Drawn out;
  font.DrawStringEx(canvas.g(), x, y, text, color, Rect(), &out.rects, &out.width);
  return out;
}

// Prepare must come first. Changing a tag, the size or the scale just marks the active layers as
// stale, and without it this would list the layers of the earlier settings.
std::vector<const FontLayer*> ActiveBases(ImageFont& font) {
  font.Prepare();
  std::vector<const FontLayer*> bases;
  for (const ActiveFontLayer& active : font.activeLayers) bases.push_back(active.baseLayer);
  return bases;
}

// Reads through the pixels, bringing them back from the palette form.
uint32_t PixelOf(MemoryImage& image, int x, int y) {
  return image.GetBits()[size_t(y) * size_t(image.GetWidth()) + size_t(x)];
}

// Each channel within 2: the smooth stretch loses a little in its
// fixed-point sums (an opaque 255 becomes 254), but a neighbouring bar's
// colour is far off.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 2) return false;
  return true;
}

std::string RectText(const Rect& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
         "," + std::to_string(r.height) + ")";
}

// ---- Layer choice ----------------------------------------------------------

TEST(ImageFontLayers, PointRangeChoosesLayers) {
  struct Case {
    int min, max, pointSize;
    bool selected;
  };
  // Both ends of the range are inclusive, and -1 leaves an end open: 10..-1 takes 5000, and -1..-1
  // takes even a point size of -1. When the only layer is left out, the font has no active layers
  // and characters measure 0.
  const Case cases[] = {
      {10, 20, 9, false},  {10, 20, 10, true}, {10, 20, 20, true},   {10, 20, 21, false},
      {10, -1, 9, false},  {10, -1, 10, true}, {10, -1, 5000, true}, {-1, -1, 0, true},
      {-1, -1, -1, true},  {-1, -1, 99, true}, {5, 5, 5, true},      {5, 5, 6, false},
      {20, 10, 15, false},  // an inverted range selects nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("range " + std::to_string(c.min) + ".." + std::to_string(c.max) + " at " +
                 std::to_string(c.pointSize));
    TestFont font;
    font.Main().minPointSize = c.min;
    font.Main().maxPointSize = c.max;
    font->SetPointSize(c.pointSize);
    EXPECT_EQ(ActiveBases(*font.font).size(), c.selected ? 1u : 0u);
    EXPECT_EQ(font->CharWidth(L'A'), c.selected ? 10 : 0);
  }
}

TEST(ImageFontLayers, TagsChooseLayersWithoutRegardToCase) {
  TestFont font;
  FontLayer& always = font.Main();
  FontLayer& bold = font.AddLayer(L"BOLD");
  bold.requiredTags = {L"BOLD"};
  FontLayer& plain = font.AddLayer(L"PLAIN");
  plain.excludedTags = {L"BOLD"};
  // All the required tags must be present: BOLD alone does not bring this layer in, BOLD together
  // with WIDE does. One excluded tag is enough to drop a layer.
  FontLayer& both = font.AddLayer(L"BOTH");
  both.requiredTags = {L"BOLD", L"WIDE"};

  enum Op { Add, Remove, Has };
  struct Step {
    Op op;
    const char* tag;
    bool result;
    std::vector<const FontLayer*> layers;
  };
  // The steps build on one another. The tags go from none to BOLD, then BOLD and WIDE, then WIDE,
  // and end as WIDE and BOLD, because the tag removed and added again goes to the end. AddTag and
  // RemoveTag return whether they changed anything, so adding BOLD twice gives true and then
  // false.
  const std::vector<Step> steps = {
      {Has, "bold", false, {&always, &plain}},      {Add, "bold", true, {&always, &bold}},
      {Has, "Bold", true, {&always, &bold}},        {Add, "BOLD", false, {&always, &bold}},
      {Add, "wide", true, {&always, &bold, &both}}, {Remove, "Bold", true, {&always, &plain}},
      {Remove, "bold", false, {&always, &plain}},   {Has, "WIDE", true, {&always, &plain}},
      {Add, "bOlD", true, {&always, &bold, &both}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + s.tag);
    bool result = false;
    switch (s.op) {
      case Add:
        result = font->AddTag(s.tag);
        break;
      case Remove:
        result = font->RemoveTag(s.tag);
        break;
      case Has:
        result = font->HasTag(s.tag);
        break;
    }
    EXPECT_EQ(result, s.result);
    // The comparison covers order too: active layers follow the order in which the layers were
    // added, not the order of the tags.
    EXPECT_EQ(ActiveBases(*font.font), s.layers);
  }
  // Stored upper-cased, in the order added, without duplicates.
  EXPECT_EQ(font->tags, (std::vector<std::wstring>{L"WIDE", L"BOLD"}));
}

TEST(ImageFontLayers, ATagAlreadyPresentLeavesTheLayersAsBuilt) {
  TestFont font;
  ASSERT_TRUE(font->AddTag("Shadow"));
  font->Prepare();
  ASSERT_TRUE(font->activeLayersValid);
  // The flag shows that the layers were not marked stale, and the unchanged address backs this up:
  // AddTag with a tag already held must return without causing a rebuild, whatever the case of its
  // letters.
  const ActiveFontLayer* before = &font->activeLayers.front();
  for (const char* tag : {"shadow", "SHADOW", "sHaDoW"}) {
    EXPECT_FALSE(font->AddTag(tag)) << tag;
    EXPECT_TRUE(font->activeLayersValid) << tag;
  }
  EXPECT_EQ(&font->activeLayers.front(), before);
  // A tag that is not there changes nothing either.
  EXPECT_FALSE(font->RemoveTag("bold"));
  EXPECT_TRUE(font->activeLayersValid);
}

TEST(ImageFontLayers, SettingsTakeEffectAtTheNextMeasureOrDraw) {
  TestFont font;
  font.Main().pointSize = 12;
  font->SetPointSize(12);
  EXPECT_EQ(font->CharWidth(L'A'), 10);
  const MemoryImage* unscaled = font->activeLayers.front().image;
  // At the layer's own size no image is made: the active layer points at the atlas itself.
  EXPECT_EQ(unscaled, font.atlas.get());

  struct Change {
    const char* what;
    // Lambdas without captures convert to plain function pointers, which keeps the table simple.
    void (*apply)(ImageFont&);
    int width;
  };
  // Each change is applied on top of the one before it. With a layer made for 12 points, A goes
  // from 10 to 10 x 18 / 12 = 15, then doubles to 30, drops to 20 when the size returns to 12 with
  // the scale still 2, and ends at 10.
  const Change changes[] = {
      {"point size 18", [](ImageFont& f) { f.SetPointSize(18); }, 15},
      {"scale 2", [](ImageFont& f) { f.SetScale(2.0); }, 30},
      {"point size 12", [](ImageFont& f) { f.SetPointSize(12); }, 20},
      {"scale 1", [](ImageFont& f) { f.SetScale(1.0); }, 10},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // These pointers are good for comparison until the next measurement, which rebuilds the list
    // and may free what they point at. That is why the checks on the old layer come before the
    // CharWidth call.
    const ActiveFontLayer* builtBefore = &font->activeLayers.front();
    const MemoryImage* imageBefore = builtBefore->image;
    c.apply(*font.font);
    EXPECT_FALSE(font->activeLayersValid);
    // Nothing is rebuilt yet.
    EXPECT_EQ(&font->activeLayers.front(), builtBefore);
    EXPECT_EQ(font->activeLayers.front().image, imageBefore);
    EXPECT_EQ(font->CharWidth(L'A'), c.width);
    EXPECT_TRUE(font->activeLayersValid);
  }
  EXPECT_EQ(font->GetPointSize(), 12);
  font->fontData->defaultPointSize = 14;
  EXPECT_EQ(font->GetDefaultPointSize(), 14);
}

// ---- Scaling ---------------------------------------------------------------

TEST(ImageFontScaling, FactorComesFromPointSizesAndScale) {
  struct Case {
    int layerPoints, fontPoints;
    double scale;
    int rectWidth, advance;
    int scaledRect, scaledAdvance;
    bool rescaled;
  };
  // The factor is font points / layer points x scale, or the scale alone when the layer has no
  // point size. Results are truncated, not rounded: an advance of 9 at half scale becomes 4.
  // Whether an image is rescaled depends on the size and the scale each differing, not on the
  // final factor, so 24 / 12 x 0.5 = 1 still makes a new image.
  const Case cases[] = {
      {12, 18, 1.0, 10, 10, 15, 15, true},   // 1.5
      {12, 10, 1.0, 12, 12, 10, 10, true},   // 10/12
      {12, 12, 1.0, 10, 10, 10, 10, false},  // the layer's own size
      {12, 12, 0.5, 10, 9, 5, 4, true},      // scale alone
      {12, 24, 0.5, 10, 9, 10, 9, true},     // rescaled though the factor is 1
      {0, 30, 1.0, 10, 10, 10, 10, false},   // no point size: not scaled by it
      {0, 30, 2.0, 10, 9, 20, 18, true},     // no point size: scale only
      {12, 7, 1.0, 10, 10, 5, 5, true},      // 70/12 = 5.83 truncates to 5
      {-12, 12, 1.0, 10, 10, 0, 0, true},    // a negative factor takes no room
      // The value is multiplied first and then divided: 100 x 57 / 100 is
      // 57, where 100 x (57 / 100) would be 56.99999... and truncate to 56.
      {100, 57, 1.0, 100, 100, 57, 57, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layerPoints) + "pt layer at " + std::to_string(c.fontPoints) +
                 "pt x " + std::to_string(c.scale));
    // The layer is left empty and gets just A, so the width of the rescaled image must equal the
    // width of that one glyph.
    TestFont font(false);
    FontLayer& layer = font.Main();
    layer.pointSize = c.layerPoints;
    CharData* a = layer.GetOrAddChar(L'A');
    a->imageRect = Rect(0, 0, c.rectWidth, 12);
    a->width = c.advance;
    font->SetPointSize(c.fontPoints);
    font->SetScale(c.scale);

    EXPECT_EQ(font->CharWidth(L'A'), std::max(0, c.scaledAdvance));
    // Every character is scaled and truncated by itself before adding: three advances of 9 at half
    // scale give 3 x 4 = 12, not 27 / 2 = 13. Measuring the string as a whole would drift away
    // from where the glyphs are drawn.
    EXPECT_EQ(font->StringWidth(L"AAA"), 3 * std::max(0, c.scaledAdvance));
    Canvas canvas(200, 40);
    EXPECT_EQ(Draw(*font.font, canvas, 0, 20, L"AAA").width, 3 * std::max(0, c.scaledAdvance));

    ASSERT_EQ(font->activeLayers.size(), 1u);
    const ActiveFontLayer& active = font->activeLayers.front();
    EXPECT_EQ(active.ownsImage, c.rescaled);
    // Rectangles are kept in pages of 256 characters, so page 0 is indexed directly by the
    // character code.
    EXPECT_EQ((*active.glyphRects[0])[L'A'].width, c.scaledRect);
    if (c.rescaled) {
      // One row holding the only glyph of the layer.
      ASSERT_NE(active.image, nullptr);
      EXPECT_EQ(active.image->GetWidth(), c.scaledRect);
      // The factor of -1 from a layer of -12 points would give a height of -12; the image is held
      // to 0 instead.
      EXPECT_EQ(active.image->GetHeight(), std::max(0, active.Scale(12)));
    } else {
      EXPECT_EQ(active.image, font.atlas.get());
    }
  }
}

TEST(ImageFontScaling, RescaledGlyphsAreStretchedSolidIntoOneRow) {
  TestFont font;
  font.Main().pointSize = 12;
  font->SetPointSize(18);
  font->Prepare();
  ASSERT_EQ(font->activeLayers.size(), 1u);
  // Going from 12 to 18 points gives a factor of 1.5, so the layer must own a new image in which
  // the glyphs are packed side by side instead of pointing into the atlas.
  ActiveFontLayer& active = font->activeLayers.front();
  ASSERT_TRUE(active.ownsImage);
  MemoryImage& image = *active.image;
  // At most 256 colours: kept in palette form.
  EXPECT_NE(image.colorTable, nullptr);

  // Characters in code order within the page: . A B V W x
  int runningX = 0;
  int maxHeight = 0;
  for (wchar_t c : std::wstring(L".ABVWx")) {
    const GlyphShape& s = Shape(c);
    // Integer division truncates as the font does: the dot's 3 x 1.5 = 4.5 becomes 4, and W's 7.5
    // becomes 7. The glyphs therefore start at 0, 4, 19, 28, 40 and 47, and the whole row is 57
    // wide and 18 high.
    const Rect expected(runningX, 0, s.rect.width * 3 / 2, s.rect.height * 3 / 2);
    const Rect got = (*active.glyphRects[0])[c];
    EXPECT_EQ(RectText(got), RectText(expected)) << char(c);
    runningX += expected.width;
    maxHeight = std::max(maxHeight, expected.height);
    // Every pixel of the stretched glyph is the bar's colour: nothing of a
    // neighbour bleeds in.
    int wrong = 0;
    for (int y = got.y; y < got.y + got.height; ++y)
      for (int x = got.x; x < got.x + got.width; ++x)
        if (!Near(PixelOf(image, x, y), s.argb)) ++wrong;
    EXPECT_EQ(wrong, 0) << char(c);
  }
  EXPECT_EQ(image.GetWidth(), runningX);
  EXPECT_EQ(image.GetHeight(), maxHeight);
  // Characters without a glyph take no room.
  const Rect none = (*active.glyphRects[0])[L'Q'];
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);

  // Exactly what the drawing context's stretch makes of each glyph.
  MemoryImage reference;
  reference.Create(runningX, maxHeight);
  Graphics g(&reference);
  // This draws in table order rather than code order. It makes no difference, since the target
  // rectangles do not overlap.
  for (const GlyphShape& s : kShapes)
    g.DrawImage(font.atlas.get(), (*active.glyphRects[0])[s.c], s.rect);
  // An ASSERT ends the test at the first differing pixel; an EXPECT could report every one of the
  // 57 x 18 pixels.
  for (int y = 0; y < maxHeight; ++y)
    for (int x = 0; x < runningX; ++x)
      ASSERT_EQ(PixelOf(image, x, y), PixelOf(reference, x, y)) << x << "," << y;
}

TEST(ImageFontScaling, MeasuredWidthEqualsDrawnWidth) {
  struct Case {
    int points;
    double scale;
  };
  // Sizes such as 7, 57 or 12 at 0.37 give factors with fractions, so nearly every advance is
  // truncated. If measuring and drawing truncated at different points, their sums would part here.
  const Case cases[] = {{12, 1.0}, {18, 1.0},  {10, 1.0}, {7, 1.0},   {57, 1.0},
                        {12, 1.5}, {12, 0.37}, {13, 1.1}, {25, 0.75}, {9, 3.0}};
  const std::wstring texts[] = {L"AV", L"VAVA", L"AVBx.W", L"xAVx", L"W.W.AAV", L""};
  for (const Case& c : cases) {
    TestFont font;
    MakeThreeLayers(font);
    // Brings the third layer in, so the advance is a maximum over three layers in both the
    // measuring and the drawing path.
    font->AddTag("outline");
    font->SetPointSize(c.points);
    font->SetScale(c.scale);
    for (const std::wstring& text : texts) {
      SCOPED_TRACE(std::to_string(c.points) + "pt x " + std::to_string(c.scale) + " '" +
                   std::string(text.begin(), text.end()) + "'");
      Canvas canvas(400, 80);
      const int measured = font->StringWidth(text);
      int summed = 0;
      // The first character is passed 0 as its predecessor, which means no kerning and no spacing.
      // Summed this way, the single advances must give the same total as StringWidth, and the
      // empty text gives 0.
      for (size_t i = 0; i < text.size(); ++i)
        summed += font->CharWidthKerned(text[i], i == 0 ? 0 : text[i - 1]);
      EXPECT_EQ(measured, summed);
      // Starting at x = 3 would expose a width that counted the start position as well.
      EXPECT_EQ(Draw(*font.font, canvas, 3, 50, text).width, measured);
    }
  }
}

// ---- Measuring -------------------------------------------------------------

TEST(ImageFontMeasuring, KerningAddsToTheAdvanceWithTheLayerSpacing) {
  struct Case {
    int points;
    std::wstring text;
    std::vector<int> glyphXs;  // main layer, relative to the start
    int width;
  };
  // A 10 wide, V 8, B 6; A followed by V kerns -2; spacing 1 between
  // characters. At 18 points (x 1.5): A 15, V 12, B 9, -2 + 1 -> -1.
  const Case cases[] = {
      {12, L"A", {0}, 10},          {12, L"AV", {0, 9}, 17},       {12, L"VA", {0, 9}, 19},
      {12, L"AVB", {0, 9, 18}, 24}, {12, L"AAV", {0, 11, 20}, 28}, {18, L"AV", {0, 14}, 26},
      {18, L"VA", {0, 13}, 28},     {18, L"AVB", {0, 14, 27}, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + "pt " + std::string(c.text.begin(), c.text.end()));
    TestFont font;
    font.Main().pointSize = 12;
    font.Main().spacing = 1;
    font.Main().GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;
    font->SetPointSize(c.points);
    Canvas canvas(200, 40);
    const Drawn drawn = Draw(*font.font, canvas, 5, 30, c.text);
    // With a single layer there is one rectangle for each character. The size is asserted because
    // the loop below indexes the list.
    ASSERT_EQ(drawn.rects.size(), c.glyphXs.size());
    for (size_t i = 0; i < c.glyphXs.size(); ++i) EXPECT_EQ(drawn.rects[i].x - 5, c.glyphXs[i]);
    EXPECT_EQ(drawn.width, c.width);
    EXPECT_EQ(font->StringWidth(c.text), c.width);
  }

  TestFont font;
  font.Main().spacing = 1;
  font.Main().GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;
  // The first argument is the character measured, the second the one before it. The pair is stored
  // on the left-hand character, A, under V, but it changes the advance of the right-hand one: 8 -
  // 2 + 1 = 7.
  EXPECT_EQ(font->CharWidthKerned(L'V', L'A'), 8 - 1);   // V's width - 1
  EXPECT_EQ(font->CharWidthKerned(L'A', L'V'), 10 + 1);  // no pair: spacing only
  EXPECT_EQ(font->CharWidthKerned(L'V', 0), 8);          // no previous: no spacing
  EXPECT_EQ(font->CharWidth(L'V'), 8);
}

TEST(ImageFontMeasuring, AdvanceIsTheLargestOverTheLayersAndNeverNegative) {
  struct Case {
    std::vector<int> widths;  // 'A' per layer
    int spacing;
    int charWidth, pairWidth;  // CharWidth('A'), CharWidthKerned('A', 'A')
  };
  // Spacing is added within each layer before the largest is taken: widths 3 and 10 with spacing
  // -4 give -1 and 6, so 6. The result is then held at 0, as for 10 - 12 = -2. A character without
  // a predecessor takes no spacing, so its own width stays 10.
  const Case cases[] = {
      {{10}, 0, 10, 10},  {{10, 14}, 0, 14, 14}, {{14, 10}, 0, 14, 14},   {{-5}, 0, 0, 0},
      {{10}, -12, 10, 0}, {{3, 10}, -4, 10, 6},  {{10, -20}, 50, 10, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.widths) + " spacing " + std::to_string(c.spacing));
    TestFont font;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      FontLayer& layer = i == 0 ? font.Main() : font.AddLayer(L"L" + std::to_wstring(i));
      layer.GetOrAddChar(L'A')->width = c.widths[i];
      layer.spacing = c.spacing;
    }
    EXPECT_EQ(font->CharWidth(L'A'), c.charWidth);
    EXPECT_EQ(font->CharWidthKerned(L'A', L'A'), c.pairWidth);
    Canvas canvas(200, 40);
    // The first A has no predecessor and the second has one, so the text is one plain advance plus
    // one paired advance.
    EXPECT_EQ(Draw(*font.font, canvas, 50, 30, L"AA").width, c.pairWidth + c.charWidth);
    EXPECT_EQ(font->StringWidth(L"AA"), c.pairWidth + c.charWidth);
  }
}

TEST(ImageFontMeasuring, CharacterLookupMapsThenFallsBackToPageZero) {
  // Layer pages: 0 = the atlas glyphs; page 1 has its own record for
  // U+0142 (B's bar, advance 4).
  struct Case {
    const char* what;
    bool page0, page1;
    wchar_t c;
    int advance;
    std::vector<Rect> sources;  // active rectangles queued
  };
  const Rect a = Shape(L'A').rect, b = Shape(L'B').rect;
  // The page is the code divided by 256 and the record is the low byte. U+0141 without a page 1
  // falls back to low byte 0x41 in page 0, which is A. 0x10041 ends at A as well, also where
  // wchar_t has 16 bits, since the cast then drops the top bit. A page that exists is used even if
  // the record in it is empty: the advance is 0, but an empty rectangle is still queued.
  const Case cases[] = {
      {"a character of page 0", true, false, L'A', 10, {a}},
      {"page 1 missing: page 0's A", true, false, wchar_t(0x141), 10, {a}},
      {"page 1's own record", true, true, wchar_t(0x142), 4, {b}},
      {"page 1 present, record empty", true, true, wchar_t(0x141), 0, {Rect()}},
      {"beyond 16 bits: page 0", true, false, wchar_t(0x10041), 10, {a}},
      {"mapped a -> A", true, false, L'a', 10, {a}},
      {"U+0161 is not mapped: page 0's a", true, false, wchar_t(0x161), 0, {Rect()}},
      // The layer has neither the character's page nor page 0: no glyph,
      // no advance, nothing queued.
      {"no page and no page 0", false, true, L'A', 0, {}},
      {"no pages at all", false, false, wchar_t(0x141), 0, {}},
      {"page 1 only, its own record", false, true, wchar_t(0x142), 4, {b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont font(c.page0);
    // Adding this one character creates the whole of page 1, so its neighbour U+0141 finds a page
    // with an empty record there and no longer falls back to page 0.
    if (c.page1) {
      CharData* own = font.Main().GetOrAddChar(wchar_t(0x142));
      own->imageRect = b;
      own->width = 4;
    }
    font.Main().ascent = kAscent;
    // The map is looked up with the full code before the fallback to page 0. U+0161 has the low
    // byte of a, but it is not mapped itself, so it lands on page 0's empty record for a instead
    // of on A.
    font->fontData->charMap['a'] = 'A';
    EXPECT_EQ(font->CharWidth(c.c), c.advance);
    EXPECT_EQ(font->StringWidth(std::wstring(2, c.c)), 2 * c.advance);
    Canvas canvas(60, 30);
    const Drawn drawn = Draw(*font.font, canvas, 0, 20, std::wstring(1, c.c));
    EXPECT_EQ(drawn.width, c.advance);
    std::vector<std::string> got, expected;
    // Positions are dropped and sizes compared as text. This still separates an empty list, when
    // no page was found, from a list with one empty rectangle, when an empty record was found.
    for (const Rect& r : drawn.rects) got.push_back(RectText(Rect(0, 0, r.width, r.height)));
    for (const Rect& r : c.sources) expected.push_back(RectText(Rect(0, 0, r.width, r.height)));
    EXPECT_EQ(got, expected);
  }
}

TEST(ImageFontMeasuring, TheCharacterMapAppliesToKerningPairs) {
  TestFont font;
  font.Main().GetOrAddChar(L'A')->kerningOffsets[L'V'] = -3;
  font->fontData->charMap['a'] = 'A';
  font->fontData->charMap['v'] = 'V';
  // Both characters are mapped before the pair is looked up: a followed by v finds the kerning
  // that A holds for V, giving 8 - 3 = 5. Looking up the unmapped codes would find no pair and
  // give 8.
  EXPECT_EQ(font->CharWidthKerned(L'v', L'a'), 8 - 3);
  EXPECT_EQ(font->StringWidth(L"av"), 10 + 5);
  Canvas canvas(60, 30);
  const Drawn drawn = Draw(*font.font, canvas, 0, 20, L"av");
  ASSERT_EQ(drawn.rects.size(), 2u);
  EXPECT_EQ(drawn.rects[1].x, 10 - 3);
  EXPECT_EQ(drawn.width, 15);
}

TEST(ImageFontMeasuring, EightBitFormsTakeEachByteAsItsCode) {
  TestFont font;
  font.Main().spacing = 1;
  font.Main().GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;
  // A byte above 127 is a code above 127, not a negative character.
  CharData* high = font.Main().GetOrAddChar(wchar_t(0xC4));
  high->imageRect = Shape(L'x').rect;
  high->width = 3;
  font.Main().GetOrAddChar(wchar_t(0xC4))->kerningOffsets[L'A'] = 4;
  font->fontData->charMap['a'] = 'A';
  // The key and the value are both above 127, so the lookup works only if the byte reaches the map
  // as 0xE4 and not as a negative number.
  font->fontData->charMap[0xE4] = 0xC4;

  // The literals are split because a hex escape takes in every hex digit after it: written in one
  // piece, the A would become part of the escape instead of a character of its own.
  const std::string texts[] = {"AV",
                               "aV",
                               "\xC4"
                               "A",
                               "A\xC4",
                               "\xE4"
                               "A",
                               "",
                               "x.x\xC4"};
  for (const std::string& text : texts) {
    std::wstring wide;
    // Plain char may be signed, in which case 0xC4 is negative and widening it directly would give
    // a quite different code. Going through unsigned char keeps it at 196.
    for (char ch : text) wide.push_back(wchar_t(static_cast<unsigned char>(ch)));
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(font->StringWidth(text), font->StringWidth(wide));
    Canvas narrowCanvas(100, 30), wideCanvas(100, 30);
    Drawn narrow;
    // This calls the overload for 8-bit text; the Draw helper takes wide strings. The rectangles,
    // the width and the pixels of the two calls must agree.
    font->DrawStringEx(narrowCanvas.g(), 4, 20, text, Color::White, Rect(), &narrow.rects,
                       &narrow.width);
    const Drawn widened = Draw(*font.font, wideCanvas, 4, 20, wide);
    EXPECT_EQ(narrow.width, widened.width);
    EXPECT_EQ(narrow.rects.size(), widened.rects.size());
    EXPECT_EQ(narrowCanvas.Pixels(), wideCanvas.Pixels());
  }
  EXPECT_EQ(font->CharWidth('\xC4'), 3);
  EXPECT_EQ(font->CharWidth('\xE4'), 3);
  // The arguments are again the character and then its predecessor: A after byte 0xC4 is 10 wide,
  // plus the kerning of 4, plus the spacing of 1.
  EXPECT_EQ(font->CharWidthKerned('A', '\xC4'), 10 + 4 + 1);
  EXPECT_EQ(font->CharWidthKerned('V', 'a'), 8 - 2 + 1);
  EXPECT_EQ(font->StringWidth(std::string("\xC4"
                                          "A")),
            3 + 10 + 5);

  Canvas canvas(100, 30);
  const std::vector<uint32_t> before = canvas.Pixels();
  font->DrawString(canvas.g(), 0, 20, std::string("AV"), Color::White, Rect());
  // DrawString hands back neither width nor rectangles, so the check is merely that it drew
  // something.
  EXPECT_NE(canvas.Pixels(), before);
}

TEST(ImageFontMeasuring, MetricsComeFromTheSelectedLayers) {
  struct LayerMetrics {
    int ascent, padding, height, defaultHeight, lineOffset;
  };
  struct Case {
    std::vector<LayerMetrics> layers;
    int points;  // the layers are made for 12
    int ascent, padding, height, lineOffset;
  };
  // Ascent, height and line offset take the largest value over the layers, padding the smallest. A
  // height of 0 gives way to defaultHeight, so the first row yields 14. Ascent and height are held
  // at 0 or above; padding and line offset may be negative. Each value is scaled before it is
  // compared: at 18 points the heights 14 and 16 become 21 and 24, and an offset of -1 becomes
  // -1.5, cut to -1.
  const Case cases[] = {
      {{{12, 2, 0, 14, -1}}, 12, 12, 2, 14, -1},
      {{{12, 2, 0, 14, -1}, {10, 1, 16, 20, -3}}, 12, 12, 1, 16, -1},
      // Padding and line offset start from the first layer, not from 0.
      {{{9, 5, 0, 10, -3}, {11, 7, 0, 12, -2}}, 12, 11, 5, 12, -2},
      {{{-4, -2, 0, -1, -9}}, 12, 0, -2, 0, -9},
      {{{12, 2, 0, 14, -1}, {10, 1, 16, 20, -3}}, 18, 18, 1, 24, -1},
      {{{12, 3, 0, 14, -1}}, 10, 10, 2, 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layers.size()) + " layers at " + std::to_string(c.points));
    TestFont font;
    for (size_t i = 0; i < c.layers.size(); ++i) {
      FontLayer& layer = i == 0 ? font.Main() : font.AddLayer(L"L" + std::to_wstring(i));
      layer.pointSize = 12;
      layer.ascent = c.layers[i].ascent;
      layer.ascentPadding = c.layers[i].padding;
      layer.height = c.layers[i].height;
      layer.defaultHeight = c.layers[i].defaultHeight;
      layer.lineSpacingOffset = c.layers[i].lineOffset;
    }
    font->SetPointSize(c.points);
    font->Prepare();
    EXPECT_EQ(font->GetAscent(), c.ascent);
    EXPECT_EQ(font->GetAscentPadding(), c.padding);
    EXPECT_EQ(font->GetHeight(), c.height);
    EXPECT_EQ(font->GetLineSpacingOffset(), c.lineOffset);

    // With no layer selected all four go back to 0.
    for (FontLayer& layer : font->fontData->layers) layer.minPointSize = 1000;
    // Writing to a layer's fields tells the font nothing. Setting the size again, although it is
    // the same one, marks the active layers stale so that Prepare chooses them anew and finds
    // none.
    font->SetPointSize(c.points);
    font->Prepare();
    EXPECT_EQ(font->GetAscent(), 0);
    EXPECT_EQ(font->GetAscentPadding(), 0);
    EXPECT_EQ(font->GetHeight(), 0);
    EXPECT_EQ(font->GetLineSpacingOffset(), 0);
  }
}

// ---- Drawing -----------------------------------------------------------------

TEST(ImageFontDrawing, GlyphsLandAtPenPlusOffsetsAboveTheBaseline) {
  struct Case {
    int points;
    int layerX, layerY, glyphX, glyphY;
    Rect expected;  // 'B' drawn with the pen at 20 and the baseline at 40
  };
  // Layer offset and glyph offset are added before scaling: 1 + 3 = 4 gives 6 at 18 points, so x
  // is 26, where scaling them apart would give 1 + 4 = 5. In the last row the glyph top lies 12 +
  // 1 = 13 above the baseline, which scales to 19.5, is cut to 19 and puts y at 40 - 19 = 21.
  const Case cases[] = {
      {12, 0, 0, 0, 0, Rect(20, 28, 6, 10)},   {12, 3, 0, 0, 0, Rect(23, 28, 6, 10)},
      {12, 0, 4, 0, 0, Rect(20, 32, 6, 10)},   {12, 1, 2, 3, -5, Rect(24, 25, 6, 10)},
      {18, 0, 0, 0, 0, Rect(20, 22, 9, 15)},   {18, 1, 2, 3, -5, Rect(26, 18, 9, 15)},
      {18, -1, -1, 0, 0, Rect(19, 21, 9, 15)},  // -1.5 and 19.5 truncate toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + "pt offsets " + std::to_string(c.layerX) + "," +
                 std::to_string(c.layerY) + " + " + std::to_string(c.glyphX) + "," +
                 std::to_string(c.glyphY));
    TestFont font;
    FontLayer& layer = font.Main();
    layer.pointSize = 12;
    layer.offsetX = c.layerX;
    layer.offsetY = c.layerY;
    layer.GetOrAddChar(L'B')->offsetX = c.glyphX;
    layer.GetOrAddChar(L'B')->offsetY = c.glyphY;
    font->SetPointSize(c.points);
    Canvas canvas(80, 60);
    const Drawn drawn = Draw(*font.font, canvas, 20, 40, L"B");
    ASSERT_EQ(drawn.rects.size(), 1u);
    EXPECT_EQ(RectText(drawn.rects[0]), RectText(c.expected));
    // The bar itself is there, and nothing left of it.
    const Rect& r = c.expected;
    // The bar is a solid colour, so two opposite corners plus the pixels just left and right of it
    // fix its position and size. Near allows for the small losses of the stretch at 18 points.
    EXPECT_TRUE(Near(canvas.At(r.x, r.y), Shape(L'B').argb));
    EXPECT_TRUE(Near(canvas.At(r.x + r.width - 1, r.y + r.height - 1), Shape(L'B').argb));
    EXPECT_EQ(canvas.At(r.x - 1, r.y), kBackground);
    EXPECT_EQ(canvas.At(r.x + r.width, r.y + r.height - 1), kBackground);
  }
}

TEST(ImageFontDrawing, LayerColourIsMultipliedAddedAndCappedAt255) {
  struct Case {
    Color color, mult, add, expected;
  };
  // Each channel is text x multiplier / 255 + addend, in whole numbers, and is held to 255. In the
  // first row red is 200 x 128 / 255 = 100 and blue is 50 + 200 = 250; with 210 added, blue would
  // be 260 and stops at 255. 100 x 254 / 255 = 99.6 becomes 99. An addend may also be negative, as
  // in the last row.
  const Case cases[] = {
      {Color(200, 100, 50, 255), Color(128, 255, 255, 255), Color(0, 0, 200, 0),
       Color(100, 100, 250, 255)},
      {Color(200, 100, 50, 255), Color(128, 255, 255, 255), Color(0, 0, 210, 0),
       Color(100, 100, 255, 255)},
      {Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(10, 0, 0, 0),
       Color(255, 255, 255, 255)},
      {Color(90, 90, 90, 200), Color(255, 255, 255, 255), Color(0, 0, 0, 0),
       Color(90, 90, 90, 200)},
      {Color(100, 100, 100, 255), Color(254, 255, 255, 128), Color(0, 0, 0, 0),
       Color(99, 100, 100, 128)},  // integer division
      {Color(100, 100, 100, 255), Color(255, 255, 255, 255), Color(-60, 0, 0, 0),
       Color(40, 100, 100, 255)},
  };
  const GlyphShape& w = Shape(L'W');  // a white bar shows the colour as it is
  for (const Case& c : cases) {
    SCOPED_TRACE("expected " + std::to_string(c.expected.red) + "," +
                 std::to_string(c.expected.green) + "," + std::to_string(c.expected.blue) + "," +
                 std::to_string(c.expected.alpha));
    TestFont font;
    font.Main().colorMult = c.mult;
    font.Main().colorAdd = c.add;
    // The reference image draws the same bar straight through the context in the expected colour.
    // Comparing whole pictures covers alpha as well, since both blend over the same opaque black.
    Canvas drawn(20, 20, 0xFF000000), reference(20, 20, 0xFF000000);
    Draw(*font.font, drawn, 4, 14, L"W", c.color);
    reference.g()->SetColorizeImages(true);
    reference.g()->SetColor(c.expected);
    reference.g()->DrawImage(font.atlas.get(), 4, 14 - kAscent, w.rect);
    EXPECT_EQ(drawn.Pixels(), reference.Pixels());
  }
}

TEST(ImageFontDrawing, TheContextIsLeftAsItWas) {
  struct Case {
    bool colorizing;
    int contextMode;
    int layerMode;
  };
  // A layer mode of -1 means that the layer has none of its own and the context's mode applies.
  // The rows cover both settings of the context with and without a mode of the layer.
  const Case cases[] = {{false, 0, -1}, {true, 0, -1}, {false, 0, 1}, {true, 1, 0}, {false, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colorizing) + " mode " + std::to_string(c.contextMode) +
                 " layer " + std::to_string(c.layerMode));
    TestFont font;
    font.Main().drawMode = c.layerMode;
    // Differs from the text colour in every channel, so a colour left behind by the font would
    // show when it is read back.
    const Color contextColor(1, 2, 3, 4);
    const Color textColor(200, 60, 120, 255);
    Canvas drawn(20, 20, 0xFF404040), reference(20, 20, 0xFF404040);
    drawn.g()->SetColorizeImages(c.colorizing);
    drawn.g()->SetDrawMode(c.contextMode);
    drawn.g()->SetColor(contextColor);
    Draw(*font.font, drawn, 4, 14, L"W", textColor);
    EXPECT_EQ(drawn.g()->GetColorizeImages(), c.colorizing);
    EXPECT_EQ(drawn.g()->GetDrawMode(), c.contextMode);
    EXPECT_EQ(drawn.g()->GetColor(), contextColor);

    // The glyph is tinted whatever the context's setting, in the layer's
    // mode or else the context's.
    reference.g()->SetColorizeImages(true);
    reference.g()->SetColor(textColor);
    reference.g()->SetDrawMode(c.layerMode != -1 ? c.layerMode : c.contextMode);
    reference.g()->DrawImage(font.atlas.get(), 4, 14 - kAscent, Shape(L'W').rect);
    EXPECT_EQ(drawn.Pixels(), reference.Pixels());
  }
}

TEST(ImageFontDrawing, ALowerBaseOrderIsDrawnBelowTheWholeText) {
  // Opaque black shadows 3 pixels to the left: the shadow of each A overlaps
  // the main glyph of the A before it. Drawn in text order the second
  // shadow would cover the first A's right edge.
  struct Case {
    const char* what;
    int shadowOrder, mainGlyphOrder;
    bool mainOnTop;
  };
  // The layer's baseOrder and the glyph's own order decide in which list a glyph is queued, and
  // the lists are drawn from the lowest to the highest. Within one list the queue order holds, so
  // at equal orders the second character's shadow is drawn after the first character's main glyph.
  // Orders beyond the range go to the first or last list instead of being dropped.
  const Case cases[] = {
      {"shadow -1", -1, 0, true},
      {"same order: text order", 0, 0, false},
      {"glyph order lifts the main glyph", 0, 1, true},
      {"far below is held to the first list", -1000, 0, true},
      {"far above is held to the last list", 0, 1000, true},
      {"shadow above", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont font;
    font.Main().GetOrAddChar(L'A')->order = c.mainGlyphOrder;
    FontLayer& shadow = font.AddLayer(L"SHADOW");
    shadow.baseOrder = c.shadowOrder;
    shadow.offsetX = -3;
    shadow.colorMult = Color(0, 0, 0, 255);
    // The three As cover columns 10-19, 20-29 and 30-39, and their shadows 7-16, 17-26 and 27-36.
    // Columns 17-19 and 27-29 are thus shared by an A and the shadow of the next one, and column 8
    // belongs to the first shadow alone.
    Canvas canvas(60, 30);
    Draw(*font.font, canvas, 10, 20, L"AAA");
    const uint32_t a = Shape(L'A').argb, black = 0xFF000000;
    // The first shadow shows left of the text either way.
    EXPECT_EQ(canvas.At(8, 10), black);
    // Where the 2nd and 3rd shadows meet the 1st and 2nd A.
    for (int x : {17, 19, 27, 29}) EXPECT_EQ(canvas.At(x, 10), c.mainOnTop ? a : black) << x;
  }
}

TEST(ImageFontDrawing, RectangleListIsInQueueOrder) {
  TestFont font;
  MakeThreeLayers(font);
  ASSERT_TRUE(font->AddTag("Outline"));
  Canvas canvas(80, 40);
  Drawn drawn;
  drawn.rects = {Rect(1, 2, 3, 4), Rect(5, 6, 7, 8)};  // emptied first
  // With the baseline at 30 the main glyphs start at row 30 - 12 = 18. V starts at 10 + 10 - 2 + 1
  // = 19, and the shadow adds 2 to both coordinates while the outline takes 1 off. The width is 9
  // + 8 = 17, counted from the start at x = 10.
  font->DrawStringEx(canvas.g(), 10, 30, L"AV", Color::White, Rect(), &drawn.rects, &drawn.width);
  // Text order, then layer order (main, shadow, outline), though shadows
  // and outlines are drawn first.
  const std::vector<std::string> expected = {
      RectText(Rect(10, 18, 10, 12)), RectText(Rect(12, 20, 10, 12)), RectText(Rect(9, 17, 10, 12)),
      RectText(Rect(19, 18, 8, 12)),  RectText(Rect(21, 20, 8, 12)),  RectText(Rect(18, 17, 8, 12)),
  };
  std::vector<std::string> got;
  for (const Rect& r : drawn.rects) got.push_back(RectText(r));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(drawn.width, 17);
}

TEST(ImageFontDrawing, EmptyTextDrawsNothingAndIsZeroWide) {
  TestFont font;
  MakeThreeLayers(font);
  Canvas canvas(40, 30);
  const std::vector<uint32_t> before = canvas.Pixels();
  Drawn drawn;
  // The leftover rectangle shows that the list is emptied even when there is no character to draw.
  drawn.rects = {Rect(1, 1, 1, 1)};
  font->DrawStringEx(canvas.g(), 5, 20, L"", Color::White, Rect(), &drawn.rects, &drawn.width);
  EXPECT_EQ(drawn.width, 0);
  EXPECT_TRUE(drawn.rects.empty());
  EXPECT_EQ(canvas.Pixels(), before);
  EXPECT_EQ(font->StringWidth(L""), 0);
}

TEST(ImageFontDrawing, TheFixedPoolCutsALongTextWhereItRunsOut) {
  struct Case {
    std::vector<int> advances;  // 'A' in each layer
    int characters;
    int width;
  };
  // The pool has 4096 entries and each character uses one for each layer. With three layers 4096 /
  // 3 leaves one entry after 1365 characters; with two layers exactly 2048 characters fit, and the
  // 2049th adds neither a glyph nor width.
  const Case cases[] = {
      // 1365 characters fill 4095 entries; the 1366th gets its first layer
      // only and ends at that layer's edge.
      {{5, 7, 3}, 2000, 1365 * 7 + 5}, {{5, 7}, 2048, 2048 * 7}, {{5, 7}, 2049, 2048 * 7},
      {{5}, 4096, 4096 * 5},           {{5}, 5000, 4096 * 5},    {{5}, 10, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.advances) + " x " + std::to_string(c.characters));
    TestFont font;
    for (size_t i = 0; i < c.advances.size(); ++i) {
      FontLayer& layer = i == 0 ? font.Main() : font.AddLayer(L"L" + std::to_wstring(i));
      layer.GetOrAddChar(L'A')->width = c.advances[i];
    }
    Canvas canvas(64, 20);
    const std::wstring text(size_t(c.characters), L'A');
    // Nearly all of this text lies to the right of the 64 pixel canvas. It is queued and counted
    // all the same, so the rectangle list shows the state of the pool and not what is visible.
    const Drawn drawn = Draw(*font.font, canvas, 0, 15, text);
    const size_t queued =
        std::min<size_t>(ImageFont::kDrawQueueSize, c.advances.size() * size_t(c.characters));
    EXPECT_EQ(drawn.rects.size(), queued);
    EXPECT_EQ(drawn.width, c.width);
    // The next call starts from an empty pool.
    EXPECT_EQ(Draw(*font.font, canvas, 0, 15, L"AA").rects.size(), 2 * c.advances.size());
  }
}

TEST(ImageFontDrawing, ALayerWithoutAnImageAdvancesButDrawsNothing) {
  for (int points : {12, 18}) {
    SCOPED_TRACE(points);
    TestFont font;
    font.Main().pointSize = 12;
    font.Main().image = static_cast<MemoryImage*>(nullptr);
    font->SetPointSize(points);
    font->Prepare();
    const ActiveFontLayer& active = font->activeLayers.front();
    // Rescaling makes a new image even when there is none to copy from, with the size that the
    // glyph records call for: the same 57 x 18 row as for the real atlas, but fully transparent.
    // At the layer's own size the missing image is simply passed on.
    if (points == 18) {
      // An empty image of the right size.
      ASSERT_NE(active.image, nullptr);
      EXPECT_EQ(active.image->GetWidth(), 15 + 12 + 9 + 10 + 7 + 4);
      EXPECT_EQ(active.image->GetHeight(), 18);
      EXPECT_EQ(PixelOf(*active.image, 2, 2), 0u);
    } else {
      EXPECT_EQ(active.image, nullptr);
    }
    Canvas canvas(60, 30);
    const std::vector<uint32_t> before = canvas.Pixels();
    const Drawn drawn = Draw(*font.font, canvas, 0, 25, L"AV");
    // A and V advance by 10 + 8 = 18 at 12 points and by 15 + 12 = 27 at 18 points. The glyph
    // records decide the width, not the image.
    EXPECT_EQ(drawn.width, points == 18 ? 27 : 18);
    EXPECT_EQ(drawn.rects.size(), 2u);
    EXPECT_EQ(canvas.Pixels(), before);
  }
}

TEST(ImageFontDrawing, AFontDataThatDidNotLoadMeasuresAndDrawsNothing) {
  TestFont font;
  // The layers and glyphs are all still there, so every zero below comes from this flag alone.
  font->fontData->loaded = false;
  EXPECT_EQ(font->StringWidth(L"AV"), 0);
  EXPECT_EQ(font->CharWidth(L'A'), 0);
  EXPECT_EQ(font->StringWidth(std::string("AV")), 0);
  EXPECT_EQ(font->GetHeight(), 0);
  Canvas canvas(40, 30);
  const std::vector<uint32_t> before = canvas.Pixels();
  Drawn drawn;
  drawn.rects = {Rect(1, 1, 1, 1)};
  font->DrawStringEx(canvas.g(), 5, 20, L"AV", Color::White, Rect(), &drawn.rects, &drawn.width);
  // Both outputs must be written even though nothing is drawn, or the caller would keep the values
  // of an earlier call.
  EXPECT_EQ(drawn.width, 0);
  EXPECT_TRUE(drawn.rects.empty());
  EXPECT_EQ(canvas.Pixels(), before);
}

TEST(ImageFontDrawing, HostileSettingsStayBounded) {
  struct Case {
    int layerPoints, points;
    double scale;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The rows cover scales that are not finite, negative, zero, or so large or small that a product
  // leaves the range of int, and point sizes at both ends of that range. Scales of 300 and 4000
  // are finite and plausible by themselves, but would ask for very large images.
  const Case cases[] = {
      {12, 12, nan},    {12, 12, inf},    {12, 12, -inf},    {12, 12, 1e300},
      {12, 12, -3.0},   {12, 12, 0.0},    {1, INT_MAX, 1.0}, {1, INT_MIN, 1.0},
      {12, 12, 1e-300}, {1, 100000, 1.0}, {0, 0, 4000.0},    {0, 0, 300.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layerPoints) + " " + std::to_string(c.points) + " " +
                 std::to_string(c.scale));
    TestFont font;
    font.Main().pointSize = c.layerPoints;
    // With spacing and both orders at INT_MAX and an offset at INT_MIN, sums taken in plain int
    // could overflow, which is undefined for signed numbers. The test asks for a width that is not
    // negative and for the same width when drawing.
    font.Main().spacing = INT_MAX;
    font.Main().baseOrder = INT_MAX;
    font.Main().GetOrAddChar(L'A')->order = INT_MAX;
    font.Main().GetOrAddChar(L'A')->offsetX = INT_MIN;
    font->SetPointSize(c.points);
    font->SetScale(c.scale);
    const int width = font->StringWidth(L"AVAVAV");
    EXPECT_GE(width, 0);
    Canvas canvas(40, 30);
    const Drawn drawn = Draw(*font.font, canvas, 5, 20, L"AVAVAV");
    EXPECT_EQ(drawn.width, width);
    for (const ActiveFontLayer& active : font->activeLayers) {
      if (active.image == nullptr) continue;
      // Widening one factor first makes the product 64 bits wide, so the check cannot itself
      // overflow.
      EXPECT_LE(int64_t{active.image->GetWidth()} * active.image->GetHeight(),
                ImageFont::kMaxRescaledPixels);
    }
  }
}

// ---- Copies ------------------------------------------------------------------

TEST(ImageFontCopies, ADuplicateKeepsItsOwnRescaledImages) {
  TestFont font;
  MakeThreeLayers(font);
  font->AddTag("outline");
  font->SetPointSize(18);
  Canvas original(120, 40);
  // Drawing first builds the rescaled layers, so the duplicate has images to copy. The next test
  // covers the case where nothing has been built yet.
  const Drawn drawnByOriginal = Draw(*font.font, original, 4, 30, L"AVBx");
  EXPECT_EQ(font->fontData->refCount, 1);

  // Duplicate returns an object that the caller owns. The font data is shared and counted, hence
  // the same pointer and a count of 2, while the active layers are separate.
  std::unique_ptr<Font> copy(font->Duplicate());
  auto* duplicate = dynamic_cast<ImageFont*>(copy.get());
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(duplicate->fontData, font->fontData);
  EXPECT_EQ(font->fontData->refCount, 2);
  EXPECT_EQ(duplicate->GetAscent(), font->GetAscent());
  EXPECT_EQ(duplicate->GetHeight(), font->GetHeight());
  EXPECT_EQ(duplicate->GetAscentPadding(), font->GetAscentPadding());
  EXPECT_EQ(duplicate->GetLineSpacingOffset(), font->GetLineSpacingOffset());
  EXPECT_EQ(duplicate->GetPointSize(), 18);
  EXPECT_TRUE(duplicate->HasTag("OUTLINE"));
  ASSERT_TRUE(duplicate->activeLayersValid);
  // Asserted because the loop below moves the second iterator along without checking for its end.
  ASSERT_EQ(duplicate->activeLayers.size(), font->activeLayers.size());
  auto theirs = font->activeLayers.begin();
  for (const ActiveFontLayer& mine : duplicate->activeLayers) {
    EXPECT_TRUE(mine.ownsImage);
    EXPECT_NE(mine.image, theirs->image);
    EXPECT_EQ(mine.baseLayer, theirs->baseLayer);
    // The scaled rectangles are compared by address as well: sharing them would tie the two fonts
    // together when one of them is rebuilt or destroyed.
    EXPECT_NE(mine.glyphRects[0].get(), theirs->glyphRects[0].get());
    // An exact copy of the pixels.
    ASSERT_EQ(mine.image->GetWidth(), theirs->image->GetWidth());
    ASSERT_EQ(mine.image->GetHeight(), theirs->image->GetHeight());
    for (int y = 0; y < mine.image->GetHeight(); ++y)
      for (int x = 0; x < mine.image->GetWidth(); ++x)
        ASSERT_EQ(PixelOf(*mine.image, x, y), PixelOf(*theirs->image, x, y));
    ++theirs;
  }

  // The duplicate outlives the font it was made from.
  FontData* data = font->fontData;
  // The data pointer is taken before this line because the font is gone after it. The data itself
  // stays alive through the duplicate's reference, and the count falls back to 1.
  font.font.reset();
  EXPECT_EQ(data->refCount, 1);
  Canvas byDuplicate(120, 40);
  const Drawn drawn = Draw(*duplicate, byDuplicate, 4, 30, L"AVBx");
  EXPECT_EQ(drawn.width, drawnByOriginal.width);
  EXPECT_EQ(byDuplicate.Pixels(), original.Pixels());
}

TEST(ImageFontCopies, ACopyOfAStaleFontBuildsItsOwnLayers) {
  TestFont font;
  font.Main().pointSize = 12;
  font->SetPointSize(18);
  // No measurement or drawing has happened since the size was set, so there are no active layers
  // to copy, and the copy must take over the stale state along with the settings.
  ASSERT_FALSE(font->activeLayersValid);
  ImageFont copy(*font.font);
  EXPECT_FALSE(copy.activeLayersValid);
  EXPECT_TRUE(copy.activeLayers.empty());
  EXPECT_EQ(copy.CharWidth(L'A'), 15);
  // Measuring through the copy builds layers for the copy alone; the original builds its own on
  // the next line, so the two end up with different images.
  EXPECT_TRUE(font->activeLayers.empty());  // the original is untouched
  EXPECT_EQ(font->CharWidth(L'A'), 15);
  EXPECT_NE(copy.activeLayers.front().image, font->activeLayers.front().image);
}

// ---- Threads -----------------------------------------------------------------

// Measuring takes the font lock: one thread changes the size and measures
// while another changes it and draws, so each may rebuild the active layers
// (and delete the rescaled images) the other is reading.
TEST(ImageFontThreads, MeasuringAndDrawingOneFontOnTwoThreads) {
  TestFont font;
  MakeThreeLayers(font);
  font->SetPointSize(12);
  const int at12 = font->StringWidth(L"AVB");
  font->SetPointSize(18);
  const int at18 = font->StringWidth(L"AVB");
  // At 12 points A is 10, V after A is 8 - 2 + 1 = 7, and B after V is 6 + 1 = 7. At 18 points
  // they are 15, 11 and 10.
  ASSERT_EQ(at12, 24);
  ASSERT_EQ(at18, 36);

  constexpr int kRounds = 1000;
  // The first two vectors are filled by one thread and the last by the other, and all are read
  // after both joins, so they need no lock of their own.
  std::vector<int> measured, kerned, drawn;
  std::thread measurer([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The other thread may change the size between this call and the measurement, so a result
      // cannot be tied to the size set here. What must hold is that each single call sees one size
      // from start to end.
      font->SetPointSize(i % 2 ? 18 : 12);
      measured.push_back(font->StringWidth(L"AVB"));
      measured.push_back(font->StringWidth(std::string("AVB")));
      kerned.push_back(font->CharWidthKerned(L'V', L'A'));
      kerned.push_back(font->CharWidthKerned('V', 'A'));
    }
  });
  std::thread drawer([&] {
    Canvas canvas(80, 40);
    for (int i = 0; i < kRounds; ++i) {
      // The period of three against the other thread's two keeps the threads from settling into
      // the same sequence of sizes.
      font->SetPointSize(i % 3 ? 12 : 18);
      drawn.push_back(Draw(*font.font, canvas, 2, 30, L"AVB").width);
    }
  });
  measurer.join();
  drawer.join();
  // A width other than 24 or 36 would mean that part of the text was measured at one size and the
  // rest at the other.
  for (int w : measured) ASSERT_TRUE(w == at12 || w == at18) << w;
  for (int w : drawn) ASSERT_TRUE(w == at12 || w == at18) << w;
  // V after A is 7 at 12 points and 12 - 1 = 11 at 18 points.
  for (int w : kerned) ASSERT_TRUE(w == 7 || w == 11) << w;
}

// ---- Whole fonts ---------------------------------------------------------------

// Hands out images loaded from disk, one shared entry per path, counting the
// requests.
class ImageFileHost : public FontHost {
 public:
  SharedImageHandle GetSharedImage(const std::string& fileName, const std::string&,
                                   bool* isNew) override {
    requests.push_back(fileName);
    auto found = entries_.find(fileName);
    const bool made = found == entries_.end();
    // An entry is stored even when the file cannot be loaded, with no image assigned to it, so the
    // disk is tried once for each path. A later request finds the entry and reports it as not new.
    if (made) {
      auto entry = std::make_unique<SharedImageEntry>();
      if (auto file = ImageLib::GetImage(fileName, false)) {
        entry->image = new MemoryImage(nullptr);
        entry->image->SetBits(file->bits, file->width, file->height);
      }
      found = entries_.emplace(fileName, std::move(entry)).first;
    }
    if (isNew != nullptr) *isNew = made;
    return SharedImageHandle(found->second.get());
  }
  void ShowFatalErrorA(const std::string& text) override { boxes.push_back(text); }

  std::vector<std::string> requests;
  std::vector<std::string> boxes;

 private:
  std::map<std::string, std::unique_ptr<SharedImageEntry>> entries_;
};

// An ASSERT in a helper returns from the helper and not from the test, so after a failed write the
// test carries on and fails again at loading.
void WriteAtlas(const std::string& path) {
  std::vector<uint32_t> px = AtlasPixels();
  ASSERT_TRUE(ImageLib::WritePNGImage(
      path, *ImageLib::Image::Borrow(px.data(), kAtlasWidth, kAtlasHeight)));
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode writes the line ends exactly as given. The stream is a temporary, so the file is
  // closed and complete when this statement ends.
  std::ofstream(path, std::ios::binary) << text;
}

// The three-layer font of MakeThreeLayers as a descriptor over the atlas.
const char kThreeLayerDescriptor[] =
    "Define ShadowColour (0 0 0 0.5);\n"
    "Define Glyphs ('A' 'V' 'B' 'x' 'W' '.');\n"
    "SetDefaultPointSize 12;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main 'atlas.png';\n"
    "LayerSetPointSize Main 12;\n"
    "LayerSetAscent Main 12;\n"
    "LayerSetSpacing Main 1;\n"
    "LayerSetImageMap Main Glyphs\n"
    "  ((0 0 10 12) (10 0 8 12) (18 2 6 10) (24 4 7 8) (31 0 5 12) (36 9 3 3));\n"
    "LayerSetCharWidths Main Glyphs (10 8 6 7 5 4);\n"
    "LayerSetKerningPairs Main ('AV') (-2);\n"
    "CreateLayerFrom Shadow Main;\n"
    "LayerSetBaseOrder Shadow -1;\n"
    "LayerSetOffset Shadow (2 2);\n"
    "LayerSetColorMult Shadow ShadowColour;\n"
    "CreateLayerFrom Outline Main;\n"
    "LayerRequireTags Outline ('outline');\n"
    "LayerSetBaseOrder Outline -1;\n"
    "LayerSetOffset Outline (-1 -1);\n"
    "LayerSetColorMult Outline (0.5 0.5 0.5 1);\n";

TEST(ImageFontWhole, ADescriptorFontDrawsAsTheFontBuiltByHand) {
  test_support::TempDir dir;
  WriteAtlas(dir.file("atlas.png"));
  WriteText(dir.file("font.txt"), kThreeLayerDescriptor);
  ImageFileHost host;
  ImageFont loaded(&host, dir.file("font.txt"));
  ASSERT_TRUE(loaded.fontData->loaded) << ::testing::PrintToString(host.boxes);
  EXPECT_TRUE(host.boxes.empty());
  // One request serves three layers: Shadow and Outline are created from Main and take its image
  // with them, so the descriptor sets the image just once.
  EXPECT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(loaded.GetPointSize(), 12);
  EXPECT_EQ(loaded.GetDefaultPointSize(), 12);
  EXPECT_TRUE(loaded.activeLayersValid);
  EXPECT_EQ(loaded.activeLayers.size(), 2u);  // the outline waits for its tag
  EXPECT_EQ(loaded.fontData->refCount, 1);

  // The layers by hand use 127 where the descriptor says 0.5: 0.5 x 255 = 127.5, cut to 127.
  // Rounding it up while loading would make the pictures below differ.
  TestFont byHand;
  MakeThreeLayers(byHand);
  struct Case {
    int points;
    const char* tag;
  };
  // Both fonts are kept through all rows, so they also go through the same changes. Each row sets
  // the size and then adds or removes the tag, and does not depend on the tag the row before it
  // left; removing a missing tag does nothing.
  const Case cases[] = {
      {12, nullptr}, {12, "Outline"}, {18, "Outline"}, {18, nullptr}, {10, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.tag ? " with the outline" : ""));
    for (ImageFont* font : {&loaded, byHand.font.get()}) {
      font->SetPointSize(c.points);
      if (c.tag != nullptr) {
        font->AddTag(c.tag);
      } else {
        font->RemoveTag("OUTLINE");
      }
    }
    // Measuring comes before the layer counts and metrics because it rebuilds the active layers
    // for the new settings.
    EXPECT_EQ(loaded.StringWidth(L"AVBx.W"), byHand->StringWidth(L"AVBx.W"));
    EXPECT_EQ(loaded.activeLayers.size(), byHand->activeLayers.size());
    EXPECT_EQ(loaded.GetAscent(), byHand->GetAscent());
    EXPECT_EQ(loaded.GetHeight(), byHand->GetHeight());
    Canvas fromFile(120, 50), fromHand(120, 50);
    const Drawn a = Draw(loaded, fromFile, 4, 30, L"AVBx.W", Color(240, 200, 160, 255));
    const Drawn b = Draw(*byHand.font, fromHand, 4, 30, L"AVBx.W", Color(240, 200, 160, 255));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(fromFile.Pixels(), fromHand.Pixels());
  }

  // Values the descriptor carries for the game, by name in any case.
  EXPECT_EQ(loaded.GetDefine("shadowcolour"), L"(0, 0, 0, 0.5)");
  EXPECT_EQ(loaded.GetDefine("ShadowColour"), L"(0, 0, 0, 0.5)");
  // An unknown name gives an empty string, not an error.
  EXPECT_EQ(loaded.GetDefine("NoSuchValue"), L"");
}

TEST(ImageFontWhole, AGlyphStripWithAWidthsFile) {
  test_support::TempDir dir;
  // The first number is used as the width of the space and the second as the ascent; then come
  // characters with their widths. The glyphs are taken from the strip from left to right, so A
  // covers columns 0-9, V 10-17 and B 18-23.
  WriteText(dir.file("widths.txt"), "6 12 A 10 V 8 B 6");
  // The strip is released by hand at the end while the font still exists, so the font's destructor
  // runs when the image is already gone and must neither delete it nor read it.
  std::unique_ptr<MemoryImage> strip = MakeAtlas();
  ImageFont font(strip.get(), dir.file("widths.txt"));
  ASSERT_TRUE(font.fontData->loaded);
  EXPECT_TRUE(font.activeLayersValid);
  EXPECT_EQ(font.GetAscent(), 12);
  EXPECT_EQ(font.GetHeight(), 12);
  EXPECT_EQ(font.StringWidth(L"AVB"), 24);
  EXPECT_EQ(font.StringWidth(L"A B"), 10 + 6 + 6);
  // Lower case falls back on the capitals.
  EXPECT_EQ(font.StringWidth(L"avb"), 24);

  // A and V lie where the hand-built font has them.
  TestFont byHand;
  Canvas fromStrip(60, 30), fromHand(60, 30);
  EXPECT_EQ(Draw(font, fromStrip, 3, 20, L"AVa").width, 28);
  // The picture is limited to A and V, whose bars fill the full height. In the hand-built font B's
  // rectangle starts at row 2 of the atlas, so its bar would be drawn at a different height than
  // one cut from a strip. The lower-case a in the strip's text stands for the A here, and both
  // come to 10 + 8 + 10 = 28.
  EXPECT_EQ(Draw(*byHand.font, fromHand, 3, 20, L"AVA").width, 28);
  EXPECT_EQ(fromStrip.Pixels(), fromHand.Pixels());
  // The image stays the caller's.
  strip.reset();
}

TEST(ImageFontWhole, AFontThatFailedToLoadMeasuresAndDrawsNothing) {
  test_support::TempDir dir;
  // The file can be read and its first command is valid, but draw mode 7 is refused. The font must
  // count as not loaded as a whole, even though a layer was already created.
  WriteText(dir.file("broken.txt"), "CreateLayer Main;\nLayerSetDrawMode Main 7;\n");
  ImageFileHost host;
  std::unique_ptr<MemoryImage> strip = MakeAtlas();
  std::vector<std::unique_ptr<ImageFont>> fonts;
  // The three fonts fail in different ways: no descriptor file, a descriptor with a bad value, and
  // a good image whose widths file is missing.
  fonts.push_back(std::make_unique<ImageFont>(&host, dir.file("missing.txt")));
  fonts.push_back(std::make_unique<ImageFont>(&host, dir.file("broken.txt")));
  fonts.push_back(std::make_unique<ImageFont>(strip.get(), dir.file("missing-widths.txt")));
  for (auto& font : fonts) {
    EXPECT_FALSE(font->fontData->loaded);
    EXPECT_TRUE(font->activeLayers.empty());
    EXPECT_EQ(font->StringWidth(L"AV"), 0);
    EXPECT_EQ(font->CharWidth('A'), 0);
    EXPECT_EQ(font->GetHeight(), 0);
    Canvas canvas(40, 30);
    const std::vector<uint32_t> before = canvas.Pixels();
    const Drawn drawn = Draw(*font, canvas, 3, 20, L"AV");
    EXPECT_EQ(drawn.width, 0);
    EXPECT_TRUE(drawn.rects.empty());
    EXPECT_EQ(canvas.Pixels(), before);
    // A copy of a failed font must be usable in the same way and measure 0 as well.
    std::unique_ptr<Font> copy(font->Duplicate());
    EXPECT_EQ(copy->StringWidth(L"AV"), 0);
  }
}

std::string GoldenPath() {
  // The macro has to expand to a string literal, because the two pieces are joined by the compiler
  // as adjacent literals.
  return FONTS_TEST_DATA_DIR "/image_font_three_layers.png";
}

// Two lines of the three-layer font with its outline: as made (12 points)
// and rescaled to 18 points.
std::vector<uint32_t> DrawGoldenPicture(int* w, int* h) {
  TestFont font;
  MakeThreeLayers(font);
  font->AddTag("outline");
  // The size leaves room for both lines. The first reaches from row 4, where the outline starts,
  // to row 18, where the shadow ends; the second from row 26 to row 47. The lines do not touch, so
  // a difference can be assigned to one size by its row.
  Canvas canvas(96, 52);
  Draw(*font.font, canvas, 4, 17, L"AVBx.W");
  // The same font is used again, so the picture also covers a rebuild from the atlas itself to
  // rescaled images.
  font->SetPointSize(18);
  Draw(*font.font, canvas, 4, 45, L"AVBx.W", Color(255, 230, 200, 255));
  *w = canvas.Width();
  *h = canvas.image().GetHeight();
  return canvas.Pixels();
}

TEST(ImageFontWhole, GoldenPicture) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = DrawGoldenPicture(&w, &h);
  // In this mode the case is reported as skipped, not passed, since nothing was compared.
  if (const char* out = std::getenv("IMAGE_FONT_GOLDEN_OUT")) {
    auto image = ImageLib::Image::Borrow(px.data(), w, h);
    ASSERT_TRUE(ImageLib::WritePNGImage(out, *image));
    GTEST_SKIP() << "wrote " << out;
  }
  const auto golden = ImageLib::GetPNGImage(GoldenPath());
  ASSERT_NE(golden, nullptr) << GoldenPath();
  // The sizes are asserted first because the loop indexes the golden pixels with the drawn width
  // and height.
  ASSERT_EQ(golden->width, w);
  ASSERT_EQ(golden->height, h);
  // Pixels must match exactly, without the tolerance of Near. All differences are counted, but
  // just the first five are printed, so a shifted picture does not flood the log.
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (golden->bits[size_t(y) * size_t(w) + size_t(x)] != px[size_t(y) * size_t(w) + size_t(x)])
        if (++differing <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": golden "
                        << golden->bits[size_t(y) * size_t(w) + size_t(x)] << " drawn "
                        << px[size_t(y) * size_t(w) + size_t(x)];
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace Kovra
