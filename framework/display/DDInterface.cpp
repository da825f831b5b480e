// The display with 3D off: the driver object, the primary surface (a flip
// chain in full screen), the draw surface every frame is drawn into, the
// presentation by blit or flip, and the save-under software cursor that the
// cursor thread moves between frames. With 3D on it makes no surfaces and
// hands over to the Direct3D back-end.
#include "framework/display/DDInterface.h"

#include <algorithm>
#include <climits>

#include "framework/app/KovraAppBase.h"
#include "framework/base/ResultCodes.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/display/CursorDrawer.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "platform/clock.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace Kovra {

namespace {

// The platform's rectangle holds edges, not a size: Rect(10, 20, 30, 40) becomes {10, 20, 40, 60},
// with right and bottom one past the last pixel.
platform::Rect ToPlatform(const Rect& r) {
  return platform::Rect{r.x, r.y, r.x + r.width, r.y + r.height};
}

Rect Moved(const Rect& r, int dx, int dy) { return Rect(r.x + dx, r.y + dy, r.width, r.height); }

// Euclid's algorithm: for 1024 and 768 the remainders are 256 and then 0, so the result is 256. It
// returns 0 when both arguments are 0, which Reduce has to check for.
int Gcd(int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The ratio of a size, reduced.
void Reduce(int w, int h, int& num, int& den) {
  // 1024 x 768 has the divisor 256 and reduces to 4:3. A 0 x 0 size has the divisor 0 and gives
  // 0:0 instead of dividing by it.
  const int g = Gcd(w, h);
  num = g != 0 ? w / g : 0;
  den = g != 0 ? h / g : 0;
}

// Shared by the draw surface, the two cursor areas and display surfaces not asked for in video
// memory, so blits between them stay within system memory.
constexpr uint32_t kDrawSurfaceCaps =
    platform::dd::DDSCAPS_OFFSCREENPLAIN | platform::dd::DDSCAPS_SYSTEMMEMORY;

}  // namespace

DDInterface::DDInterface(KovraAppBase* application)
    : app(application), d3dInterface(std::make_unique<D3DInterface>()) {}

ImageHost* DDInterface::GetImageHost() const { return app; }

DDInterface::~DDInterface() {
  CriticalSectionLock guard(lock);
  // Runs first, while the driver object is still there to leave the cooperative level and give up
  // the surfaces.
  ReleaseSurfaces();
  // Images that outlive the display keep their pixels and forget it.
  for (DDImage* image : std::set<DDImage*>(displayImages)) {
    // The loop walks a copy of the set, so an image that removes itself from displayImages
    // meanwhile cannot invalidate the iteration. The image's display pointer is cleared last,
    // after its surface has been let go.
    image->DeleteSurface();
    image->surface.reset();
    image->lockCount = 0;
    image->display = nullptr;
  }
  displayImages.clear();
  directDraw.reset();
  d3dInterface.reset();
  cursorDrawer.reset();
}

// ---- Results ----------------------------------------------------------------------

std::string DDInterface::ResultToString(int result) {
  switch (result) {
    case RESULT_OK:
      return "RESULT_OK";
    case RESULT_FAIL:
      return "RESULT_FAIL";
    case RESULT_DD_CREATE_FAIL:
      return "RESULT_DD_CREATE_FAIL";
    case RESULT_SURFACE_FAIL:
      return "RESULT_SURFACE_FAIL";
    case RESULT_EXCLUSIVE_FAIL:
      return "RESULT_EXCLUSIVE_FAIL";
    case RESULT_DISPCHANGE_FAIL:
      return "RESULT_DISPCHANGE_FAIL";
    case RESULT_INVALID_COLORDEPTH:
      return "RESULT_INVALID_COLORDEPTH";
    default:
      return "RESULT_UNKNOWN";
  }
}

// Returns true on failure, so callers write "if (RecordFailure(...)) return". errorText keeps the
// latest failure: a successful call leaves the old text in place.
bool DDInterface::RecordFailure(uint32_t result, const std::string& callName) {
  if (!Failed(result)) return false;
  errorText = FormatString("%s: %s", callName.c_str(), GetDirectXErrorString(result).c_str());
  return true;
}

// ---- The native format --------------------------------------------------------------

void DDInterface::SetNativeFormat(uint32_t bpp, uint32_t red, uint32_t green, uint32_t blue) {
  // Derives all per-channel data from the three masks. For a red mask of 0xF800 the shift is 11
  // and the bit count 5. Image code reads these fields and tables when it converts pixels, so they
  // have to match the surfaces' real format.
  bitsPerPixel = bpp;
  redMask = red;
  greenMask = green;
  blueMask = blue;
  uint32_t* shifts[3] = {&redShift, &greenShift, &blueShift};
  uint32_t* counts[3] = {&redBits, &greenBits, &blueBits};
  std::unique_ptr<int[]>* clamps[3] = {&redClampTable, &greenClampTable, &blueClampTable};
  uint32_t* channels[3] = {redChannelTable, greenChannelTable, blueChannelTable};
  const uint32_t masks[3] = {red, green, blue};
  for (int k = 0; k < 3; ++k) {
    const uint32_t mask = masks[k];
    // The search for the lowest set bit would not end on a mask of 0. Such a channel gets a bit
    // count of 0, a single clamp entry and a channel table of zeros.
    if (mask != 0) {
      uint32_t shift = 0;
      while (((mask >> shift) & 1u) == 0) ++shift;
      *shifts[k] = shift;
    }
    uint32_t count = 0;
    // Measures from the lowest to the highest set bit. The loop bound keeps the shift amount below
    // 32, beyond which a 32-bit shift is undefined.
    for (uint32_t i = 0; *shifts[k] + i < 32; ++i)
      if ((mask >> (*shifts[k] + i)) != 0) count = i + 1;
    *counts[k] = count;
    // Channels wider than 8 bits do not occur; the table stays bounded.
    const uint32_t top = (1u << std::min<uint32_t>(count, 16)) - 1;
    // Big enough for the sum of two full channel values: with 5 bits top is 31, two of them add up
    // to 62, and the 63 entries map 0..62 to at most 31. Additive drawing can then saturate by
    // lookup.
    const size_t entries = 2 * static_cast<size_t>(top) + 1;
    clamps[k]->reset(new int[entries]);
    for (size_t i = 0; i < entries; ++i)
      (*clamps[k])[i] = static_cast<int>(std::min<size_t>(i, top));
    // Maps an 8-bit value to its place in the pixel: for mask 0xF800, 255 gives 0xF800 and 128
    // gives 0x7C7C, cut by the mask to 0x7800. The product is taken in 64 bits because 255 times a
    // mask in the top byte does not fit in 32.
    for (uint32_t i = 0; i < 256; ++i)
      channels[k][i] = static_cast<uint32_t>((static_cast<uint64_t>(i) * mask / 255) & mask);
  }
}

// Sets up a display without a window or a primary surface: the caller supplies the pixel format
// that would otherwise be read from the primary. An existing driver object is kept. If none can be
// created, CreateDisplaySurface later answers with DDERR_GENERIC.
void DDInterface::InitOffscreen(const platform::PixelFormat& format, int pitchPadding) {
  CriticalSectionLock guard(lock);
  if (!directDraw) platform::Display::create(directDraw);
  surfacePitchPadding = pitchPadding;
  is3D = false;
  SetNativeFormat(format.bits_per_pixel, format.red_mask, format.green_mask, format.blue_mask);
  // Standard order means blue in the lowest bits and red in the highest, as in 0x001F < 0x07E0 <
  // 0xF800. The rotated blit picks its fixed-layout pixel writers by this flag.
  gStandardChannelOrder =
      format.blue_mask < format.green_mask && format.green_mask < format.red_mask;
}

// Creates a surface in the display's native format for an image. `out` is emptied first, so a
// refused request does not leave the caller holding an earlier surface. With 3D on there are no
// such surfaces and the call fails.
uint32_t DDInterface::CreateDisplaySurface(int w, int h, bool inVideoMemory,
                                           std::shared_ptr<platform::Surface>& out) {
  CriticalSectionLock guard(lock);
  out.reset();
  if (!directDraw || is3D) return platform::dd::DDERR_GENERIC;
  platform::SurfaceDesc desc;
  desc.caps = inVideoMemory
                  ? (platform::dd::DDSCAPS_OFFSCREENPLAIN | platform::dd::DDSCAPS_VIDEOMEMORY)
                  : kDrawSurfaceCaps;
  desc.width = w;
  desc.height = h;
  desc.format = platform::PixelFormat{bitsPerPixel, redMask, greenMask, blueMask, 0};
  desc.pitch_padding = surfacePitchPadding;
  const uint32_t result = directDraw->create_surface(desc, out);
  if (Failed(result)) return result;
  // Without a primary, as after InitOffscreen, the requested format stands in for it.
  const platform::PixelFormat primary = primarySurface ? primarySurface->format() : *desc.format;
  gStandardChannelOrder =
      primary.blue_mask < primary.green_mask && primary.green_mask < primary.red_mask;
  // The depth is judged after creation, so the new surface has to be dropped again before the
  // error is returned.
  if (primary.bits_per_pixel != 16 && primary.bits_per_pixel != 32) {
    out.reset();
    return platform::dd::DDERR_INVALIDPIXELFORMAT;
  }
  return result;
}

// ---- Images ---------------------------------------------------------------------------

void DDInterface::AddDisplayImage(DDImage* image) {
  CriticalSectionLock guard(lock);
  // The set holds plain pointers and owns nothing. An image must be taken out before it is
  // destroyed, because the destructor visits whatever is still in here.
  displayImages.insert(image);
}

void DDInterface::RemoveDisplayImage(DDImage* image) {
  CriticalSectionLock guard(lock);
  displayImages.erase(image);
}

void DDInterface::ForgetImage(MemoryImage* image) {
  if (d3dInterface) d3dInterface->RemoveImageTextures(image);
}

// Replaces the image that stands for the whole frame. In 2D it wraps drawSurface, so drawing into
// it lands in the buffer Redraw presents. In 3D it has a size but no surface and is closed to
// software drawing. Pointers to the previous screen image are dangling after this call.
void DDInterface::RebuildScreenImage() {
  CriticalSectionLock guard(lock);
  delete screenImage;
  screenImage = new DDImage(this);
  if (!is3D) {
    screenImage->SetSurface(drawSurface);
    screenImage->noSoftwareAccess = false;
    screenImage->inVideoMemory = false;
  } else {
    screenImage->width = drawWidth;
    screenImage->height = drawHeight;
    screenImage->noSoftwareAccess = true;
    screenImage->inVideoMemory = true;
  }
  screenImage->SetAlphaFlags(false, false);
}

// ---- Init and release ----------------------------------------------------------------

namespace {

// A size and its reduced ratio, as the start-up log shows them.
void LogSize(const wchar_t* format, int width, int height) {
  int num = 0;
  int den = 0;
  Reduce(width, height, num, den);
  // The casts match the %4lu fields and the ratio goes to the two %2d fields, so a format passed
  // to LogSize must take these four values in this order.
  OutputDebug(format, static_cast<unsigned long>(width), static_cast<unsigned long>(height), num,
              den);
}

}  // namespace

// Can be called again to rebuild everything. ReleaseSurfaces comes before TakeWindowAndSizes
// because it resets the cooperative level of the old window. On an early return `initialised`
// stays false, so Redraw refuses to present, and surfaces made so far remain until the next
// release.
int DDInterface::Init(platform::Window* newWindow, bool isWindowed) {
  CriticalSectionLock guard(lock);
  initialised = false;
  ReleaseSurfaces();
  // Copied on each Init, so clearing threeDWanted in Redraw after a device failure makes the next
  // Init come up in 2D. Without an application the flag keeps its value.
  if (app != nullptr) is3D = app->threeDWanted;
  // Its failure is reported only after the requested size is logged.
  const uint32_t created = is3D ? platform::dd::DD_OK : platform::Display::create(directDraw);
  TakeWindowAndSizes(newWindow, isWindowed);
  LogSize(L"Application requests %4lu x %4lu [%2d:%2d]\n", drawWidth, drawHeight);
  if (!is3D && RecordFailure(created, "DirectDrawCreate")) {
    directDraw.reset();
    return RESULT_DD_CREATE_FAIL;
  }

  LogModeSizes();
  // With 3D on, ReleaseSurfaces has left no driver object, and both methods then return RESULT_OK
  // without creating anything.
  const int surfaces = windowed ? CreateWindowedSurfaces() : CreateFullScreenSurfaces();
  if (surfaces != RESULT_OK) return surfaces;
  LogSize(L"Draw buffer is       %4lu x %4lu [%2d:%2d]\n", drawWidth, drawHeight);
  TakeRefreshRate();
  // The save-under areas are made for 2D alone: in 3D the cursor is drawn into the frame just
  // before it is presented.
  if (is3D) {
    // No primary to take a format from: a marker depth over 8:8:8 masks.
    SetNativeFormat(0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF);
  } else if (const int areas = CreateCursorAreas(); areas != RESULT_OK) {
    return areas;
  }
  // Has to follow the creation of drawSurface, which the 2D screen image wraps.
  RebuildScreenImage();
  return FinishInit();
}

// Without an application the draw size and colour depth keep their earlier values. The display
// takes the same size as the draw buffer, so a full present is not scaled. The cursor counts as
// not shown, since the new surfaces hold no saved background yet.
void DDInterface::TakeWindowAndSizes(platform::Window* newWindow, bool isWindowed) {
  window = newWindow;
  if (app != nullptr) {
    drawWidth = app->width;
    drawHeight = app->height;
    colourDepth = static_cast<uint32_t>(app->colourDepth);
  }
  displayWidth = drawWidth;
  displayHeight = drawHeight;
  presentationRect = Rect(0, 0, drawWidth, drawHeight);
  windowed = isWindowed;
  cursorShown = false;
}

void DDInterface::LogModeSizes() const {
  if (windowed) {
    int appNum = 4;
    int appDen = 3;
    if (app != nullptr) {
      appNum = app->aspectRatio.mNumerator;
      appDen = app->aspectRatio.mDenominator;
    }
    OutputDebug(L"Hack aspect is                   [%2d:%2d]\n", appNum, appDen);
    LogSize(L"Window is            %4lu x %4lu [%2d:%2d]\n", displayWidth, displayHeight);
  } else {
    const platform::DesktopInfo desktop = platform::desktop();
    LogSize(L"Desktop is           %4lu x %4lu [%2d:%2d]\n", desktop.width, desktop.height);
    LogSize(L"Display is           %4lu x %4lu [%2d:%2d]\n", displayWidth, displayHeight);
  }
}

int DDInterface::CreateWindowedSurfaces() {
  namespace dd = platform::dd;
  if (!directDraw) return RESULT_OK;
  directDraw->set_cooperative_level(window, dd::DDSCL_NORMAL);
  platform::SurfaceDesc desc;
  desc.caps = dd::DDSCAPS_PRIMARYSURFACE;
  const uint32_t result = directDraw->create_surface(desc, primarySurface);
  // Tested before RecordFailure, so a wrong desktop depth comes back as its own result code and
  // errorText is left alone.
  if (result == dd::DDERR_INVALIDPIXELFORMAT) return RESULT_INVALID_COLORDEPTH;
  if (RecordFailure(result, "CreateSurface Windowed Primary")) return RESULT_SURFACE_FAIL;
  return CreateDrawSurfaceAndClipper("CreateSurface Windowed DrawSurface",
                                     "CreateClipper Windowed");
}

int DDInterface::CreateFullScreenSurfaces() {
  namespace dd = platform::dd;
  if (!directDraw) return RESULT_OK;
  // DirectDraw wants exclusive full-screen access before the display mode is changed and before a
  // flip chain is created, so these steps keep this order.
  if (RecordFailure(
          directDraw->set_cooperative_level(window, dd::DDSCL_EXCLUSIVE | dd::DDSCL_FULLSCREEN),
          "SetCooperativeLevel FullScreen"))
    return RESULT_EXCLUSIVE_FAIL;
  if (RecordFailure(
          directDraw->set_display_mode(displayWidth, displayHeight, static_cast<int>(colourDepth)),
          "SetDisplayMode FullScreen"))
    return RESULT_DISPCHANGE_FAIL;
  platform::SurfaceDesc desc;
  desc.caps = dd::DDSCAPS_PRIMARYSURFACE | dd::DDSCAPS_FLIP | dd::DDSCAPS_COMPLEX;
  // One back buffer makes a two-surface chain. It is created together with the primary and fetched
  // from it below, not created separately.
  desc.back_buffer_count = 1;
  const uint32_t result = directDraw->create_surface(desc, primarySurface);
  if (result == dd::DDERR_INVALIDPIXELFORMAT) return RESULT_INVALID_COLORDEPTH;
  if (RecordFailure(result, "CreateSurface FullScreen Primary")) return RESULT_SURFACE_FAIL;
  if (RecordFailure(primarySurface->get_attached_surface(dd::DDSCAPS_BACKBUFFER, backBuffer),
                    "GetAttachedSurface"))
    return RESULT_SURFACE_FAIL;
  const int rest = CreateDrawSurfaceAndClipper("CreateSurface FullScreen DrawSurface",
                                               "CreateClipper FullScreen");
  if (rest != RESULT_OK) return rest;
  // With page flipping off, Redraw blits straight to the primary, so the surface that GDI draws on
  // is made the visible one.
  if (app != nullptr && !app->allowPageFlip) directDraw->flip_to_gdi_surface();
  return RESULT_OK;
}

// After the primary: the native format taken from it, the draw surface in
// that format and the clipper that keeps presents inside the window.
int DDInterface::CreateDrawSurfaceAndClipper(const char* drawSurfaceName, const char* clipperName) {
  // The primary's format is not requested but read back, and everything else follows it. Depths
  // other than 16 and 32 are refused before any native table is built.
  const platform::PixelFormat format = primarySurface->format();
  gStandardChannelOrder =
      format.blue_mask < format.green_mask && format.green_mask < format.red_mask;
  if (format.bits_per_pixel != 16 && format.bits_per_pixel != 32) return RESULT_INVALID_COLORDEPTH;
  SetNativeFormat(format.bits_per_pixel, format.red_mask, format.green_mask, format.blue_mask);

  platform::SurfaceDesc desc;
  desc.caps = kDrawSurfaceCaps;
  desc.width = drawWidth;
  desc.height = drawHeight;
  desc.format = format;
  if (RecordFailure(directDraw->create_surface(desc, drawSurface), drawSurfaceName))
    return RESULT_SURFACE_FAIL;

  std::unique_ptr<platform::Clipper> clipper;
  if (RecordFailure(directDraw->create_clipper(0, clipper), clipperName)) return RESULT_FAIL;
  // A clipper that cannot take the window is not treated as an error: the primary then simply goes
  // without one.
  if (platform::dd::succeeded(clipper->set_window(0, window)))
    primarySurface->set_clipper(clipper.get());
  // The primary keeps what it needs of the clipper: the window.
  clipper_ = std::move(clipper);
  return RESULT_OK;
}

// A rate the platform cannot vouch for (none, or outside 60..100 Hz)
// means the frame timing cannot lean on the vertical blank.
void DDInterface::TakeRefreshRate() {
  // Ends with a rate within 60..100 and tells the application when that rate is not a true
  // reading. 144 Hz, for instance, becomes 100 and sets vsyncBroken; 75 Hz is taken as it is. The
  // flag is set here but not cleared.
  bool rateBroken = false;
  if (directDraw) {
    uint32_t hz = 0;
    if (platform::dd::failed(directDraw->get_monitor_frequency(hz)) || hz < 60) {
      rateBroken = true;
      hz = 60;
    }
    refreshRate = hz;
  }
  // Needed for the path without a driver object, where refreshRate still holds its earlier value.
  if (refreshRate < 60) {
    refreshRate = 60;
    rateBroken = true;
  }
  if (refreshRate > 100) {
    refreshRate = 100;
    rateBroken = true;
  }
  if (rateBroken && app != nullptr) app->vsyncBroken = true;
  // Whole milliseconds, rounded down: 60 Hz gives 16, 75 Hz gives 13 and 100 Hz gives 10. The
  // limits above also rule out a division by zero.
  msPerRefresh = 1000 / refreshRate;
}

int DDInterface::CreateCursorAreas() {
  if (!CreateCursorArea(oldCursorAreaSurface, oldCursorAreaImage, "CreateSurface OldCursorArea"))
    return RESULT_SURFACE_FAIL;
  if (!CreateCursorArea(newCursorAreaSurface, newCursorAreaImage, "CreateSurface NewCursorArea"))
    return RESULT_SURFACE_FAIL;
  return RESULT_OK;
}

// A cursor-area surface in the draw surface's memory and format, wrapped in
// an image that has neither transparent nor translucent pixels.
bool DDInterface::CreateCursorArea(std::shared_ptr<platform::Surface>& area, DDImage*& image,
                                   const char* name) {
  platform::SurfaceDesc desc;
  desc.caps = kDrawSurfaceCaps;
  // An unset cursor size still gives a valid surface of one pixel.
  desc.width = std::max(cursorAreaWidth, 1);
  desc.height = std::max(cursorAreaHeight, 1);
  desc.format = primarySurface
                    ? primarySurface->format()
                    : platform::PixelFormat{bitsPerPixel, redMask, greenMask, blueMask, 0};
  if (!directDraw) return false;
  if (RecordFailure(directDraw->create_surface(desc, area), name)) return false;
  // The display owns this image through a plain pointer, and ReleaseSurfaces deletes it.
  image = new DDImage(this);
  image->SetSurface(area);
  image->SetAlphaFlags(false, false);
  return true;
}

// With 3D on, the Direct3D back-end is set up last, for the display as it
// now stands.
int DDInterface::FinishInit() {
  // On failure `initialised` stays false, so nothing is presented until another Init succeeds.
  if (is3D && !(d3dInterface && d3dInterface->InitFromDisplay(this))) {
    errorText = "3D init error: " + gD3DErrorText;
    return RESULT_3D_FAIL;
  }
  initialised = true;
  return RESULT_OK;
}

void DDInterface::ReleaseSurfaces() {
  // The destructor and Init already hold the lock when they call this, so it must be a lock that
  // one thread can take more than once.
  CriticalSectionLock guard(lock);
  initialised = false;
  if (d3dInterface) d3dInterface->ReleaseDevice();
  // The images go before the surfaces they wrap, and the driver object that created the surfaces
  // goes last.
  delete oldCursorAreaImage;
  oldCursorAreaImage = nullptr;
  delete newCursorAreaImage;
  newCursorAreaImage = nullptr;
  oldCursorAreaSurface.reset();
  newCursorAreaSurface.reset();
  delete screenImage;
  screenImage = nullptr;
  drawSurface.reset();
  backBuffer.reset();
  primarySurface.reset();
  clipper_.reset();
  cursorShown = false;
  if (directDraw) {
    // Gives up exclusive full-screen access. `window` must still be the one the level was set for.
    directDraw->set_cooperative_level(window, platform::dd::DDSCL_NORMAL);
    directDraw.reset();
  }
}

// ---- Presenting -------------------------------------------------------------------

bool DDInterface::Redraw(const Rect* rect) {
  // Held for the whole present, so the cursor thread cannot touch the primary or the cursor areas
  // in the middle of it.
  CriticalSectionLock guard(lock);
  if (!initialised) return false;
  // Cleared on every way out: while it is set the cursor thread draws
  // nothing, so a flag left behind would stop the cursor for good.
  struct InRedraw {
    std::atomic<bool>& flag;
    explicit InRedraw(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~InRedraw() { flag = false; }
  } inRedrawScope(inRedraw);

  if (is3D && d3dInterface && d3dInterface->HasDevice()) {
    // A device call failed while the frame was drawn: 3D goes off. The
    // application's wish goes with it, since every Init copies it into the
    // flag: the recovery that follows the failed present starts in 2D, and
    // the game keeps drawing through 2D from the next frame on.
    if (!gD3DErrorText.empty()) {
      is3D = false;
      if (app != nullptr) app->threeDWanted = false;
      return false;
    }
    if (cursorDrawer && screenImage != nullptr) {
      Graphics g(screenImage);
      cursorDrawer->Draw(g, wantedCursorX, wantedCursorY);
    }
    return d3dInterface->PresentScene();
  }
  if (!primarySurface || !drawSurface) return false;

  // The source is in draw-buffer coordinates, the destination in those of the primary, which spans
  // the desktop. With the client area at (100, 50), the rectangle (10, 20, 30, 40) is read from
  // {10, 20, 40, 60} and written to {110, 70, 140, 110}. Without a rectangle the whole buffer goes
  // to presentationRect.
  const Rect source = rect != nullptr ? *rect : Rect(0, 0, drawWidth, drawHeight);
  const platform::Point origin = directDraw ? directDraw->client_origin() : platform::Point{};
  const Rect dest = Moved(rect != nullptr ? *rect : presentationRect, origin.x, origin.y);
  const platform::Rect src = ToPlatform(source);
  const platform::Rect dst = ToPlatform(dest);

  // Waits until all drawing into the draw surface has finished.
  {
    platform::LockedSurface ignored;
    if (platform::dd::succeeded(
            drawSurface->lock(ignored, platform::dd::DDLOCK_WAIT | platform::dd::DDLOCK_READONLY)))
      drawSurface->unlock();
  }

  uint32_t result = platform::dd::DD_OK;
  const char* name = "Redraw Windowed";
  if (!windowed) {
    // Without an application flipping is allowed. With one, a system popup or a switched-off page
    // flip leads to the direct blit.
    const bool flip = app == nullptr || (!app->inSystemPopup && app->allowPageFlip);
    if (flip && backBuffer) {
      backBuffer->blt(&dst, drawSurface.get(), &src, platform::dd::DDBLT_WAIT);
      // SetCursorPosition merely stores the wanted position while inRedraw is set, so the newest
      // one is picked up here, just before the cursor is drawn.
      drawnCursorX = wantedCursorX;
      drawnCursorY = wantedCursorY;
      DrawCursorTo(backBuffer.get(), true);
      result = primarySurface->flip(platform::dd::DDFLIP_WAIT);
      name = "Redraw FullScreen Flip";
    } else {
      result = primarySurface->blt(&dst, drawSurface.get(), &src, platform::dd::DDBLT_WAIT);
      name = "Redraw FullScreen Blt";
    }
  } else {
    drawnCursorX = wantedCursorX;
    drawnCursorY = wantedCursorY;
    // The cursor goes into the draw surface itself and so reaches the window in the same blit as
    // the frame. The surface has its own origin, hence no client offset.
    DrawCursorTo(drawSurface.get(), false);
    if (app != nullptr && app->waitForVSync)
      result = SplitBlit(dst, src);
    else
      result = primarySurface->blt(&dst, drawSurface.get(), &src, platform::dd::DDBLT_WAIT);
    // Takes the cursor out of the draw surface again, so the next frame is not drawn over it.
    // RestoreCursorArea clears cursorShown, but the cursor is still visible in the window, so the
    // flag is set back: the next SetCursorPosition must move it rather than draw a second one.
    if (cursorShown) {
      RestoreCursorArea(drawSurface.get(), false);
      cursorShown = true;
    }
  }
  return !RecordFailure(result, name);
}

// Copies the upper half while the beam is in the lower half and the lower
// half after the beam has wrapped; after three failed waits in a row it
// waits for the vertical blank instead.
uint32_t DDInterface::SplitBlit(const platform::Rect& dst, const platform::Rect& src) {
  namespace dd = platform::dd;
  // Once the count reaches three, nothing in this method lowers it again, and later calls go
  // straight to the vertical blank.
  if (failedScanLineWaits < 3) {
    const int half = (app != nullptr ? app->height : drawHeight) / 2;
    // With dst.top at 100 and a height of 600, half is 300, middle 400 and bottom 700, all in
    // screen lines as the beam position is.
    const int middle = dst.top + half;
    const int bottom = dst.top + drawHeight;
    const int screenHeight = platform::desktop().height;
    bool seenAbove = false;
    bool waited = false;
    uint32_t endLine = 0;
    const uint32_t start = platform::clock::tick_ms();
    for (;;) {
      uint32_t line = 0;
      const uint32_t r = directDraw->get_scan_line(line);
      if (r == dd::DD_OK) {
        // The beam must first be seen above the middle and then below it. Starting the copy with
        // the beam already somewhere in the lower half could leave too little time before it
        // wraps.
        if (middle - static_cast<int>(line) > 0 && static_cast<int>(line) < screenHeight) {
          seenAbove = true;
        } else if (seenAbove) {
          waited = true;
          endLine = line;
          break;
        }
      } else if (r == dd::DDERR_VERTICALBLANKINPROGRESS) {
        // A vertical blank after the beam was seen above means it has already passed the lower
        // half, which serves as well.
        if (seenAbove) {
          waited = true;
          endLine = line;
          break;
        }
      } else {
        break;
      }
      // Gives up after 200 ms. The unsigned subtraction stays right when the tick counter wraps.
      if (platform::clock::tick_ms() - start >= 200) break;
    }
    if (waited) {
      failedScanLineWaits = 0;
      const platform::Rect upperSrc{src.left, 0, src.right, half};
      const platform::Rect upperDst{dst.left, dst.top, dst.right, middle};
      uint32_t result =
          primarySurface->blt(&upperDst, drawSurface.get(), &upperSrc, dd::DDBLT_WAIT);
      // Bounded like the first wait: a beam that never comes does not hang us.
      const uint32_t second = platform::clock::tick_ms();
      for (;;) {
        uint32_t line = 0;
        if (directDraw->get_scan_line(line) != dd::DD_OK) {
          if (platform::clock::tick_ms() - second >= 200) break;
          continue;
        }
        if (!(line >= endLine && bottom - static_cast<int>(line) > 0)) break;
        if (platform::clock::tick_ms() - second >= 200) break;
      }
      const platform::Rect lowerSrc{src.left, half, src.right, src.bottom};
      const platform::Rect lowerDst{dst.left, middle, dst.right, dst.bottom};
      const uint32_t lower =
          primarySurface->blt(&lowerDst, drawSurface.get(), &lowerSrc, dd::DDBLT_WAIT);
      // A failure of either half is reported, the lower one's first.
      return Failed(lower) ? lower : result;
    }
    // A failed wait is counted, and this frame is still presented through the vertical-blank path
    // below.
    ++failedScanLineWaits;
  }
  directDraw->wait_for_vertical_blank(dd::DDWAITVB_BLOCKBEGIN);
  return primarySurface->blt(&dst, drawSurface.get(), &src, dd::DDBLT_WAIT);
}

// ---- The software cursor ----------------------------------------------------------

void CursorImageDrawer::Draw(Graphics& g, int x, int y) {
  if (image == nullptr) return;
  // Centres the image on the position: a 33-pixel-wide image at x = 100 starts at 84. The cursor
  // areas are centred in the same way.
  g.DrawImage(image, x - image->GetWidth() / 2, y - image->GetHeight() / 2);
}

bool DDInterface::SetCursorImage(Image* image) {
  // A new drawer is made on each call, so this reports a change even for the image already in use.
  return InstallCursorDrawer(std::make_shared<CursorImageDrawer>(image));
}

bool DDInterface::InstallCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer) {
  CriticalSectionLock guard(lock);
  // False means that nothing changed. Installing a null drawer switches the software cursor off,
  // since CursorDrawable then fails.
  if (cursorDrawer == drawer) return false;
  cursorDrawer = drawer;
  return true;
}

void DDInterface::SetCursorPosition(int x, int y) {
  // Stored before the inRedraw test, so a present under way, or the next one, can still use the
  // newest position.
  wantedCursorX = x;
  wantedCursorY = y;
  // Returns instead of waiting for the lock: the present draws the cursor itself.
  if (inRedraw) return;
  CriticalSectionLock guard(lock);
  // There is no primary with 3D on, and storing the position is enough there.
  if (!primarySurface) {
    cursorShown = false;
    return;
  }
  if (!cursorShown) {
    drawnCursorX = x;
    drawnCursorY = y;
    DrawCursorTo(primarySurface.get(), true);
  } else {
    MoveCursorOn(primarySurface.get(), true, x, y);
  }
}

// The cursor area around a position, its part inside the presentation
// rectangle, and where that part lies inside the area.
struct CursorArea {
  Rect area;
  // In surface coordinates, with the origin added, whereas `area` stays in presentation
  // coordinates.
  Rect visible;
  int offsetX = 0;
  int offsetY = 0;
};

// With a 32 x 32 area at (5, 100), bounds of 800 x 600 and the origin (100, 50), the area is (-11,
// 84, 32, 32), its visible part (0, 84, 21, 32) and the offset (11, 0); visible ends as (100, 134,
// 21, 32). The offsets must be taken before the move, while both rectangles share one coordinate
// system.
static CursorArea AreaAround(int x, int y, int w, int h, const Rect& bounds, int originX,
                             int originY) {
  CursorArea a;
  a.area = Rect(x - w / 2, y - h / 2, w, h);
  a.visible = a.area.Intersection(bounds);
  a.offsetX = a.visible.x - a.area.x;
  a.offsetY = a.visible.y - a.area.y;
  a.visible = Moved(a.visible, originX, originY);
  return a;
}

uint32_t DDInterface::BltRect(platform::Surface* to, const Rect& toRect, platform::Surface* from,
                              const Rect& fromRect) {
  if (to == nullptr || from == nullptr) return platform::dd::DDERR_INVALIDPARAMS;
  const platform::Rect d = ToPlatform(toRect);
  const platform::Rect s = ToPlatform(fromRect);
  return to->blt(&d, from, &s, platform::dd::DDBLT_WAIT);
}

// Saves the surface's part under the area into `into`; when that fails, once
// more against the primary's bounds.
bool DDInterface::SaveUnder(platform::Surface* surface, platform::Surface* into, CursorArea& a) {
  if (platform::dd::succeeded(BltRect(
          into, Rect(a.offsetX, a.offsetY, a.visible.width, a.visible.height), surface, a.visible)))
    return true;
  const int primaryW = primarySurface ? primarySurface->width() : 0;
  const int primaryH = primarySurface ? primarySurface->height() : 0;
  // The retry serves a window partly off the screen. A visible part of (-20, 100, 32, 32) is cut
  // to (0, 100, 12, 32) and offsetX grows by 20, so the pixels keep their place within the area.
  // The caller must go on with the changed `a`, or it would copy back a different part.
  const Rect clipped = a.visible.Intersection(Rect(0, 0, primaryW, primaryH));
  a.offsetX += clipped.x - a.visible.x;
  a.offsetY += clipped.y - a.visible.y;
  a.visible = clipped;
  return platform::dd::succeeded(BltRect(
      into, Rect(a.offsetX, a.offsetY, a.visible.width, a.visible.height), surface, a.visible));
}

void DDInterface::DrawCursorOn(DDImage* image, int x, int y) {
  if (image == nullptr || !cursorDrawer) return;
  Graphics g(image);
  cursorDrawer->Draw(g, x, y);
}

bool DDInterface::CursorDrawable() {
  if (cursorDrawer && primarySurface && oldCursorAreaImage != nullptr) return true;
  // Nothing saved can be trusted to match the screen any more, so the next drawing starts afresh
  // instead of restoring.
  cursorShown = false;
  return false;
}

platform::Point DDInterface::CursorSurfaceOrigin(bool screen) const {
  return screen && directDraw ? directDraw->client_origin() : platform::Point{};
}

// Draws the cursor at drawnCursorX/Y, which the caller sets beforehand, and keeps the background
// in the old area. cursorShown records whether that background was saved, which is what
// RestoreCursorArea depends on.
void DDInterface::DrawCursorTo(platform::Surface* surface, bool screen) {
  if (!CursorDrawable()) return;
  const platform::Point origin = CursorSurfaceOrigin(screen);
  const int w = cursorAreaWidth;
  const int h = cursorAreaHeight;
  CursorArea a = AreaAround(drawnCursorX, drawnCursorY, w, h, presentationRect, origin.x, origin.y);
  cursorShown = SaveUnder(surface, oldCursorAreaSurface.get(), a);
  // screenImage wraps the draw surface, so the cursor can be drawn there directly. The primary and
  // the back buffer have no image, so the picture is put together in the new area and copied over
  // in one blit.
  if (surface == drawSurface.get() && !is3D) {
    DrawCursorOn(screenImage, drawnCursorX, drawnCursorY);
  } else {
    const Rect saved(a.offsetX, a.offsetY, a.visible.width, a.visible.height);
    BltRect(newCursorAreaSurface.get(), saved, oldCursorAreaSurface.get(), saved);
    DrawCursorOn(newCursorAreaImage, w / 2, h / 2);
    BltRect(surface, a.visible, newCursorAreaSurface.get(), saved);
  }
}

// Undoes DrawCursorTo on the same surface. The drawn position must not have changed in between, or
// the background would land in the wrong place.
void DDInterface::RestoreCursorArea(platform::Surface* surface, bool screen) {
  if (!cursorShown || !primarySurface) return;
  const platform::Point origin = CursorSurfaceOrigin(screen);
  const CursorArea a = AreaAround(drawnCursorX, drawnCursorY, cursorAreaWidth, cursorAreaHeight,
                                  Rect(0, 0, drawWidth, drawHeight), origin.x, origin.y);
  BltRect(surface, a.visible, oldCursorAreaSurface.get(),
          Rect(a.offsetX, a.offsetY, a.visible.width, a.visible.height));
  cursorShown = false;
}

// Moves the cursor without showing a gap: both areas are composed off screen, and the surface is
// written twice, first over the old place and then over the new one. Afterwards the old area holds
// the clean background of the new place, ready for the next move.
void DDInterface::MoveCursorOn(platform::Surface* surface, bool screen, int x, int y) {
  if (!CursorDrawable()) return;
  const platform::Point origin = CursorSurfaceOrigin(screen);
  const int w = cursorAreaWidth;
  const int h = cursorAreaHeight;
  const CursorArea before =
      AreaAround(drawnCursorX, drawnCursorY, w, h, presentationRect, origin.x, origin.y);
  CursorArea after = AreaAround(x, y, w, h, presentationRect, origin.x, origin.y);
  platform::Surface* oldArea = oldCursorAreaSurface.get();
  platform::Surface* newArea = newCursorAreaSurface.get();

  // This copy may contain part of the old cursor, which the overlap step below replaces with clean
  // background.
  SaveUnder(surface, newArea, after);
  const int dx = x - drawnCursorX;
  const int dy = y - drawnCursorY;
  // The new area as seen from the old one. Moving a 32 x 32 cursor by dx = 10, dy = 0 gives the
  // overlap (10, 0, 22, 32), which lies at (0, 0, 22, 32) in the new area.
  const Rect overlap = Rect(dx, dy, w, h).Intersection(Rect(0, 0, w, h));
  if (overlap.width > 0 && overlap.height > 0) {
    // The saved background must not hold the old cursor.
    BltRect(newArea, Moved(overlap, -dx, -dy), oldArea, overlap);
    // Puts the new cursor into the old area as well, so the blit that erases the old cursor
    // already shows the overlapping part of the new one. It must follow the copy above, which
    // needs the old area still clean.
    DrawCursorOn(oldCursorAreaImage, dx + w / 2, dy + h / 2);
  }
  BltRect(surface, before.visible, oldArea,
          Rect(before.offsetX, before.offsetY, before.visible.width, before.visible.height));
  // Keeps the clean background before the cursor is drawn over it in the new area. In the opposite
  // order the next move would restore a cursor instead of the picture.
  BltRect(oldArea, Rect(0, 0, w, h), newArea, Rect(0, 0, w, h));
  DrawCursorOn(newCursorAreaImage, w / 2, h / 2);
  BltRect(surface, after.visible, newArea,
          Rect(after.offsetX, after.offsetY, after.visible.width, after.visible.height));
  drawnCursorX = x;
  drawnCursorY = y;
}

}  // namespace Kovra
