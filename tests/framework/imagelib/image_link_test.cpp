// Image links: reading link files, the names they are found under, and the
// cache of textures and views, through real link and TGA files in a
// temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLinkCache.h"
#include "image_files_support.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

using Kovra::ImageLinkCache;
using Kovra::ImageLinkRecord;
using Kovra::MemoryImage;
using Kovra::Rect;

// Builds the record a case expects. Rect() with an empty name stands for input from which neither
// key was taken.
ImageLinkRecord Record(Rect rect, std::string texture) {
  ImageLinkRecord record;
  record.rect = rect;
  record.textureName = std::move(texture);
  return record;
}

// ---- Reading a link file ------------------------------------------------------------

TEST(ImageLinkFile, LinesAreReadAsTheFormatSays) {
  // Puts the 1024-byte limit inside a value: 1000 filler bytes, 2 for the line end and 8 for
  // "texture=" make 1010, which leaves 14 letters, a to n. The rect line after it lies beyond the
  // limit and must not be seen.
  const std::string pad1000(1000, '#');
  struct Case {
    const char* what;
    std::string bytes;
    ImageLinkRecord expected;
  };
  // The character before each line feed is dropped whatever it is: a carriage return goes
  // unnoticed, but "40" becomes 4. A last line without a line feed keeps all its characters. In "1
  // 2 3 4" the blank is passed over and the 2 is taken as the separator, then 3 is read and 4 is a
  // separator again, which leaves two values instead of four. A rectangle needs exactly four
  // values to be accepted.
  const Case cases[] = {
      {"CRLF lines come out clean", "rect=0,32,64,48\r\ntexture=atlas.png\r\n",
       Record(Rect(0, 32, 64, 48), "atlas.png")},
      {"LF-only lines lose their last character, the last line stays whole",
       "rect=1,2,3,40\ntexture=atlas.png", Record(Rect(1, 2, 3, 4), "atlas.png")},
      {"LF-only texture line loses its last character", "texture=atlas.png\nrect=1,2,3,4",
       Record(Rect(1, 2, 3, 4), "atlas.pn")},
      {"three values leave the rectangle", "rect=1,2,3", Record(Rect(), "")},
      {"five values leave the rectangle", "rect=1,2,3,4,5", Record(Rect(), "")},
      {"blanks before numbers", "rect=1, 2, 3, 4", Record(Rect(1, 2, 3, 4), "")},
      {"blanks before separators", "rect=1 ,2 ,3 ,4", Record(Rect(1, 2, 3, 4), "")},
      {"a blank is no separator: each separator read takes the next digit", "rect=1 2 3 4",
       Record(Rect(), "")},
      {"any character separates", "rect=5;6x7|8", Record(Rect(5, 6, 7, 8), "")},
      {"a trailing separator", "rect=1,2,3,4,", Record(Rect(1, 2, 3, 4), "")},
      {"negative values are read", "rect=-1,2,-3,4", Record(Rect(-1, 2, -3, 4), "")},
      {"a number beyond int ends the list", "rect=99999999999,1,2,3,4", Record(Rect(), "")},
      {"a later line wins", "rect=1,2,3,4\r\nrect=5,6,7,8\r\ntexture=a\r\ntexture=b\r\n",
       Record(Rect(5, 6, 7, 8), "b")},
      {"a later malformed rect leaves the earlier one", "rect=1,2,3,4\r\nrect=9,9\r\n",
       Record(Rect(1, 2, 3, 4), "")},
      {"keys are case-sensitive and start the line",
       "Rect=1,2,3,4\r\n rect=1,2,3,4\r\nTEXTURE=x\r\n", Record(Rect(), "")},
      {"empty lines after line feeds are skipped", "\n\nrect=1,2,3,44\n\n\n\ntexture=a.tgaa\n\n",
       Record(Rect(1, 2, 3, 4), "a.tga")},
      {"an empty texture line empties the name", "texture=a\r\ntexture=\r\n", Record(Rect(), "")},
      {"a texture line keeps its blanks", "texture= a b\r\n", Record(Rect(), " a b")},
      {"nothing", "", Record(Rect(), "")},
      {"only line feeds", std::string(50, '\n'), Record(Rect(), "")},
      {"only the first 1024 bytes count, even mid-line",
       pad1000 + "\r\ntexture=abcdefghijklmnopqrstuvwxyz\r\nrect=1,2,3,4\r\n",
       Record(Rect(), "abcdefghijklmn")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageLinkRecord got = ImageLinkCache::ParseLinkFile(c.bytes);
    EXPECT_EQ(got.rect, c.expected.rect);
    EXPECT_EQ(got.textureName, c.expected.textureName);
  }
}

TEST(ImageLinkFile, NamesOfLinksAndTextures) {
  struct PathCase {
    const char* name;
    const char* linkPath;
    const char* folder;
  };
  // The extension is cut at the last dot only, so archive.tar.gz keeps ".tar". A name without a
  // slash gives an empty folder, while "./button" gives ".". In the last row the backslash still
  // keeps the dot before it from being cut as an extension, though it does not count for the
  // folder.
  const PathCase paths[] = {
      {"images/button.png", "images/button.ilnk", "images"},
      {"images/button", "images/button.ilnk", "images"},
      {"my.images/button", "my.images/button.ilnk", "my.images"},
      {"my.images/button.png", "my.images/button.ilnk", "my.images"},
      {"a/b/archive.tar.gz", "a/b/archive.tar.ilnk", "a/b"},
      {"button.png", "button.ilnk", ""},
      {"./button", "./button.ilnk", "."},
      {"my.images\\button", "my.images\\button.ilnk", ""},  // a backslash is no folder here
  };
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageLinkCache::LinkPathOf(c.name), c.linkPath);
    EXPECT_EQ(ImageLinkCache::FolderOf(c.name), c.folder);
  }

  // The texture is a std::string because one case has a zero byte in the middle; read as a C
  // string it would end at "atlas".
  struct TextureCase {
    const char* folder;
    std::string texture;
    const char* path;  // "" for no texture
  };
  // A texture must stay below the link's folder. Refused are a leading slash or backslash, a drive
  // prefix, a zero byte and ".." as a whole path part, with either separator. "..atlas.png" merely
  // begins with two dots and is an ordinary file name. With an empty folder no slash is added in
  // front.
  const TextureCase textures[] = {
      {"images", "atlas.png", "images/atlas.png"},
      {"images", "sub/atlas.png", "images/sub/atlas.png"},
      {"images", "..atlas.png", "images/..atlas.png"},
      {"", "atlas.png", "atlas.png"},  // never "/atlas.png", a path from the root
      {"images", "", ""},
      {"", "", ""},
      {"images", "/etc/passwd", ""},
      {"", "/atlas.png", ""},
      {"images", "\\atlas.png", ""},
      {"images", "C:atlas.png", ""},
      {"images", "../atlas.png", ""},
      {"images", "sub/../../atlas.png", ""},
      {"images", "sub\\..\\..\\atlas.png", ""},
      {"images", "..", ""},
      {"images", std::string("atlas\0.png", 10), ""},
  };
  for (const TextureCase& c : textures) {
    SCOPED_TRACE(std::string(c.folder) + " | " + c.texture);
    EXPECT_EQ(ImageLinkCache::TexturePathOf(c.folder, c.texture), c.path);
  }
}

// ---- The cache ----------------------------------------------------------------------

// The program as images see it: it counts the live images, so a test can
// tell that a texture was deleted, and forwards link references to the
// cache as the application does.
class LinkHost final : public Kovra::ImageHost {
 public:
  // Installs itself as the global host and remembers the one before, which the destructor puts
  // back. Hosts must therefore be destroyed in the reverse order of their creation.
  LinkHost() : previous_(Kovra::gImageHost) { Kovra::gImageHost = this; }
  ~LinkHost() { Kovra::gImageHost = previous_; }
  // A copy would restore the previous host in its own destructor while the original is still in
  // use.
  LinkHost(const LinkHost&) = delete;
  LinkHost& operator=(const LinkHost&) = delete;

  // Counted without a lock of its own, so that threads meet only in the
  // cache.
  void AddMemoryImage(MemoryImage*) override { ++live_; }
  void RemoveMemoryImage(MemoryImage*) override { --live_; }
  // Closes the circle between images and cache: a view that is copied or destroyed reports to the
  // host, and these two calls turn that into a change of the cache's reference count. Without them
  // a copy would hold a target that nobody counted.
  void RetainLinkedTexture(Kovra::Image* target) override {
    ImageLinkCache::Instance().RetainTexture(target);
  }
  void ReleaseLinkedTexture(Kovra::Image* target) override {
    ImageLinkCache::Instance().ReleaseTexture(target);
  }
  Kovra::NativeDisplay* GetNativeDisplay() override { return nullptr; }
  bool Is3DActive() override { return false; }
  const uint8_t* GetAddClampTable() override { return clamp_; }

  int LiveCount() const { return live_; }

 private:
  Kovra::ImageHost* previous_;
  // Atomic because the thread test creates and deletes images on several threads at once.
  std::atomic<int> live_{0};
  uint8_t clamp_[512] = {};
};

// Texel (x, y) of every test texture.
uint32_t Texel(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); }

class ImageLinkCacheTest : public ::testing::Test {
 protected:
  // One shared instance that outlives each test, so what it has recorded under a path is not
  // cleared between tests. A test that expects a fresh read needs a path not used before.
  ImageLinkCache& cache = ImageLinkCache::Instance();

  std::string Path(const std::string& name) const { return dir.file(name); }

  // Each pixel's colour encodes its own position, so a view that is off by one in either direction
  // shows a different colour: Texel(10, 20) is 0xFF00140A. The pixels are pushed row by row from
  // the top, the order TgaBytes expects, and both coordinates must stay below 256 to be distinct.
  void WriteTexture(const std::string& name, int width, int height) {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) tga.pixels.push_back(Texel(x, y));
    MakeFolderOf(name);
    dir.write(name, image_files::TgaBytes(tga));
  }

  void WriteLink(const std::string& name, const std::string& text) {
    MakeFolderOf(name);
    dir.write(name, text);
  }

  // Takes the part before the last slash as the folder; a name without a slash goes straight into
  // the temporary folder. The result is not looked at, since writing a second file to a folder
  // asks for it again.
  void MakeFolderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) platform::fs::create_directory(Path(name.substr(0, slash)));
  }

  // The view shows exactly its rectangle of the texture.
  static void ExpectView(MemoryImage* view, const Rect& rect, const std::string& texturePath) {
    // These assertions leave only this helper and not the calling test, which goes on. A caller
    // that uses the view itself afterwards needs its own check.
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->linkTarget, nullptr);
    EXPECT_EQ(view->linkTarget->filePath, texturePath);
    EXPECT_EQ(view->linkRect, rect);
    EXPECT_EQ(view->GetWidth(), rect.width);
    EXPECT_EQ(view->GetHeight(), rect.height);
    // The first and the last pixel together fix offset and size: for Rect(10, 20, 30, 40) they are
    // Texel(10, 20) and Texel(39, 59). An empty view has no pixel to ask for.
    if (rect.width > 0 && rect.height > 0) {
      EXPECT_EQ(view->GetLinkedPixelColor(0, 0).ToInt(), Texel(rect.x, rect.y));
      EXPECT_EQ(view->GetLinkedPixelColor(rect.width - 1, rect.height - 1).ToInt(),
                Texel(rect.x + rect.width - 1, rect.y + rect.height - 1));
    }
  }

  test_support::TempDir dir;
  // Views held by a test body are destroyed before the fixture's members, so their releases still
  // reach this host and are counted.
  LinkHost host;
};

TEST_F(ImageLinkCacheTest, ViewShowsItsRectangleWithOrWithoutExtension) {
  WriteTexture("images/atlas.tga", 64, 64);
  WriteLink("images/button.ilnk", "rect=10,20,30,40\r\ntexture=atlas.tga\r\n");

  // The views are kept, not dropped after each round, so that both references exist when the count
  // of 2 is checked below.
  std::vector<std::unique_ptr<MemoryImage>> views;
  for (const char* name : {"images/button.png", "images/button"}) {
    SCOPED_TRACE(name);
    views.push_back(cache.LoadImageLink(Path(name), false));
    ExpectView(views.back().get(), Rect(10, 20, 30, 40), Path("images/atlas.tga"));
  }
  MemoryImage* texture = cache.FindTexture(Path("images/atlas.tga"));
  ASSERT_NE(texture, nullptr);
  for (const auto& view : views) EXPECT_EQ(view->linkTarget, texture);
  EXPECT_EQ(cache.ReferenceCount(texture), 2);

  ImageLinkRecord record;
  ASSERT_TRUE(cache.FindLinkRecord(Path("images/button.ilnk"), &record));
  EXPECT_EQ(record.rect, Rect(10, 20, 30, 40));
  EXPECT_EQ(record.textureName, "atlas.tga");
}

TEST_F(ImageLinkCacheTest, DotInAFolderNameIsNoExtension) {
  WriteTexture("my.images/atlas.tga", 16, 16);
  WriteLink("my.images/button.ilnk", "rect=2,2,5,5\r\ntexture=atlas.tga\r\n");
  // What a cut at the folder's dot would read instead.
  WriteLink("my.ilnk", "rect=0,0,1,1\r\ntexture=my.images/atlas.tga\r\n");

  // The link at my.ilnk points to the same texture with a 1x1 rectangle, so reading it by mistake
  // would succeed as a load and show only in the rectangle.
  for (const char* name : {"my.images/button", "my.images/button.png"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<MemoryImage> view = cache.LoadImageLink(Path(name), false);
    ExpectView(view.get(), Rect(2, 2, 5, 5), Path("my.images/atlas.tga"));
  }
}

TEST_F(ImageLinkCacheTest, LineEndsAndTheByteLimitThroughRealFiles) {
  // 1024 bytes end right after "atlas.tga"; what follows would spoil the
  // texture name and move the rectangle if it were read.
  std::string cut = "rect=1,1,2,2\r\n";
  // Fills up to the limit: 1024 minus 14 bytes for the rect line and 19 for the line end with the
  // texture line leaves 991 filler characters. They form a line with neither key, which the parser
  // passes over.
  cut += std::string(1024 - cut.size() - std::string("\r\ntexture=atlas.tga").size(), '#');
  cut += "\r\ntexture=atlas.tga";
  ASSERT_EQ(cut.size(), 1024u);
  // Read past the limit, the name would become "atlas.tga.png", which does not exist, and the
  // rectangle would move to 3,3,4,4.
  cut += ".png\r\nrect=3,3,4,4\r\n";

  struct Case {
    const char* what;
    std::string bytes;
    Rect rect;
  };
  const Case cases[] = {
      {"CRLF", "rect=0,32,64,16\r\ntexture=atlas.tga\r\n", Rect(0, 32, 64, 16)},
      {"LF only", "rect=1,2,3,40\ntexture=atlas.tga", Rect(1, 2, 3, 4)},
      {"LF only with empty lines", "\n\nrect=1,2,3,40\n\n\ntexture=atlas.tga", Rect(1, 2, 3, 4)},
      {"longer than 1024 bytes", cut, Rect(1, 1, 2, 2)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a folder of its own, because the cache keeps the record of a link path and
    // would answer a second file under the same path with the first one's contents.
    const std::string folder = "case" + std::to_string(n++) + "/";
    WriteTexture(folder + "atlas.tga", 64, 64);
    WriteLink(folder + "button.ilnk", c.bytes);
    const std::unique_ptr<MemoryImage> view = cache.LoadImageLink(Path(folder + "button"), true);
    ExpectView(view.get(), c.rect, Path(folder + "atlas.tga"));
  }
}

TEST_F(ImageLinkCacheTest, RectangleOutsideTheTextureGivesNoView) {
  WriteTexture("ui/atlas.tga", 64, 32);
  WriteLink("ui/good.ilnk", "rect=0,0,8,8\r\ntexture=atlas.tga\r\n");
  // This view holds the texture for the whole loop, so its count is 1 between cases and a refused
  // link can be seen to leave it at that.
  const std::unique_ptr<MemoryImage> good = cache.LoadImageLink(Path("ui/good"), false);
  ASSERT_NE(good, nullptr);
  MemoryImage* texture = cache.FindTexture(Path("ui/atlas.tga"));
  ASSERT_NE(texture, nullptr);

  struct Case {
    const char* rect;
    bool view;
  };
  // The rectangle may touch the texture's edge but not cross it: 60 + 4 = 64 fits the width, 61 +
  // 4 = 65 does not, and 29 + 4 = 33 exceeds the height of 32. The rows with 2147483647 make x +
  // width overflow an int, where a wrapped negative sum would pass a simple comparison.
  const Case cases[] = {
      {"rect=-1,0,4,4", false},
      {"rect=0,-1,4,4", false},
      {"rect=0,0,-4,4", false},
      {"rect=0,0,4,-4", false},
      {"rect=61,0,4,4", false},
      {"rect=0,29,4,4", false},
      {"rect=2147483647,0,1,1", false},
      {"rect=0,2147483647,1,1", false},
      {"rect=1,1,2147483647,2147483647", false},
      {"rect=60,28,4,4", true},  // touches the far corner
      {"rect=0,0,64,32", true},  // the whole texture
      {"rect=64,32,0,0", true},  // empty, at the far corner
      {"rect=1,2,3", true},      // malformed: an empty view at the origin
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    const std::string link = "ui/link" + std::to_string(n++);
    WriteLink(link + ".ilnk", std::string(c.rect) + "\r\ntexture=atlas.tga\r\n");
    std::unique_ptr<MemoryImage> view = cache.LoadImageLink(Path(link), false);
    EXPECT_EQ(view != nullptr, c.view);
    // One reference belongs to `good` and a second only to a view that was really made. The view
    // ends with the round, which brings the count back to 1 for the next case.
    EXPECT_EQ(cache.ReferenceCount(texture), c.view ? 2 : 1);
    EXPECT_TRUE(cache.FindLinkRecord(Path(link + ".ilnk"), nullptr));
  }

  // With no other view on it, a texture refused for a rectangle is not kept.
  WriteTexture("alone/atlas.tga", 8, 8);
  // One column too wide, 9 against 8. The texture has to be loaded before its size can be
  // compared, so here the refusal must also delete it again, as the unchanged live count shows.
  WriteLink("alone/wide.ilnk", "rect=0,0,9,8\r\ntexture=atlas.tga\r\n");
  const int live = host.LiveCount();
  EXPECT_EQ(cache.LoadImageLink(Path("alone/wide"), false), nullptr);
  EXPECT_EQ(cache.FindTexture(Path("alone/atlas.tga")), nullptr);
  EXPECT_EQ(host.LiveCount(), live);
}

TEST_F(ImageLinkCacheTest, NoTextureGivesNoViewAndTheRecordStays) {
  // Lies in the parent of links/, so "../atlas.tga" names a file that exists and decodes; that
  // case can fail only because the name leaves the folder.
  WriteTexture("atlas.tga", 8, 8);
  struct Case {
    const char* what;
    const char* bytes;
  };
  const Case cases[] = {
      {"no texture line", "rect=0,0,1,1\r\n"},
      {"empty texture name", "rect=0,0,1,1\r\ntexture=\r\n"},
      {"texture outside the folder", "rect=0,0,1,1\r\ntexture=../atlas.tga\r\n"},
      {"texture that does not exist", "rect=0,0,1,1\r\ntexture=missing.tga\r\n"},
      {"texture that does not decode", "rect=0,0,1,1\r\ntexture=broken.tga\r\n"},
  };
  WriteLink("links/broken.tga", "not an image");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Here the link file's own name is requested. Its extension is cut and replaced by the same
    // one, so it leads to the same path as the name without it.
    const std::string link = "links/link" + std::to_string(n++) + ".ilnk";
    WriteLink(link, c.bytes);
    EXPECT_EQ(cache.LoadImageLink(Path(link), false), nullptr);
    // The record depends on the link file alone and is kept even though no view came of it; the
    // retry further down builds on this.
    EXPECT_TRUE(cache.FindLinkRecord(Path(link), nullptr));
  }
  EXPECT_EQ(host.LiveCount(), 0);

  // A link file that is not there leaves no record.
  EXPECT_EQ(cache.LoadImageLink(Path("links/none.png"), false), nullptr);
  EXPECT_FALSE(cache.FindLinkRecord(Path("links/none.ilnk"), nullptr));

  // A texture that failed is tried again on the next request.
  WriteTexture("links/missing.tga", 4, 4);
  // link3 is the fourth case, the one that names missing.tga. Its link file is unchanged and only
  // the texture has appeared since, so success shows that the earlier failure was not remembered.
  const std::unique_ptr<MemoryImage> view = cache.LoadImageLink(Path("links/link3"), false);
  ExpectView(view.get(), Rect(0, 0, 1, 1), Path("links/missing.tga"));
}

TEST_F(ImageLinkCacheTest, ViewsShareOneTextureUntilTheLastIsGone) {
  WriteTexture("shared/atlas.tga", 32, 32);
  WriteLink("shared/a.ilnk", "rect=0,0,4,4\r\ntexture=atlas.tga\r\n");
  WriteLink("shared/b.ilnk", "rect=8,8,4,4\r\ntexture=atlas.tga\r\n");

  // Two links with different rectangles on one texture: the cache shares by texture path, not by
  // link.
  auto a = cache.LoadImageLink(Path("shared/a.png"), false);
  auto b = cache.LoadImageLink(Path("shared/b.png"), false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  MemoryImage* texture = cache.FindTexture(Path("shared/atlas.tga"));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(a->linkTarget, texture);
  EXPECT_EQ(b->linkTarget, texture);
  EXPECT_EQ(cache.ReferenceCount(texture), 2);

  a.reset();
  EXPECT_EQ(cache.ReferenceCount(texture), 1);
  EXPECT_EQ(cache.FindTexture(Path("shared/atlas.tga")), texture);
  EXPECT_EQ(host.LiveCount(), 2);  // the texture and the view left
  // The remaining view must still read through the shared texture: its pixel (1, 1) plus the
  // rectangle's origin (8, 8) is texel (9, 9).
  EXPECT_EQ(b->GetLinkedPixelColor(1, 1).ToInt(), Texel(9, 9));

  b.reset();
  // The texture has been deleted by now, so from here on the pointer serves only as a key for the
  // count and must not be followed.
  EXPECT_EQ(cache.ReferenceCount(texture), 0);
  EXPECT_EQ(cache.FindTexture(Path("shared/atlas.tga")), nullptr);
  EXPECT_EQ(host.LiveCount(), 0);

  // A later request loads it again.
  const auto again = cache.LoadImageLink(Path("shared/a.png"), false);
  ExpectView(again.get(), Rect(0, 0, 4, 4), Path("shared/atlas.tga"));
  EXPECT_EQ(cache.ReferenceCount(again->linkTarget), 1);
}

TEST_F(ImageLinkCacheTest, CopyOfAViewKeepsTheTextureAlive) {
  WriteTexture("copy/atlas.tga", 16, 16);
  WriteLink("copy/a.ilnk", "rect=3,4,5,6\r\ntexture=atlas.tga\r\n");
  auto view = cache.LoadImageLink(Path("copy/a"), false);
  ASSERT_NE(view, nullptr);
  // Taken before the view is reset, since the view is the only way to the target that this test
  // keeps.
  Kovra::Image* texture = view->linkTarget;

  // The copy constructor must take a reference of its own. If it only copied the pointer, dropping
  // the original would delete the texture under the copy.
  auto copy = std::make_unique<MemoryImage>(*view);
  EXPECT_EQ(cache.ReferenceCount(texture), 2);
  view.reset();
  EXPECT_EQ(cache.ReferenceCount(texture), 1);
  EXPECT_EQ(copy->linkRect, Rect(3, 4, 5, 6));
  // The last pixel of the 5x6 view: (4, 5) plus the origin (3, 4) is texel (7, 9).
  EXPECT_EQ(copy->GetLinkedPixelColor(4, 5).ToInt(), Texel(7, 9));
  copy.reset();
  EXPECT_EQ(cache.ReferenceCount(texture), 0);
  EXPECT_EQ(host.LiveCount(), 0);
}

TEST_F(ImageLinkCacheTest, LinkFileIsReadOnceAndTheTextureLoadedOnce) {
  WriteTexture("once/atlas.tga", 16, 16);
  WriteLink("once/a.ilnk", "rect=1,1,2,2\r\ntexture=atlas.tga\r\n");
  image_files::RecordingPak pak;
  image_files::Published published(&pak);
  // Counts how often exactly this path was opened, adding 1 for each equal name in the log.
  auto opensOf = [&pak](const std::string& path) {
    int count = 0;
    for (const std::string& name : pak.opened) count += name == path;
    return count;
  };

  // Staying alive is what keeps the texture in the cache; if this view were dropped before the
  // second request, the texture would be loaded again and its open count would be 2.
  const auto first = cache.LoadImageLink(Path("once/a"), false);
  ASSERT_NE(first, nullptr);
  // A changed link file is not read again.
  WriteLink("once/a.ilnk", "rect=5,5,3,3\r\ntexture=atlas.tga\r\n");
  const auto second = cache.LoadImageLink(Path("once/a.png"), false);
  ExpectView(second.get(), Rect(1, 1, 2, 2), Path("once/atlas.tga"));
  EXPECT_EQ(opensOf(Path("once/a.ilnk")), 1);
  EXPECT_EQ(opensOf(Path("once/atlas.tga")), 1);
  EXPECT_EQ(pak.openHandles, 0);
}

TEST_F(ImageLinkCacheTest, ThreadsLoadAndDropViewsTogether) {
  WriteTexture("threads/atlas.tga", 32, 32);
  WriteTexture("threads/other.tga", 8, 8);
  WriteLink("threads/a.ilnk", "rect=0,0,4,4\r\ntexture=atlas.tga\r\n");
  WriteLink("threads/b.ilnk", "rect=4,4,4,4\r\ntexture=atlas.tga\r\n");
  WriteLink("threads/c.ilnk", "rect=1,1,2,2\r\ntexture=other.tga\r\n");
  // Index k in this array belongs to index k in `rects`, which is how a thread knows the pixel its
  // view must show.
  const std::string names[] = {Path("threads/a"), Path("threads/b"), Path("threads/c")};
  const Rect rects[] = {Rect(0, 0, 4, 4), Rect(4, 4, 4, 4), Rect(1, 1, 2, 2)};

  // One view stays throughout; the threads copy it over and over (each copy
  // takes and gives back a reference) while they load and drop views of
  // their own.
  auto kept = cache.LoadImageLink(Path("threads/a"), false);
  ASSERT_NE(kept, nullptr);
  Kovra::Image* atlas = kept->linkTarget;

  std::atomic<int> wrong{0};
  // Only the four copying threads wait here, so that they begin together and compete for the same
  // reference count; the loading threads start without waiting.
  std::latch start(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      // Each round takes a reference and gives it back at once, 200,000 pairs over the four
      // threads. One lost update would leave the final count different from 1 or delete the
      // texture early.
      for (int i = 0; i < 50000; ++i) MemoryImage copy(*kept);
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 150; ++i) {
        // Each thread goes round the three links, starting at its own number, so threads 0 and 3
        // begin on the same one. No lasting view holds other.tga, so its count can fall to zero
        // and the texture be deleted and loaded again while other threads ask for it.
        const int k = (t + i) % 3;
        auto view = cache.LoadImageLink(names[k], false);
        if (view == nullptr) {
          ++wrong;
          continue;
        }
        // Pixel (1, 1) is the last one of the smallest rectangle, 2x2, so it is valid for all
        // three.
        if (view->GetLinkedPixelColor(1, 1).ToInt() != Texel(rects[k].x + 1, rects[k].y + 1))
          ++wrong;
        // The original goes first, so the reference of this thread's copy is the last it gives
        // back, at the end of the round.
        auto copy = std::make_unique<MemoryImage>(*view);
        view.reset();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // All other views are gone after the joins, so only the reference of `kept` may remain, on the
  // very texture it started with.
  EXPECT_EQ(cache.ReferenceCount(atlas), 1);
  EXPECT_EQ(cache.FindTexture(Path("threads/atlas.tga")), atlas);
  kept.reset();
  EXPECT_EQ(cache.FindTexture(Path("threads/atlas.tga")), nullptr);
  EXPECT_EQ(cache.FindTexture(Path("threads/other.tga")), nullptr);
  EXPECT_EQ(host.LiveCount(), 0);
}

// A texture may itself be a view: deleting it gives back its own target's
// reference, which comes into the cache again from inside a release.
TEST_F(ImageLinkCacheTest, ReleasingATextureThatIsAViewReleasesItsTargetToo) {
  // A plain new without a matching delete: RetainTexture below hands the image to the cache, which
  // deletes it when the last reference is released.
  auto* base = new MemoryImage();
  const std::vector<uint32_t> pixels(16, 0xFF112233u);
  base->SetBits(pixels.data(), 4, 4);
  // Each target is taken over by the cache with the first reference on it.
  auto* middle = new MemoryImage();
  // The reference has to be taken by hand before linking. SetLink adds none of its own, or the
  // single release at the end could not bring the counts to zero.
  cache.RetainTexture(base);
  middle->SetLink(base, Rect(1, 1, 2, 2));
  auto top = std::make_unique<MemoryImage>();
  cache.RetainTexture(middle);
  // A chain of two links: pixel (0, 0) here is (1, 1) of middle, which is (2, 2) of base.
  top->SetLink(middle, Rect(1, 1, 1, 1));
  EXPECT_EQ(top->GetLinkedPixelColor(0, 0).ToInt(), 0xFF112233u);
  EXPECT_EQ(host.LiveCount(), 3);

  // On a thread of its own: a release that deleted under the cache's lock
  // would never come back.
  std::promise<void> done;
  std::future<void> released = done.get_future();
  std::thread releasing([&] {
    // Sets off the whole chain: top releases middle, the cache deletes middle, and its destructor
    // releases base from within that first release.
    top.reset();
    done.set_value();
  });
  if (released.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Joining a thread that hangs would hang the test as well, and destroying it while still
    // joinable would end the program, so it is let go before the failure is reported.
    releasing.detach();
    FAIL() << "the release of a texture that is itself a view never returned";
  }
  releasing.join();
  EXPECT_EQ(cache.ReferenceCount(middle), 0);
  EXPECT_EQ(cache.ReferenceCount(base), 0);
  EXPECT_EQ(host.LiveCount(), 0);
}

TEST_F(ImageLinkCacheTest, ReleasingAnUncountedImageDoesNothing) {
  // The image lives on the stack and was never retained, so a release that deleted it regardless
  // of its count would free memory that did not come from new.
  MemoryImage image(nullptr);
  cache.ReleaseTexture(&image);
  cache.ReleaseTexture(nullptr);
  EXPECT_EQ(cache.ReferenceCount(&image), 0);
}

}  // namespace
