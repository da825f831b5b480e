// Designers' aids, started from the debug keys: a numbered screenshot of the
// application area, a dump of every live image with an HTML report of the
// memory each one takes, and a message box of video statistics. Everything
// is written below the per-user data folder (the current folder when there
// is none).
//
// Images are made and destroyed on the loading thread too, and an image
// leaves the live set under the display lock in its destructor. So the live
// set is only ever read under that lock, and an image is only touched while
// the lock is held and the image is still in the set; what the report needs
// of an image is copied out first, and the files are written without the
// lock.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "framework/device3d/D3DInterface.h"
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

namespace Kovra {
namespace {

// The dump folder may still be on its way out after the delete; creating it
// is retried a while, then the dump gives up (nothing of it can be written
// without the folder).
constexpr int kDumpFolderAttempts = 20;
constexpr uint32_t kDumpFolderRetryMs = 100;
constexpr int kThumbSize = 64;
constexpr int kThumbQuality = 80;

// The display lock for the scope, when there is a display; before one
// exists only the main thread runs.
class DisplayLock {
 public:
  explicit DisplayLock(DDInterface* display) : display_(display) {
    if (display_ != nullptr) display_->lock.Enter();
  }
  ~DisplayLock() {
    if (display_ != nullptr) display_->lock.Leave();
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  DDInterface* display_;
};

// 1234567 as "1,234,567"; byte counts are kept in 64 bits, since the sum
// over all images can pass the int range.
std::string WithCommas(int64_t value) {
  if (value < 0) return std::string();
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), 1, ',');
  return digits;
}

std::string TextureFormatName(int formatCode) {
  switch (formatCode) {
    case 1:
      return "A8R8G8B8";
    case 2:
      return "A4R4G4B4";
    case 4:
      return "R5G6B5";
    case 8:
      return "Palette8";
    default:
      return std::string();
  }
}

// Pixels copied out of an image, a surface or the widgets' drawing.
struct Picture {
  int width = 0;
  int height = 0;
  std::unique_ptr<uint32_t[]> bits;
};

// Writes a picture as a PNG file; a file the writer left half-written is
// removed, so that a failure leaves nothing behind.
bool WritePng(const std::string& path, const Picture& picture) {
  const std::string native = platform::fs::to_native(path);
  const auto image = ImageLib::Image::Borrow(picture.bits.get(), picture.width, picture.height);
  if (ImageLib::WritePNGImage(native, *image)) return true;
  std::remove(native.c_str());
  return false;
}

bool WriteJpeg(const std::string& path, const Picture& picture, int quality) {
  const std::string native = platform::fs::to_native(path);
  const auto image = ImageLib::Image::Borrow(picture.bits.get(), picture.width, picture.height);
  if (ImageLib::WriteJPEGImage(native, *image, quality)) return true;
  std::remove(native.c_str());
  return false;
}

// Reads a surface back through an image of our own that only borrows it, so
// that whoever owns the surface keeps it and its form. Called under the
// display lock: nothing draws into the surface meanwhile.
Picture ReadSurface(DDInterface* display, const std::shared_ptr<platform::Surface>& surface) {
  Picture picture;
  DDImage reader(display);
  reader.SetSurface(surface);
  if (ImageLib::SizeAllowed(reader.width, reader.height) && reader.width > 0 && reader.height > 0 &&
      reader.GetBits() != nullptr) {
    picture.width = reader.width;
    picture.height = reader.height;
    picture.bits = std::move(reader.bits);
  }
  reader.SetSurface(nullptr);
  return picture;
}

// The frame the 3D device shows, when it has one of the given size.
Picture ReadDeviceFrame(DDInterface* display, int width, int height) {
  Picture picture;
  if (display == nullptr || !display->is3D || !display->d3dInterface) return picture;
  CriticalSectionLock lock(display->lock);
  std::vector<uint32_t> pixels;
  int w = 0;
  int h = 0;
  if (!display->d3dInterface->ReadBackFrame(pixels, w, h) || w != width || h != height)
    return picture;
  picture.width = w;
  picture.height = h;
  picture.bits.reset(new uint32_t[pixels.size()]);
  std::copy(pixels.begin(), pixels.end(), picture.bits.get());
  return picture;
}

// The number of a screenshot name: "image" (any letter case, since the file
// functions find names without regard to case) followed by a decimal
// number; what follows the number does not matter.
bool ScreenshotNumber(const std::string& name, int64_t& number) {
  static const std::string kPrefix = "image";
  if (name.size() <= kPrefix.size() || StringToLower(name.substr(0, kPrefix.size())) != kPrefix)
    return false;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  if (*first == '+') ++first;
  // Numbers out of range name no screenshot this program could have made.
  const auto result = std::from_chars(first, last, number);
  return result.ec == std::errc() && number < std::numeric_limits<int64_t>::max();
}

// The memory one image takes, by kind, and what the report shows of it.
struct ImageFigures {
  MemoryImage* image = nullptr;
  DDImage* displayImage = nullptr;  // the same image, when it is a display image
  int width = 0;
  int height = 0;
  int64_t bits = 0;
  int64_t palette = 0;
  int64_t surface = 0;
  int64_t texture = 0;
  int64_t nativeAlpha = 0;
  int64_t rlAlpha = 0;
  int64_t rlAdditive = 0;
  int textureFormat = 0;
  bool isVolatile = false;
  bool forced = false;
  bool hasAlpha = false;
  bool hasTrans = false;
  std::string filePath;

  int64_t Total() const {
    return bits + palette + surface + texture + nativeAlpha + rlAlpha + rlAdditive;
  }
};

// Tells the display images among the live images. With a display, they are
// the ones registered with it: an image is registered only once it is fully
// made and leaves before the rest of it is taken apart, so no object half
// destroyed by another thread is ever looked at. Without a display only the
// main thread makes images.
class DisplayImages {
 public:
  explicit DisplayImages(DDInterface* display) : display_(display) {
    if (display_ == nullptr) return;
    for (DDImage* image : display_->displayImages) registered_.insert(image);
  }
  DDImage* Find(MemoryImage* image) const {
    if (display_ == nullptr) return dynamic_cast<DDImage*>(image);
    return registered_.count(image) != 0 ? static_cast<DDImage*>(image) : nullptr;
  }

 private:
  DDInterface* display_;
  std::set<const MemoryImage*> registered_;
};

ImageFigures FiguresOf(MemoryImage* image, DDImage* displayImage) {
  ImageFigures f;
  f.image = image;
  f.displayImage = displayImage;
  f.width = image->width;
  f.height = image->height;
  const int64_t pixels = int64_t{image->width} * int64_t{image->height};
  if (image->bits) f.bits = pixels * 4;
  if (image->colorTable) f.palette = pixels + 1024;
  if (displayImage != nullptr && displayImage->HasSurface()) f.surface = pixels * 4;
  if (image->textureData != nullptr) {
    f.texture = image->textureData->textureBytes;
    f.textureFormat = image->textureData->formatCode;
  }
  if (image->nativeAlphaData) f.nativeAlpha = image->colorTable ? 1024 : pixels * 4;
  if (image->rlAlphaData) f.rlAlpha = pixels;
  if (image->rlAdditiveData) f.rlAdditive = pixels;
  f.isVolatile = image->Volatile;
  f.forced = image->Forced;
  f.hasAlpha = image->HasAlpha;
  f.hasTrans = image->HasTrans;
  f.filePath = image->filePath;
  return f;
}

// The pixels of a live image, for the dump; the image itself is left as it
// is. Called under the display lock.
Picture CopyPicture(KovraAppBase& app, const ImageFigures& figures) {
  MemoryImage* image = figures.image;
  if (image->width <= 0 || image->height <= 0 ||
      !ImageLib::SizeAllowed(image->width, image->height))
    return Picture();
  const DDImage* displayImage = figures.displayImage;
  if (displayImage != nullptr && displayImage->surface && !image->bits && !image->colorTable)
    return ReadSurface(displayImage->display, displayImage->surface);

  MemoryImage copy(*image);
  // Pixels kept only in the textures: read back into the copy (the copy's
  // bits then match the source's version, so the textures are current).
  if (!image->bits && !image->colorTable && !image->nativeAlphaData &&
      image->textureData != nullptr) {
    copy.textureData = image->textureData;
    app.ReadBackImageTexture(&copy);
    copy.textureData = nullptr;
  }
  Picture picture;
  if (copy.GetBits() != nullptr) {
    picture.width = copy.width;
    picture.height = copy.height;
    picture.bits = std::move(copy.bits);
  }
  return picture;
}

// A 64 x 64 point sample of a picture.
Picture Thumbnail(const Picture& source) {
  Picture thumb;
  thumb.width = kThumbSize;
  thumb.height = kThumbSize;
  thumb.bits.reset(new uint32_t[kThumbSize * kThumbSize]);
  for (int y = 0; y < kThumbSize; ++y) {
    const int sy = static_cast<int>(source.height * (y + 0.5)) / kThumbSize;
    for (int x = 0; x < kThumbSize; ++x) {
      const int sx = static_cast<int>(source.width * (x + 0.5)) / kThumbSize;
      thumb.bits[y * kThumbSize + x] =
          source.bits[static_cast<size_t>(sy) * static_cast<size_t>(source.width) +
                      static_cast<size_t>(sx)];
    }
  }
  return thumb;
}

std::string Cell(const std::string& text) {
  return "<TD>" + (text.empty() ? std::string("&nbsp;") : text) + "</TD>";
}

std::string BytesCell(const std::string& label, int64_t bytes) {
  return Cell(bytes != 0 ? label + WithCommas(bytes) : std::string());
}

std::string FlagCell(const char* name, bool set) { return Cell(set ? name : ""); }

std::string ReportRow(const ImageFigures& f, const std::string& img, const std::string& thumb) {
  std::string row = "<TR>";
  row += "<TD><A HREF=" + img + "><IMG SRC=" + thumb + " WIDTH=" + std::to_string(kThumbSize) +
         " HEIGHT=" + std::to_string(kThumbSize) + "></A></TD>";
  row += "<TD ALIGN=RIGHT>" + std::to_string(f.width) + " x " + std::to_string(f.height) + "<BR>" +
         WithCommas(f.Total()) + " bytes</TD>";
  row += BytesCell("mBits<BR>", f.bits);
  row += BytesCell("Palletized<BR>", f.palette);
  row += BytesCell("DDSurface<BR>", f.surface);
  row += BytesCell("Texture<BR>" + TextureFormatName(f.textureFormat) + "<BR>", f.texture);
  row += FlagCell("Volatile", f.isVolatile);
  row += FlagCell("Forced", f.forced);
  row += FlagCell("HasAlpha", f.hasAlpha);
  row += FlagCell("HasTrans", f.hasTrans);
  row += BytesCell("NativeAlpha<BR>", f.nativeAlpha);
  row += BytesCell("RLAlpha<BR>", f.rlAlpha);
  row += BytesCell("RLAdditive<BR>", f.rlAdditive);
  row += Cell(f.filePath);
  row += "</TR>";
  return row;
}

// The local time as asctime writes it (with its line end).
std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64] = {};
  if (asctime_r(&local, text) == nullptr) return std::string();
  return text;
}

// A text file written in parts; a failed write is not retried.
class TextFile {
 public:
  explicit TextFile(const std::string& path)
      : file_(std::fopen(platform::fs::to_native(path).c_str(), "wb")) {}
  ~TextFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::string& text) {
    if (file_ != nullptr) std::fwrite(text.data(), 1, text.size(), file_);
  }

 private:
  std::FILE* file_;
};

}  // namespace

// ---- Screenshot ------------------------------------------------------------------

void KovraAppBase::TakeScreenshot() {
  const std::string folder = GetAppDataFolder() + "_screenshots";
  CreateDirectoryPath(folder);
  const std::string prefix = folder + "/";

  int64_t highest = 0;
  for (const platform::fs::Entry& entry : platform::fs::list(prefix + "*.png")) {
    int64_t number = 0;
    if (ScreenshotNumber(entry.name, number) && number > highest) highest = number;
  }
  const std::string name = prefix + "image" + std::to_string(highest + 1) + ".png";

  Picture picture;
  if (ddInterface != nullptr && ddInterface->drawSurface) {
    // 3D off: the frame is in the draw surface. The display keeps its
    // reference to it; the lock keeps the cursor thread and the loading
    // thread off it while it is read.
    CriticalSectionLock lock(ddInterface->lock);
    if (ddInterface->drawSurface) picture = ReadSurface(ddInterface, ddInterface->drawSurface);
  } else if (width > 0 && height > 0 && ImageLib::SizeAllowed(width, height)) {
    // 3D on: the frame is the device's. Where the device cannot give it
    // back, the widgets are drawn anew into an image of the application's
    // size.
    picture = ReadDeviceFrame(ddInterface, width, height);
    if (!picture.bits) {
      MemoryImage image(this);
      image.Create(width, height);
      image.ClearPixels();
      if (widgetManager != nullptr) {
        Graphics g(&image);
        widgetManager->DrawWidgetsToImage(g);
      }
      if (image.GetBits() != nullptr && image.width == width && image.height == height) {
        picture.width = width;
        picture.height = height;
        picture.bits = std::move(image.bits);
      }
    }
  }
  if (!picture.bits) return;
  // The screen has no transparency: what no widget drew shows black there,
  // and what was drawn shows in full.
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  for (size_t i = 0; i < count; ++i) picture.bits[i] |= 0xFF000000u;

  WritePng(name, picture);
  // The time spent writing must not make the loop catch up.
  ClearUpdateBacklog();
}

// ---- Image dump --------------------------------------------------------------------

void KovraAppBase::DumpImages() {
  const std::string dump = GetAppDataFolder() + "_dump";
  DeleteDirectoryTree(dump);
  bool made = false;
  for (int attempt = 0; attempt < kDumpFolderAttempts && !made; ++attempt) {
    if (attempt > 0) platform::clock::wait_ms(kDumpFolderRetryMs);
    CreateDirectoryPath(dump);
    const auto attributes = platform::fs::attributes(dump);
    made = attributes && attributes->is_directory;
  }
  if (!made) return;

  TextFile html(dump + "/imagelist.html");
  if (!html.IsOpen()) return;
  html.Write("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>");
  html.Write(LocalTimeText());
  html.Write("</B></FONT><BR>");

  std::vector<ImageFigures> figures;
  {
    DisplayLock lock(ddInterface);
    const DisplayImages displayImages(ddInterface);
    figures.reserve(liveImages.size());
    for (MemoryImage* image : liveImages)
      figures.push_back(FiguresOf(image, displayImages.Find(image)));
  }
  std::stable_sort(
      figures.begin(), figures.end(),
      [](const ImageFigures& a, const ImageFigures& b) { return a.Total() > b.Total(); });

  ImageFigures sums;
  int64_t total = 0;
  for (const ImageFigures& f : figures) {
    total += f.Total();
    sums.bits += f.bits;
    sums.palette += f.palette;
    sums.surface += f.surface;
    sums.texture += f.texture;
    sums.nativeAlpha += f.nativeAlpha;
    sums.rlAlpha += f.rlAlpha;
    sums.rlAdditive += f.rlAdditive;
  }
  html.Write("Total Image Allocation: " + WithCommas(total) + " bytes<BR>");
  html.Write("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>");

  for (size_t n = 0; n < figures.size(); ++n) {
    const ImageFigures& f = figures[n];
    char img[32];
    char thumb[32];
    std::snprintf(img, sizeof img, "img%04d.png", static_cast<int>(n));
    std::snprintf(thumb, sizeof thumb, "thumb%04d.jpg", static_cast<int>(n));
    html.Write(ReportRow(f, img, thumb));

    Picture picture;
    {
      DisplayLock lock(ddInterface);
      // An image destroyed since the figures were taken is skipped; one
      // made since at the same address is at least of the same size.
      if (liveImages.count(f.image) != 0 && f.image->width == f.width &&
          f.image->height == f.height)
        picture = CopyPicture(*this, f);
    }
    if (!picture.bits) continue;
    WriteJpeg(dump + "/" + thumb, Thumbnail(picture), kThumbQuality);
    WritePng(dump + "/" + img, picture);
  }

  std::string totals = "<TD>Totals</TD>";
  for (int64_t value : {total, sums.bits, sums.palette, sums.surface, sums.texture})
    totals += "<TD>" + WithCommas(value) + "</TD>";
  for (int i = 0; i < 4; ++i) totals += "<TD>&nbsp;</TD>";
  for (int64_t value : {sums.nativeAlpha, sums.rlAlpha, sums.rlAdditive})
    totals += "<TD>" + WithCommas(value) + "</TD>";
  totals += "<TD>&nbsp;</TD>";
  totals += "</TABLE></CENTER></BODY></HTML>";
  html.Write(totals);
}

// ---- Video statistics -----------------------------------------------------------------

void KovraAppBase::BuildVideoStats() {
  // The platform's display has no query for the video memory, so the
  // figures are 0 and 0.
  const int64_t videoTotal = 0;
  const int64_t videoFree = 0;

  // Format codes 1, 2, 4 and 8, by their bit.
  constexpr int kFormatCodes[] = {1, 2, 4, 8};
  int formatCount[4] = {};
  int64_t formatBytes[4] = {};
  int64_t textureTotal = 0;
  size_t imageCount = 0;
  {
    DisplayLock lock(ddInterface);
    imageCount = liveImages.size();
    for (const MemoryImage* image : liveImages) {
      const TextureGrid* grid = image->textureData;
      if (grid == nullptr) continue;
      textureTotal += grid->textureBytes;
      for (int i = 0; i < 4; ++i) {
        if (grid->formatCode != kFormatCodes[i]) continue;
        ++formatCount[i];
        formatBytes[i] += grid->textureBytes;
      }
    }
  }

  // Every system this runs on is one 3D is recommended for.
  const bool recommended = true;
  const char* verdict = recommended ? "Recommended" : Is3DSupported() ? "Supported" : "Unsupported";

  std::string text;
  text += FormatString("3D-Mode is %s (3D is %s on this system)\r\n\r\n",
                       Is3DActive() ? "On" : "Off", verdict);
  text += FormatString("Num Images: %d\r\n", static_cast<int>(imageCount));
  text += FormatString("Num Sounds: %d\r\n",
                       soundManager != nullptr ? soundManager->GetNumSounds() : 0);
  text +=
      FormatString("Video Memory: %s/%s KB\r\n", WithCommas((videoTotal - videoFree) >> 10).c_str(),
                   WithCommas(videoTotal >> 10).c_str());
  text += FormatString("Texture Memory: %s KB\r\n", WithCommas(textureTotal >> 10).c_str());
  for (int i = 0; i < 4; ++i)
    text += FormatString("%s: %d - %s KB\r\n", TextureFormatName(kFormatCodes[i]).c_str(),
                         formatCount[i], WithCommas(formatBytes[i] >> 10).c_str());

  ShowMessageBoxA(text, "Video Stats", 0);
  lastReinitTime = platform::clock::tick_ms();
}

}  // namespace Kovra
