// The designers' aids: the numbered screenshot, the image dump with its HTML
// report, thumbnails and copies, and the video statistics box. Each test
// runs a headless application whose data folder lies in a fresh temporary
// folder; the files written are read back with the image readers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/Utils.h"
#include "framework/device3d/TextureGrid.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/sound/SoundManager.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

using Kovra::DDImage;
using Kovra::DDInterface;
using Kovra::KovraAppBase;
using Kovra::MemoryImage;
using Kovra::TextureGrid;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so a missing file shows up as a failed comparison in the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held before. The folder must already exist, because a stream that fails
// to open drops the bytes without any sign.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The names in a folder, sorted; empty when there is no such folder.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  // Names without a dot must match this pattern too: the tests with a blocked folder expect
  // `_screenshots` and `_dump` back from it. Folders are given without a trailing slash where
  // possible, as one is added here.
  for (const auto& entry : platform::fs::list(folder + "/*.*")) names.insert(entry.name);
  return names;
}

// Copies the picture out as one run of width times height pixels, row after row, so two pictures
// can be compared with a single equality. The image must have its bits.
std::vector<uint32_t> PixelsOf(const ImageLib::Image& image) {
  return std::vector<uint32_t>(image.bits,
                               image.bits + static_cast<size_t>(image.width) * image.height);
}

// Paints two opaque rectangles wherever it is asked to draw the widgets.
class PaintingWidgets : public Kovra::WidgetManager {
 public:
  using WidgetManager::WidgetManager;
  // The rectangles are given as left, top, width and height. PaintedPixel repeats the same numbers
  // as ranges, so the two must be changed together.
  void DrawWidgetsToImage(Kovra::Graphics& g) override {
    g.SetColor(Kovra::Color(0xFF102030u));
    g.FillRect(1, 1, 3, 2);
    g.SetColor(Kovra::Color(0xFFFFFFFFu));
    g.FillRect(5, 4, 2, 2);
  }
};

// What PaintingWidgets leaves on a cleared 8 x 6 picture.
uint32_t PaintedPixel(int x, int y) {
  // The upper bounds are exclusive. FillRect(1, 1, 3, 2) covers x from 1 to 3 and y from 1 to 2,
  // and FillRect(5, 4, 2, 2) covers x 5 to 6 and y 4 to 5, which reaches the bottom row of the
  // picture.
  if (x >= 1 && x < 4 && y >= 1 && y < 3) return 0xFF102030u;
  if (x >= 5 && x < 7 && y >= 4 && y < 6) return 0xFFFFFFFFu;
  return 0;
}

// Reports three sounds without loading one, so the "Num Sounds: 3" line of the statistics box can
// be told from the 0 that is shown when there is no sound manager.
class FixedSoundCount : public Kovra::DSoundManager {
 public:
  FixedSoundCount() : DSoundManager(nullptr, false) {}
  int GetNumSounds() override { return 3; }
};

// Gives each test its own application, data folder and images. Helpers add a display or images
// when a test needs them, and the report is read back through Html and Rows. The recorded message
// boxes and the data folder setting live outside the fixture, so they are reset on both sides of a
// test.
class DesignerToolsTest : public ::testing::Test {
 protected:
  DesignerToolsTest() {
    platform::clear_headless_message_boxes();
    UseDataFolder("Studio/Game/");
  }
  ~DesignerToolsTest() override {
    // The images were built with a pointer to the application and are listed in its live set, so
    // they have to go while it still exists.
    images.clear();
    app.reset();
    Kovra::SetAppDataFolder("");
    platform::clear_headless_message_boxes();
  }

  // Points the data folder at a new folder below the environment's.
  void UseDataFolder(const std::string& below) {
    // `below` must end in a slash, since the tests build paths by appending names such as
    // "_dump/imagelist.html" straight to `data`.
    data = env.dataFolder() + below;
    Kovra::CreateDirectoryPath(data);
    Kovra::SetAppDataFolder(data);
    // The expected paths are built from `data`, so the application must hold the very same string.
    // A failure here only leaves this helper; the constructor carries on.
    ASSERT_EQ(Kovra::GetAppDataFolder(), data);
  }

  // A 32-bit display without a window, whose surfaces have padded rows.
  DDInterface* AddDisplay() {
    app->ddInterface = new DDInterface(app.get());
    app->ddInterface->InitOffscreen(platform::PixelFormat::x8r8g8b8(), 12);
    return app->ddInterface;
  }

  // An image of the application with opaque pixels pixel(x, y).
  MemoryImage* AddImage(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    images.push_back(std::make_unique<MemoryImage>(app.get()));
    MemoryImage* image = images.back().get();
    SetPixels(*image, w, h, pixel);
    return image;
  }

  static void SetPixels(MemoryImage& image, int w, int h,
                        const std::function<uint32_t(int, int)>& pixel) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    // Pixels are laid out row by row, so (x, y) lands at y * w + x with no padding between rows.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
    image.SetBits(px.data(), w, h, true);
  }

  // Empty when no report was written, which then gives no rows either.
  std::string Html() const { return ReadFile(data + "_dump/imagelist.html"); }

  // The report's image rows, in order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    const std::string html = Html();
    // Each row is cut from its "<TR>" up to and including the closing tag, whose length is the 5
    // added here. The totals line is written as bare cells without a "<TR>", so it is not among
    // the rows.
    for (size_t at = html.find("<TR>"); at != std::string::npos; at = html.find("<TR>", at + 1))
      rows.push_back(html.substr(at, html.find("</TR>", at) + 5 - at));
    return rows;
  }

  // Declared first so that it is destroyed last: the application and the images are gone before
  // the environment that holds the temporary folder.
  app_test::AppEnvironment env;
  // The data folder of this test, ending in a slash.
  std::string data;
  std::unique_ptr<KovraAppBase> app = std::make_unique<KovraAppBase>();
  // Images the tests created. Tests that attach borrowed texture data must detach it before the
  // destructor clears this list.
  std::vector<std::unique_ptr<MemoryImage>> images;
};

// An opaque colour that changes with both coordinates, so a shifted row or swapped axes show.
// Pixel (3, 2) has red 21, green 26 and blue 3 ^ 2 = 1, giving 0xFF151A01. Up to x = 36 and y = 19
// no channel spills into the next; y = 20 would give a green of 260.
uint32_t Gradient(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 7) << 16 | static_cast<uint32_t>(y * 13) << 8 |
         static_cast<uint32_t>((x ^ y) & 0xFF);
}

// ---- screenshots -----------------------------------------------------------------

struct NumberingCase {
  const char* name;
  // Files put in the folder before the screenshot is taken.
  std::vector<std::string> present;
  // The one new name that must appear.
  std::string expected;
};
// The test framework finds this by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }

class ScreenshotNumberingTest : public DesignerToolsTest,
                                public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(ScreenshotNumberingTest, TheNextNumberFollowsTheHighestFound) {
  const NumberingCase& c = GetParam();
  const std::string folder = data + "_screenshots";
  Kovra::CreateDirectoryPath(folder);
  // The contents are not PNG data, so the number has to come from the names alone, and a file that
  // was overwritten no longer reads "earlier".
  for (const std::string& name : c.present) WriteFile(folder + "/" + name, "earlier");
  app->width = 8;
  app->height = 6;

  app->TakeScreenshot();

  // Taking the earlier names out of the full listing leaves just what the call wrote. Comparing
  // that with a set of one name also catches stray extra files.
  std::set<std::string> added = NamesIn(folder);
  for (const std::string& name : c.present) {
    EXPECT_EQ(ReadFile(folder + "/" + name), "earlier") << name;
    added.erase(name);
  }
  EXPECT_EQ(added, std::set<std::string>{c.expected});
  const auto written = ImageLib::GetPNGImage(folder + "/" + c.expected);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->width, 8);
  EXPECT_EQ(written->height, 6);
}

// The result is one more than the highest number found, or 1 when no name carries a usable number.
// A gap is not filled: with 1 and 7 present the next is 8. The case names become part of the test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, ScreenshotNumberingTest,
    ::testing::Values(
        NumberingCase{"Empty", {}, "image1.png"},
        NumberingCase{"OtherNamesIgnored", {"image1.png", "image7.png", "notes.png"}, "image8.png"},
        // Numbers, not names, are compared: "image3" sorts after "image10".
        NumberingCase{"NumericNotTextual", {"image3.png", "image10.png"}, "image11.png"},
        NumberingCase{"OnlyPngFilesCount", {"image5.jpg", "image9.png.txt"}, "image1.png"},
        // Names are found without regard to case; "Image9.PNG" must not be
        // overwritten as "image9.png".
        NumberingCase{"AnyLetterCase", {"Image9.PNG"}, "image10.png"},
        NumberingCase{"NoNumber", {"image.png", "imagex.png", "image-4.png"}, "image1.png"},
        NumberingCase{"PastTheIntRange", {"image2147483647.png"}, "image2147483648.png"},
        NumberingCase{"OutOfAnyRange", {"image99999999999999999999999.png"}, "image1.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// The situations that decide where the picture of a screenshot comes from: the draw surface when
// 3D is off, otherwise the widgets, or nothing at all.
enum class PictureSource { DrawSurface, WidgetsWithoutDisplay, WidgetsIn3D, NoWidgetManager };

struct PictureCase {
  const char* name;
  PictureSource source;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class ScreenshotPictureTest : public DesignerToolsTest,
                              public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ScreenshotPictureTest, ThePngHoldsWhatWasOnTheScreen) {
  const PictureCase& c = GetParam();
  app->width = 8;
  app->height = 6;
  // The default suits the two cases where the widgets draw; the other two replace it.
  std::function<uint32_t(int, int)> expected = PaintedPixel;
  switch (c.source) {
    case PictureSource::DrawSurface: {
      // 3D off: the frame is the draw surface's, whatever the widgets draw.
      delete app->widgetManager;
      // These widgets paint a picture quite unlike the gradient, so a frame wrongly taken from
      // them would fail the comparison.
      app->widgetManager = new PaintingWidgets(app.get());
      DDInterface* display = AddDisplay();
      ASSERT_EQ(display->CreateDisplaySurface(8, 6, false, display->drawSurface), 0u);
      platform::LockedSurface locked;
      ASSERT_EQ(display->drawSurface->lock(locked), 0u);
      for (int y = 0; y < 6; ++y) {
        // Rows start `pitch` bytes apart, which may be more than the 8 * 4 = 32 bytes of pixels,
        // so the step is made on a byte pointer before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                static_cast<ptrdiff_t>(y) * locked.pitch);
        // The unused top byte must not come through as alpha.
        for (int x = 0; x < 8; ++x) row[x] = 0x5A000000u | (Gradient(x, y) & 0xFFFFFFu);
      }
      ASSERT_EQ(display->drawSurface->unlock(), 0u);
      expected = Gradient;
      break;
    }
    case PictureSource::WidgetsWithoutDisplay:
      // The member is a plain pointer, so the manager it holds is deleted by hand before another
      // takes its place.
      delete app->widgetManager;
      app->widgetManager = new PaintingWidgets(app.get());
      break;
    case PictureSource::WidgetsIn3D:
      delete app->widgetManager;
      app->widgetManager = new PaintingWidgets(app.get());
      // There is a display here but no draw surface was created on it, so the picture can only
      // come from the widgets.
      AddDisplay()->is3D = true;
      break;
    case PictureSource::NoWidgetManager:
      delete app->widgetManager;
      app->widgetManager = nullptr;
      // Nothing is drawn, and the comparison below turns this 0 into opaque black.
      expected = [](int, int) { return 0u; };
      break;
  }
  // Any value other than zero would do; it makes the reset by the screenshot visible.
  app->drawAccumulator = 150.0;
  // A picture made on the way to the PNG must be gone from the live set afterwards, which the
  // equal count shows.
  const size_t liveBefore = app->liveImages.size();

  app->TakeScreenshot();

  const auto written = ImageLib::GetPNGImage(data + "_screenshots/image1.png");
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(written->width, 8);
  ASSERT_EQ(written->height, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      // The screen shows no transparency: what nothing drew is black.
      EXPECT_EQ(written->bits[y * 8 + x], expected(x, y) | 0xFF000000u) << x << "," << y;
  // The time spent writing is not made up by the loop.
  EXPECT_EQ(app->drawAccumulator, 0.0);
  EXPECT_EQ(app->liveImages.size(), liveBefore);
  // Taking the picture must leave the application's own draw surface in place.
  if (c.source == PictureSource::DrawSurface) {
    EXPECT_NE(app->ddInterface->drawSurface, nullptr);
  }
  EXPECT_TRUE(platform::headless_message_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ScreenshotPictureTest,
    ::testing::Values(PictureCase{"DrawSurface", PictureSource::DrawSurface},
                      PictureCase{"WidgetsWithoutDisplay", PictureSource::WidgetsWithoutDisplay},
                      PictureCase{"WidgetsIn3D", PictureSource::WidgetsIn3D},
                      PictureCase{"NoWidgetManager", PictureSource::NoWidgetManager}),
    [](const auto& info) { return std::string(info.param.name); });

// Files may grow to `bytes` at most while it lives; writing past that fails
// instead of ending the process.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, because by default SIGXFSZ ends the process
  // when a write passes the limit. Once ignored, the write reports an error that the caller can
  // handle.
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    // Starting from the old values leaves the hard limit alone. Only the soft one is lowered, so
    // it can be raised again without special rights.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // Undone in the reverse order, so the signal stays ignored for as long as the low limit is in
    // force.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the limit and the handler a second time, possibly while another limit is
  // in use. The settings belong to the whole process, not to this object.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST_F(DesignerToolsTest, AScreenshotThatCannotBeWrittenLeavesNoFile) {
  // Noise, so that the PNG cannot fit the limit below.
  std::mt19937 random(7);
  DDInterface* display = AddDisplay();
  ASSERT_EQ(display->CreateDisplaySurface(256, 256, false, display->drawSurface), 0u);
  platform::LockedSurface locked;
  ASSERT_EQ(display->drawSurface->lock(locked), 0u);
  for (int y = 0; y < 256; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                            static_cast<ptrdiff_t>(y) * locked.pitch);
    // The generator has a fixed seed, so each run gets the same noise. The colours alone come to
    // 256 * 256 * 3 = 196,608 random bytes, which compression cannot bring near 4,096.
    for (int x = 0; x < 256; ++x) row[x] = random();
  }
  ASSERT_EQ(display->drawSurface->unlock(), 0u);
  const std::string folder = data + "_screenshots";
  {
    // The inner block ends the limit before the second screenshot, which has to succeed.
    FileSizeLimit limit(4096);
    app->TakeScreenshot();
  }
  // A partly written file must be removed. The listing is empty both for an empty folder and for
  // one that does not exist.
  EXPECT_TRUE(NamesIn(folder).empty());

  // Without the limit the same screenshot is written.
  app->TakeScreenshot();
  // The number is 1 again, so the failed attempt did not use one up.
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"image1.png"});
}

// A plain file has the name the folder needs. It must keep its contents, and the data folder must
// gain nothing beside it.
TEST_F(DesignerToolsTest, AScreenshotFolderBlockedByAFileWritesNothing) {
  WriteFile(data + "_screenshots", "in the way");
  app->TakeScreenshot();
  EXPECT_EQ(ReadFile(data + "_screenshots"), "in the way");
  EXPECT_EQ(NamesIn(env.dataFolder() + "Studio/Game"), std::set<std::string>{"_screenshots"});
}

// ---- the image dump ----------------------------------------------------------------

const char kHeader[] = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>";
// The fixed pieces of the report on either side of the time. The time changes from run to run, so
// the test cuts the page at these strings and compares the rest exactly.
const char kAfterTime[] = "</B></FONT><BR>";
const char kTableStart[] = "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
const char kEnd[] = "</TABLE></CENTER></BODY></HTML>";

TEST_F(DesignerToolsTest, ADumpWithoutImagesHasOnlyTheHeaderAndTheTotals) {
  // Checks the starting point: the application itself brings no images that would add rows.
  ASSERT_TRUE(app->liveImages.empty());
  // A dump replaces the earlier one whole.
  Kovra::CreateDirectoryPath(data + "_dump");
  // A leftover under a name the dump could use itself. The listing at the end shows that it was
  // removed, not just left alone.
  WriteFile(data + "_dump/img0007.png", "from an earlier dump");

  app->DumpImages();

  const std::string html = Html();
  const size_t header = std::strlen(kHeader);
  ASSERT_EQ(html.substr(0, header), kHeader) << html;
  const size_t timeEnd = html.find(kAfterTime);
  ASSERT_NE(timeEnd, std::string::npos) << html;
  // The local time as asctime writes it, line end included.
  EXPECT_TRUE(std::regex_match(
      html.substr(header, timeEnd - header),
      std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\n)")))
      << html;
  // From here on nothing varies. The totals line gives the sum first, then the bits, palette,
  // surface and texture bytes, four empty flag cells, the native alpha and the two run-length
  // forms, and an empty path cell.
  EXPECT_EQ(html.substr(timeEnd + std::strlen(kAfterTime)),
            std::string("Total Image Allocation: 0 bytes<BR>") + kTableStart +
                "<TD>Totals</TD><TD>0</TD><TD>0</TD><TD>0</TD><TD>0</TD><TD>0</TD>"
                "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
                "<TD>0</TD><TD>0</TD><TD>0</TD><TD>&nbsp;</TD>" +
                kEnd);
  EXPECT_EQ(NamesIn(data + "_dump"), std::set<std::string>{"imagelist.html"});
}

// One image of each kind: its row and the report's total.
struct RowCase {
  const char* name;
  // Whether a display is added before the image is made.
  bool display;
  int width;
  int height;
  // Gives the image its forms; returns a clean-up for what the image does
  // not own.
  std::function<std::function<void()>(DesignerToolsTest&, MemoryImage*&, KovraAppBase&)> make;
  std::vector<std::string> cells;  // the twelve after the picture and size
  // The bytes as the report prints them, with separators. With one image the same figure stands in
  // its row and in the heading.
  std::string total;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class DumpRowTest : public DesignerToolsTest, public ::testing::WithParamInterface<RowCase> {
 public:
  // Returns a callable that does nothing. An empty std::function would not do, since calling it
  // throws.
  static std::function<void()> NoCleanUp() {
    return [] {};
  }
};

// Starts with twelve empty cells and fills in the ones named, so a case lists only the forms its
// image has. The positions must lie from 0 to 11; they are not checked.
std::vector<std::string> Cells(std::initializer_list<std::pair<int, std::string>> set) {
  std::vector<std::string> cells(12, "&nbsp;");
  for (const auto& [index, text] : set) cells[static_cast<size_t>(index)] = text;
  return cells;
}

// Cell positions.
enum { kBits, kPalette, kSurface, kTexture, kVolatile, kForced, kHasAlpha, kHasTrans };
// Continues the numbering above, where kHasTrans is 7. kPath therefore comes out as 11, the last
// of the twelve cells.
enum { kNativeAlpha = 8, kRLAlpha, kRLAdditive, kPath };

// An image of one opaque colour, taking 4 bytes for each pixel in the report. The caller owns it.
MemoryImage* PlainImage(KovraAppBase& app, int w, int h) {
  auto* image = new MemoryImage(&app);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF336699u);
  image->SetBits(px.data(), w, h, true);
  return image;
}

TEST_P(DumpRowTest, TheRowShowsEachFormTheImageHas) {
  const RowCase& c = GetParam();
  // Comes before the image is made, because the surface case builds its image on the application's
  // display.
  if (c.display) AddDisplay();
  MemoryImage* image = nullptr;
  const std::function<void()> cleanUp = c.make(*this, image, *app);
  ASSERT_NE(image, nullptr);
  // The fixture takes over the image here, so it is destroyed before the application even if a
  // later check ends the test.
  images.emplace_back(image);

  app->DumpImages();
  // Runs before the checks that can leave the test early. The texture case needs it to detach its
  // grid while the image is still alive.
  cleanUp();

  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 1u) << Html();
  std::string expected =
      "<TR><TD><A HREF=img0000.png><IMG SRC=thumb0000.jpg WIDTH=64 HEIGHT=64></A></TD>"
      "<TD ALIGN=RIGHT>" +
      std::to_string(c.width) + " x " + std::to_string(c.height) + "<BR>" + c.total + " bytes</TD>";
  // The cells are joined in order without gaps, so the whole row is compared as one string and an
  // extra or misplaced cell fails.
  for (const std::string& cell : c.cells) expected += "<TD>" + cell + "</TD>";
  expected += "</TR>";
  EXPECT_EQ(rows[0], expected);
  EXPECT_NE(Html().find("Total Image Allocation: " + c.total + " bytes<BR>"), std::string::npos);
}

RowCase BitsCase(const char* name, bool display, int w, int h, std::vector<std::string> cells,
                 std::string total) {
  // The lambda captures the size by value because it is called long after this function has
  // returned.
  return RowCase{name,
                 display,
                 w,
                 h,
                 [w, h](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                   image = PlainImage(app, w, h);
                   return DumpRowTest::NoCleanUp();
                 },
                 std::move(cells),
                 std::move(total)};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DumpRowTest,
    ::testing::Values(
        // 100 x 50: 20,000 for the bits and 5,000 for the run-length alpha.
        RowCase{"BitsAndRunLengthAlpha", false, 100, 50,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = PlainImage(app, 100, 50);
                  // One byte for each of the 100 * 50 pixels.
                  image->rlAlphaData.reset(new uint8_t[5000]());
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kBits, "mBits<BR>20,000"}, {kRLAlpha, "RLAlpha<BR>5,000"}}), "25,000"},
        BitsCase("BitsWithADisplay", true, 10, 10, Cells({{kBits, "mBits<BR>400"}}), "400"),
        BitsCase("MillionsSeparated", false, 1000, 1000, Cells({{kBits, "mBits<BR>4,000,000"}}),
                 "4,000,000"),
        RowCase{"Palette", false, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = new MemoryImage(&app);
                  image->width = 10;
                  image->height = 10;
                  // The bits are never set, so only the palette form counts: 256 colours of 4
                  // bytes and 100 indices of 1 byte make 1,124.
                  image->colorTable.reset(new uint32_t[256]());
                  image->colorIndices.reset(new uint8_t[100]());
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kPalette, "Palletized<BR>1,124"}}), "1,124"},
        // With the palette form the native table holds the 256 colours only.
        RowCase{"PaletteWithNativeAlpha", true, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = new MemoryImage(&app);
                  image->width = 10;
                  image->height = 10;
                  image->colorTable.reset(new uint32_t[256]());
                  image->colorIndices.reset(new uint8_t[100]());
                  image->nativeAlphaData.reset(new uint32_t[256]());
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kPalette, "Palletized<BR>1,124"}, {kNativeAlpha, "NativeAlpha<BR>1,024"}}),
                "2,148"},
        RowCase{"BitsWithNativeAlpha", true, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = PlainImage(app, 10, 10);
                  // Beside plain bits the native table has one 4-byte entry per pixel, so 10 * 10
                  // pixels give 400 bytes, as many as the bits themselves.
                  image->nativeAlphaData.reset(new uint32_t[100]());
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kBits, "mBits<BR>400"}, {kNativeAlpha, "NativeAlpha<BR>400"}}), "800"},
        RowCase{"RunLengthAdditive", false, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = PlainImage(app, 10, 10);
                  image->rlAdditiveData.reset(new uint8_t[100]());
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kBits, "mBits<BR>400"}, {kRLAdditive, "RLAdditive<BR>100"}}), "500"},
        RowCase{"Texture", true, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = PlainImage(app, 10, 10);
                  auto* grid = new TextureGrid;
                  // The texture cell shows this byte count as it stands, and format code 2 as
                  // A4R4G4B4. The row total is 400 + 4,096 = 4,496.
                  grid->textureBytes = 4096;
                  grid->formatCode = 2;
                  image->textureData = grid;
                  // The grid was made here and is freed here. The pointer is cleared first so that
                  // the image never holds a freed grid.
                  return std::function<void()>([image, grid] {
                    image->textureData = nullptr;
                    delete grid;
                  });
                },
                Cells({{kBits, "mBits<BR>400"}, {kTexture, "Texture<BR>A4R4G4B4<BR>4,096"}}),
                "4,496"},
        // The pixels only in the display surface.
        RowCase{"SurfaceOnly", true, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  auto* shown = new DDImage(app.ddInterface);
                  std::vector<uint32_t> px(100, 0xFF336699u);
                  shown->SetBits(px.data(), 10, 10, true);
                  // An EXPECT is used because an ASSERT returns without a value, which does not
                  // compile in a function that has to return one.
                  EXPECT_TRUE(shown->BuildSurface());
                  // Dropped only after the surface has been built from it. The expected 400 bytes
                  // are 10 * 10 * 4, so the padding of the surface rows is not counted.
                  shown->bits.reset();
                  image = shown;
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kSurface, "DDSurface<BR>400"}}), "400"},
        RowCase{"Flags", false, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = PlainImage(app, 10, 10);
                  // The flags add words to the row but no bytes, so the total stays at 400.
                  image->Volatile = true;
                  image->Forced = true;
                  image->HasAlpha = true;
                  image->HasTrans = true;
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kBits, "mBits<BR>400"},
                       {kVolatile, "Volatile"},
                       {kForced, "Forced"},
                       {kHasAlpha, "HasAlpha"},
                       {kHasTrans, "HasTrans"}}),
                "400"},
        RowCase{"FilePath", false, 10, 10,
                [](DesignerToolsTest&, MemoryImage*& image, KovraAppBase& app) {
                  image = PlainImage(app, 10, 10);
                  image->filePath = "images\\hero";
                  return DumpRowTest::NoCleanUp();
                },
                Cells({{kBits, "mBits<BR>400"}, {kPath, "images\\hero"}}), "400"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerToolsTest, RowsRunFromTheLargestTotalWithTheTotalsSummed) {
  // The bits take 400, 1,600, 800 and 800 bytes in this order. The run-length alpha set below
  // raises the first to 500, which still leaves it last.
  AddImage(10, 10, Gradient);
  AddImage(20, 20, Gradient);
  AddImage(10, 20, Gradient);
  AddImage(20, 10, Gradient);
  images[0]->rlAlphaData.reset(new uint8_t[100]());
  // Equal totals keep the order of the live set.
  std::vector<std::string> equalOrder;
  // The order in the live set is not known beforehand, so it is read before the dump. Only the 10
  // x 20 and 20 x 10 images have 200 pixels, and their different shapes tell them apart.
  for (MemoryImage* image : app->liveImages)
    if (image->width * image->height == 200)
      equalOrder.push_back(std::to_string(image->width) + " x " + std::to_string(image->height));

  app->DumpImages();

  std::vector<std::string> sizes;
  // Picks the size out of the second cell of a row, which is enough to name the image.
  const std::regex size(R"(<TD ALIGN=RIGHT>(\d+ x \d+)<BR>)");
  for (const std::string& row : Rows()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(row, m, size)) << row;
    sizes.push_back(m[1]);
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"20 x 20", equalOrder[0], equalOrder[1], "10 x 10"}));
  const std::string html = Html();
  // 1,600 + 800 + 800 + 400 bytes of bits make 3,600, and the 100 bytes of run-length alpha bring
  // the sum to 3,700.
  EXPECT_NE(html.find("Total Image Allocation: 3,700 bytes<BR>"), std::string::npos);
  EXPECT_NE(html.find("</TR><TD>Totals</TD><TD>3,700</TD><TD>3,600</TD><TD>0</TD><TD>0</TD>"
                      "<TD>0</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
                      "<TD>0</TD><TD>100</TD><TD>0</TD><TD>&nbsp;</TD>" +
                      std::string(kEnd)),
            std::string::npos)
      << html;

  // Each row's files: the copy of its image and the thumbnail.
  const auto largest = ImageLib::GetPNGImage(data + "_dump/img0000.png");
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->width, 20);
  // File numbers follow the sorted rows and not the order of creation: number 0 is the second
  // image added, with 20 * 20 = 400 pixels.
  EXPECT_EQ(PixelsOf(*largest),
            std::vector<uint32_t>(images[1]->GetBits(), images[1]->GetBits() + 400));
  const auto smallest = ImageLib::GetPNGImage(data + "_dump/img0003.png");
  ASSERT_NE(smallest, nullptr);
  EXPECT_EQ(smallest->width, 10);
  EXPECT_EQ(smallest->height, 10);
  // Thumbnails are 64 x 64 whatever the shape of the image, so the 10 x 20 one is stretched.
  for (int n = 0; n < 4; ++n) {
    const auto thumb = ImageLib::GetJPEGImage(data + "_dump/thumb000" + std::to_string(n) + ".jpg");
    ASSERT_NE(thumb, nullptr) << n;
    EXPECT_EQ(thumb->width, 64);
    EXPECT_EQ(thumb->height, 64);
  }
}

// The copies hold the image's pixels wherever the image keeps them, and the
// image keeps them where it had them.
struct CopyCase {
  const char* name;
  // Builds a 12 x 9 image holding the gradient. The test takes ownership of the result.
  std::function<MemoryImage*(KovraAppBase&)> make;
  // Checks after the dump that the pixels are still kept where `make` put them.
  std::function<void(const MemoryImage&)> unchanged;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class DumpCopyTest : public DesignerToolsTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(DumpCopyTest, TheCopyHoldsThePixels) {
  // Needed before `make` runs, as the surface case builds its image on this display.
  AddDisplay();
  MemoryImage* image = GetParam().make(*app);
  images.emplace_back(image);

  app->DumpImages();

  const auto copy = ImageLib::GetPNGImage(data + "_dump/img0000.png");
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->width, 12);
  ASSERT_EQ(copy->height, 9);
  // The alpha byte is compared as well, so a copy that loses opacity fails.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(copy->bits[y * 12 + x], Gradient(x, y)) << x << "," << y;
  GetParam().unchanged(*image);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DumpCopyTest,
    ::testing::Values(CopyCase{"Bits",
                               [](KovraAppBase& app) {
                                 auto* image = new MemoryImage(&app);
                                 std::vector<uint32_t> px;
                                 for (int y = 0; y < 9; ++y)
                                   for (int x = 0; x < 12; ++x) px.push_back(Gradient(x, y));
                                 image->SetBits(px.data(), 12, 9, true);
                                 return image;
                               },
                               [](const MemoryImage& image) { EXPECT_NE(image.bits, nullptr); }},
                      CopyCase{"Palette",
                               [](KovraAppBase& app) {
                                 auto* image = new MemoryImage(&app);
                                 image->width = 12;
                                 image->height = 9;
                                 image->colorTable.reset(new uint32_t[256]());
                                 image->colorIndices.reset(new uint8_t[108]);
                                 // Colours by position, so that a wrong index shows.
                                 for (int i = 0; i < 108; ++i) {
                                   // Pixel i takes palette entry 107 - i, which holds the colour
                                   // for its position. Pixel 13 at (1, 1) has index 94, and entry
                                   // 94 is Gradient(1, 1). Copying the indices straight or in the
                                   // wrong order gives other colours.
                                   image->colorIndices[i] = static_cast<uint8_t>(107 - i);
                                   image->colorTable[107 - i] = Gradient(i % 12, i / 12);
                                 }
                                 return image;
                               },
                               [](const MemoryImage& image) {
                                 // The dump has to turn indices into colours for the PNG, but may
                                 // not leave that expanded form behind in the image.
                                 EXPECT_EQ(image.bits, nullptr);
                                 EXPECT_NE(image.colorTable, nullptr);
                               }},
                      CopyCase{"SurfaceOnly",
                               [](KovraAppBase& app) -> MemoryImage* {
                                 auto* image = new DDImage(app.ddInterface);
                                 std::vector<uint32_t> px;
                                 for (int y = 0; y < 9; ++y)
                                   for (int x = 0; x < 12; ++x) px.push_back(Gradient(x, y));
                                 image->SetBits(px.data(), 12, 9, true);
                                 EXPECT_TRUE(image->BuildSurface());
                                 image->bits.reset();
                                 return image;
                               },
                               [](const MemoryImage& image) {
                                 const auto& shown = static_cast<const DDImage&>(image);
                                 // The dump must neither read the pixels back into the image for
                                 // good nor leave the surface locked.
                                 EXPECT_EQ(shown.bits, nullptr);
                                 EXPECT_TRUE(shown.HasSurface());
                                 EXPECT_EQ(shown.lockCount, 0);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ThumbCase {
  int width;
  int height;
};
void PrintTo(const ThumbCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class ThumbnailTest : public DesignerToolsTest, public ::testing::WithParamInterface<ThumbCase> {};

// A source that is white exactly where the point sample lands and black
// everywhere else gives a white thumbnail; any other sampling picks up black.
TEST_P(ThumbnailTest, ThumbnailsArePointSampledAtPixelCentres) {
  const auto [w, h] = GetParam();
  // Gives the source columns or rows that the 64 thumbnail pixels read.
  auto sampled = [](int size) {
    std::set<int> at;
    // The product is cut to an integer and then divided by 64. For a size of 100 the first samples
    // are 50 / 64 = 0, 150 / 64 = 2 and 250 / 64 = 3, so column 1 is skipped. The last factor is
    // 63.5, which keeps the result below the size.
    for (int i = 0; i < 64; ++i) at.insert(static_cast<int>(size * (i + 0.5)) / 64);
    return at;
  };
  const std::set<int> columns = sampled(w);
  const std::set<int> rows = sampled(h);
  AddImage(w, h, [&](int x, int y) {
    return columns.count(x) && rows.count(y) ? 0xFFFFFFFFu : 0xFF000000u;
  });

  app->DumpImages();

  const auto thumb = ImageLib::GetJPEGImage(data + "_dump/thumb0000.jpg");
  ASSERT_NE(thumb, nullptr);
  ASSERT_EQ(thumb->width, 64);
  ASSERT_EQ(thumb->height, 64);
  // JPEG does not keep exact values, so a channel may fall from 255 to 200 before the pixel counts
  // as dark.
  int dark = 0;
  for (uint32_t pixel : PixelsOf(*thumb))
    if ((pixel & 0xFF) < 200 || ((pixel >> 8) & 0xFF) < 200 || ((pixel >> 16) & 0xFF) < 200) ++dark;
  EXPECT_EQ(dark, 0);
}

// The sizes cover shrinking in both directions, shrinking across while enlarging down (200 x 37),
// and enlarging in both (7 x 5). In the last, each source pixel is sampled, so the source is white
// throughout and a dark pixel would have to come from elsewhere.
INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailTest,
                         ::testing::Values(ThumbCase{100, 100}, ThumbCase{200, 37},
                                           ThumbCase{150, 300}, ThumbCase{7, 5}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST_F(DesignerToolsTest, ADumpFolderThatCannotBeMadeIsGivenUpOn) {
  AddImage(10, 10, Gradient);
  WriteFile(data + "_dump", "in the way");
  // The wait is measured on this clock rather than in real time, so the bounds below do not depend
  // on how busy the machine is.
  platform::clock::ManualClock clock(1000ull * 1000000ull);
  platform::clock::set_source(&clock);
  const uint32_t start = platform::clock::tick_ms();

  app->DumpImages();

  const uint32_t waited = platform::clock::tick_ms() - start;
  // The source points at a local object, so it is taken away before that object goes out of scope.
  platform::clock::set_source(nullptr);
  // It tried more than once, and gave up after a bounded time.
  EXPECT_GE(waited, 100u);
  EXPECT_LE(waited, 10000u);
  EXPECT_EQ(ReadFile(data + "_dump"), "in the way");
  EXPECT_EQ(NamesIn(env.dataFolder() + "Studio/Game"), std::set<std::string>{"_dump"});
}

// The loading thread makes and destroys images while the dump and the
// statistics walk the live images: neither may touch an image that is gone.
TEST_F(DesignerToolsTest, ImagesComingAndGoingOnAnotherThreadAreNeverTouchedWhenGone) {
  DDInterface* display = AddDisplay();
  // These stay alive through the whole test and give the final report its minimum of eight rows.
  for (int i = 0; i < 8; ++i) AddImage(16, 16, Gradient);
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    // Each pass makes 32 images, half of them on the display, and destroys them when the vector
    // leaves its scope. The live set therefore keeps changing while the other thread walks it.
    while (!stop) {
      std::vector<std::unique_ptr<MemoryImage>> made;
      for (int i = 0; i < 16; ++i) {
        made.push_back(std::make_unique<MemoryImage>(app.get()));
        made.push_back(std::make_unique<DDImage>(display));
      }
    }
  });
  for (int i = 0; i < 5; ++i) {
    // No check looks at a single image here. Use of one already destroyed would show as a crash or
    // in a memory checker.
    app->DumpImages();
    app->BuildVideoStats();
  }
  stop = true;
  // The thread uses the application and the display, so it must end before the fixture takes them
  // down, and before the results are read.
  loader.join();
  // The last dump may also have caught some of the thread's images, so only the lower bound is
  // certain. The boxes are exact, one for each call.
  EXPECT_GE(Rows().size(), 8u);
  EXPECT_EQ(platform::headless_message_boxes().size(), 5u);
}

// ---- video statistics ----------------------------------------------------------------

struct StatsCase {
  const char* name;
  bool threeD;
  bool sounds;
  // (format code, bytes) of each image's textures; -1 for an image without.
  std::vector<std::pair<int, int64_t>> textures;
  // The complete text of the box, line ends included.
  std::string text;
};
void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

class VideoStatsTest : public DesignerToolsTest, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(VideoStatsTest, TheBoxCountsImagesSoundsAndTextures) {
  const StatsCase& c = GetParam();
  if (c.threeD) AddDisplay()->is3D = true;
  if (c.sounds) app->soundManager = new FixedSoundCount;
  // Owns the texture grids; the images only borrow them.
  std::vector<std::unique_ptr<TextureGrid>> grids;
  for (const auto& [format, bytes] : c.textures) {
    MemoryImage* image = AddImage(2, 2, Gradient);
    // Such an image keeps no texture data but still counts towards the number of images.
    if (format < 0) continue;
    grids.push_back(std::make_unique<TextureGrid>());
    grids.back()->formatCode = format;
    grids.back()->textureBytes = bytes;
    image->textureData = grids.back().get();
  }
  platform::clock::ManualClock clock(5000ull * 1000000ull);
  platform::clock::set_source(&clock);

  app->BuildVideoStats();

  // Read from the same clock before it is removed, so it can be compared with the time the call
  // recorded.
  const uint32_t now = platform::clock::tick_ms();
  platform::clock::set_source(nullptr);
  // The grids are destroyed when this body ends, while the images live on until the fixture goes.
  // The pointers are cleared before the first check that could end the test early.
  for (const auto& image : images) image->textureData = nullptr;
  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, c.text);
  EXPECT_EQ(boxes[0].caption, "Video Stats");
  EXPECT_EQ(boxes[0].type, 0u);
  EXPECT_EQ(app->lastReinitTime, now);
}

// Kilobytes are rounded down after summing. The two images of format 1 have 3,146,240 bytes, or
// 3,072 KB, and the 1,000 bytes of format 4 show as 0 KB. The grand total of 13,639,144 bytes
// gives 13,319 KB, one more than adding up the rounded parts would.
INSTANTIATE_TEST_SUITE_P(
    Runs, VideoStatsTest,
    ::testing::Values(
        StatsCase{"ThreeDOffAndNothingLoaded",
                  false,
                  false,
                  {},
                  "3D-Mode is Off (3D is Recommended on this system)\r\n\r\n"
                  "Num Images: 0\r\nNum Sounds: 0\r\nVideo Memory: 0/0 KB\r\n"
                  "Texture Memory: 0 KB\r\nA8R8G8B8: 0 - 0 KB\r\nA4R4G4B4: 0 - 0 KB\r\n"
                  "R5G6B5: 0 - 0 KB\r\nPalette8: 0 - 0 KB\r\n"},
        // Two 8888 images of 2 MB and 1 MB + 512 bytes, one of each other
        // format, one texture of no known format (counted in the total
        // only) and one image without textures.
        StatsCase{
            "ThreeDOnWithTextures",
            true,
            true,
            {{1, 2097152}, {1, 1049088}, {2, 4096}, {4, 1000}, {8, 10485760}, {0, 2048}, {-1, 0}},
            "3D-Mode is On (3D is Recommended on this system)\r\n\r\n"
            "Num Images: 7\r\nNum Sounds: 3\r\nVideo Memory: 0/0 KB\r\n"
            "Texture Memory: 13,319 KB\r\nA8R8G8B8: 2 - 3,072 KB\r\n"
            "A4R4G4B4: 1 - 4 KB\r\nR5G6B5: 1 - 0 KB\r\nPalette8: 1 - 10,240 KB\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
