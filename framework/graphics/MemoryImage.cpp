#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "framework/graphics/ImageHost.h"
#include "framework/graphics/NativeDisplay.h"

namespace Kovra {

namespace {

// Shifts that would reach past the word give 0 instead of undefined results,
// so a half-filled display record cannot do harm.
uint32_t ShiftLeft(uint32_t value, uint32_t count) { return count < 32 ? value << count : 0; }
uint32_t ShiftRight(uint32_t value, uint32_t count) { return count < 32 ? value >> count : 0; }

// ARGB to the display's native format, premultiplied by alpha; the alpha
// stays in the top byte, also for 16-bit formats.
uint32_t ToNative(uint32_t pixel, const NativeDisplay& d) {
  const uint32_t a = pixel >> 24;
  const uint32_t red =
      ShiftLeft(ShiftRight(((pixel & 0xFF0000) * (a + 1)) >> 8, 24 - d.redBits), d.redShift) &
      d.redMask;
  const uint32_t green =
      ShiftLeft(ShiftRight(((pixel & 0xFF00) * (a + 1)) >> 8, 16 - d.greenBits), d.greenShift) &
      d.greenMask;
  const uint32_t blue =
      ShiftLeft(ShiftRight(((pixel & 0xFF) * (a + 1)) >> 8, 8 - d.blueBits), d.blueShift) &
      d.blueMask;
  return (a << 24) | red | green | blue;
}

uint32_t FromNativeChannel(uint32_t word, uint32_t a, uint32_t mask, uint32_t shift,
                           uint32_t bitCount) {
  return ShiftRight(((((word & mask) << 8) / (a + 1)) & mask) << 8, shift + bitCount);
}

uint32_t FromNative(uint32_t word, const NativeDisplay& d) {
  const uint32_t a = word >> 24;
  const uint32_t red = FromNativeChannel(word, a, d.redMask, d.redShift, d.redBits) & 0xFF;
  const uint32_t green = FromNativeChannel(word, a, d.greenMask, d.greenShift, d.greenBits) & 0xFF;
  const uint32_t blue = FromNativeChannel(word, a, d.blueMask, d.blueShift, d.blueBits) & 0xFF;
  return (a << 24) | (red << 16) | (green << 8) | blue;
}

// 0 transparent, 1 opaque, 2 partly transparent.
uint8_t AlphaClass(uint32_t alpha) { return alpha == 0 ? 0 : (alpha == 255 ? 1 : 2); }

// Each byte: the pixels from here to the end of its run of equal class
// within the row, this one included, capped at 255.
void EncodeRuns(const uint8_t* classes, uint8_t* out, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    int end = width;
    for (int x = width - 1; x >= 0; --x) {
      if (x + 1 < width && classes[row + x] != classes[row + x + 1]) end = x + 1;
      out[row + x] = static_cast<uint8_t>(std::min(end - x, 255));
    }
  }
}

// The display record of the application's display, or null while there is
// no display or its pixel format is not known yet.
const NativeDisplay* AppDisplay(ImageHost* app) {
  const NativeDisplay* display = app != nullptr ? app->GetNativeDisplay() : nullptr;
  return display != nullptr && display->bitsPerPixel != 0 ? display : nullptr;
}

// ARGB pixels from a native table when there is one and the display's
// format is known; otherwise blank.
void ArgbFromNativeTable(const uint32_t* native, const NativeDisplay* display, uint32_t* out,
                         size_t count) {
  if (native != nullptr && display != nullptr) {
    for (size_t i = 0; i < count; ++i) out[i] = FromNative(native[i], *display);
  } else {
    std::fill_n(out, count, 0u);
  }
}

// A copy of an owned array of `count` entries; none when there is none.
template <class T>
std::unique_ptr<T[]> CopyOf(const std::unique_ptr<T[]>& from, size_t count) {
  if (!from) return nullptr;
  std::unique_ptr<T[]> copy(new T[std::max<size_t>(count, 1)]);
  std::copy_n(from.get(), count, copy.get());
  return copy;
}

const std::array<uint8_t, 512> kOwnClampTable = [] {
  std::array<uint8_t, 512> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i < 256 ? i : 255);
  return table;
}();

}  // namespace

// ---- Life ------------------------------------------------------------------------

MemoryImage::MemoryImage() : MemoryImage(gImageHost) {}

MemoryImage::MemoryImage(ImageHost* host) : app(host) { Register(); }

MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other),
      app(other.app),
      bitsChangedCount(other.bitsChangedCount),
      textureFlags(other.textureFlags),
      Forced(other.Forced),
      HasTrans(other.HasTrans),
      HasAlpha(other.HasAlpha),
      Volatile(other.Volatile),
      purgeRequested(other.purgeRequested),
      palletizeRequested(other.palletizeRequested),
      bitsChanged(other.bitsChanged) {
  // The source is only read: the loading thread may be reading it too, so
  // pixels it keeps only in its native table are converted into the copy's
  // own bits instead of being brought back on the source.
  if (IsValidSize(width, height)) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (other.bits) {
      bits = CopyOf(other.bits, count + 1);
    } else if (!other.colorTable) {
      bits.reset(new uint32_t[count + 1]);
      ArgbFromNativeTable(other.nativeAlphaData.get(), AppDisplay(app), bits.get(), count);
    }
    if (bits) bits[count] = kGuardWord;
    colorTable = CopyOf(other.colorTable, 256);
    colorIndices = CopyOf(other.colorIndices, count);
    nativeAlphaData = CopyOf(other.nativeAlphaData, other.colorTable ? 256 : count);
    rlAlphaData = CopyOf(other.rlAlphaData, count);
    rlAdditiveData = CopyOf(other.rlAdditiveData, count);
  }
  Register();
}

MemoryImage::~MemoryImage() { Unregister(); }

void MemoryImage::Register() {
  if (app == nullptr) return;
  app->AddMemoryImage(this);
  listed_ = true;
}

void MemoryImage::Unregister() {
  if (!listed_) return;
  listed_ = false;
  if (app != nullptr) app->RemoveMemoryImage(this);
}

bool MemoryImage::IsValidSize(int w, int h) {
  return w >= 0 && h >= 0 && static_cast<int64_t>(w) * static_cast<int64_t>(h) <= kMaxPixels;
}

const uint8_t* MemoryImage::GetAddClampTable() const {
  return app != nullptr ? app->GetAddClampTable() : kOwnClampTable.data();
}

void MemoryImage::FreePaletteForm() {
  colorIndices.reset();
  colorTable.reset();
}

// ---- Image interface -------------------------------------------------------------

LockedRegion MemoryImage::LockRegion(const Rect& rect, int) {
  LockedRegion region;
  region.rect = rect;
  region.pitch = width * 4;
  uint32_t* pixels = GetBits();
  if (pixels != nullptr && rect.x >= 0 && rect.y >= 0 && rect.x < width && rect.y < height)
    region.pixels = pixels + static_cast<size_t>(rect.y) * static_cast<size_t>(width) +
                    static_cast<size_t>(rect.x);
  return region;
}

// The caller may have written the pixels: the derived tables are stale, so
// the change goes through BitsChanged before the flags are recomputed.
void MemoryImage::UnlockRegion(const LockedRegion& region) {
  if (region.lockMode == 0 || region.lockMode == 2 || region.lockMode == 3) {
    BitsChanged();
    CommitBits();
  }
}

Color MemoryImage::GetPixelColor(int x, int y) {
  if (!bits || x < 0 || y < 0 || x >= width || y >= height) return Color(0, 0, 0, 0);
  return Color(bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
}

// ---- Storage -----------------------------------------------------------------------

uint32_t* MemoryImage::GetBits() {
  if (bits) return bits.get();
  if (!IsValidSize(width, height)) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  if (colorTable && colorIndices) {
    bits.reset(new uint32_t[count + 1]);
    for (size_t i = 0; i < count; ++i) bits[i] = colorTable[colorIndices[i]];
    bits[count] = kGuardWord;
    FreePaletteForm();
    nativeAlphaData.reset();
    return bits.get();
  }

  // The native table stays: it still matches the pixels. Without one the
  // pixels may be kept only by the 3D back-end's textures (after a purge);
  // textures older than the last change give nothing back.
  bits.reset(new uint32_t[count + 1]);
  bits[count] = kGuardWord;
  if (nativeAlphaData || textureData == nullptr || app == nullptr ||
      !app->ReadBackImageTexture(this))
    ArgbFromNativeTable(nativeAlphaData.get(), AppDisplay(app), bits.get(), count);
  return bits.get();
}

void MemoryImage::SetBits(const uint32_t* words, int newWidth, int newHeight, bool commit) {
  if (words != nullptr && words == bits.get()) return;
  if (!IsValidSize(newWidth, newHeight)) return;
  const size_t count = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight);
  if (words == nullptr && count != 0) return;

  FreePaletteForm();
  if (newWidth != width || newHeight != height || !bits) {
    bits.reset(new uint32_t[count + 1]);
    width = newWidth;
    height = newHeight;
  }
  if (count != 0) std::memcpy(bits.get(), words, count * sizeof(uint32_t));
  bits[count] = kGuardWord;
  BitsChanged();
  if (commit) CommitBits();
}

void MemoryImage::Create(int newWidth, int newHeight) {
  if (!IsValidSize(newWidth, newHeight)) return;
  bits.reset();
  FreePaletteForm();
  width = newWidth;
  height = newHeight;
  HasTrans = true;
  HasAlpha = true;
  BitsChanged();
}

void MemoryImage::ClearPixels() {
  uint32_t* pixels = GetBits();
  if (pixels == nullptr) return;
  std::fill_n(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  BitsChanged();
}

uint64_t MemoryImage::NewContentSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void MemoryImage::BitsChanged() {
  bitsChanged = true;
  ++bitsChangedCount;
  contentSerial = NewContentSerial();
  nativeAlphaData.reset();
  rlAlphaData.reset();
  rlAdditiveData.reset();
}

void MemoryImage::CommitBits() {
  if (!bitsChanged || Forced) return;
  HasTrans = false;
  HasAlpha = false;
  auto visit = [this](uint32_t pixel) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 0)
      HasTrans = true;
    else if (alpha != 255)
      HasAlpha = true;
  };
  if (bits && IsValidSize(width, height)) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Once both flags are set no further pixel can change them.
    for (size_t i = 0; i < count && !(HasTrans && HasAlpha); ++i) visit(bits[i]);
  } else if (colorTable) {
    for (int i = 0; i < 256; ++i) visit(colorTable[i]);
  } else {
    HasTrans = true;
  }
  bitsChanged = false;
}

void MemoryImage::SetAlphaFlags(bool hasTrans, bool hasAlpha) {
  Forced = true;
  HasTrans = hasTrans;
  HasAlpha = hasAlpha;
}

void MemoryImage::SetVolatile(bool isVolatile) { Volatile = isVolatile; }

// ---- Derived tables --------------------------------------------------------------

uint32_t* MemoryImage::GetNativeAlphaData(const NativeDisplay* display) {
  if (nativeAlphaData) return nativeAlphaData.get();
  if (display == nullptr) return nullptr;
  CommitBits();
  if (colorTable) {
    nativeAlphaData.reset(new uint32_t[256]);
    for (int i = 0; i < 256; ++i) nativeAlphaData[i] = ToNative(colorTable[i], *display);
    return nativeAlphaData.get();
  }
  const uint32_t* pixels = GetBits();
  if (pixels == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  nativeAlphaData.reset(new uint32_t[std::max<size_t>(count, 1)]);
  for (size_t i = 0; i < count; ++i) nativeAlphaData[i] = ToNative(pixels[i], *display);
  return nativeAlphaData.get();
}

uint8_t* MemoryImage::GetRLAlphaData() {
  CommitBits();
  if (rlAlphaData) return rlAlphaData.get();
  if (!IsValidSize(width, height)) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  std::unique_ptr<uint8_t[]> classes(new uint8_t[std::max<size_t>(count, 1)]);
  if (colorTable && colorIndices) {
    for (size_t i = 0; i < count; ++i) classes[i] = AlphaClass(colorTable[colorIndices[i]] >> 24);
  } else if (nativeAlphaData) {
    for (size_t i = 0; i < count; ++i) classes[i] = AlphaClass(nativeAlphaData[i] >> 24);
  } else {
    const uint32_t* pixels = GetBits();
    if (pixels == nullptr) return nullptr;
    for (size_t i = 0; i < count; ++i) classes[i] = AlphaClass(pixels[i] >> 24);
  }
  rlAlphaData.reset(new uint8_t[std::max<size_t>(count, 1)]);
  EncodeRuns(classes.get(), rlAlphaData.get(), width, height);
  return rlAlphaData.get();
}

uint8_t* MemoryImage::GetRLAdditiveData(const NativeDisplay* display) {
  if (rlAdditiveData) return rlAdditiveData.get();
  const uint32_t* native = GetNativeAlphaData(display);
  if (native == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  std::unique_ptr<uint8_t[]> classes(new uint8_t[std::max<size_t>(count, 1)]);
  const bool palette = colorTable && colorIndices;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t word = palette ? native[colorIndices[i]] : native[i];
    classes[i] = (word & 0xFFFFFF) != 0 ? 1 : 0;
  }
  rlAdditiveData.reset(new uint8_t[std::max<size_t>(count, 1)]);
  EncodeRuns(classes.get(), rlAdditiveData.get(), width, height);
  return rlAdditiveData.get();
}

// ---- Reductions ------------------------------------------------------------------

void MemoryImage::PurgeBits() {
  purgeRequested = true;
  if (app != nullptr && app->Is3DActive()) {
    // The bits are needed to make the texture.
    if (textureData == nullptr) return;
    bits.reset();
    FreePaletteForm();
    return;
  }
  if (!bits && !colorTable) return;
  // Without a known display format the native table could not stand in for
  // the pixels, so they are kept.
  const NativeDisplay* display = AppDisplay(app);
  if (display == nullptr) return;
  if (GetNativeAlphaData(display) == nullptr) return;
  bits.reset();
  if (textureData != nullptr) FreePaletteForm();
}

void MemoryImage::DeleteSoftwareBuffers() {
  if (!bits && !colorTable) GetBits();
  // The native table is dropped only when another form keeps the pixels.
  if (bits || colorTable) nativeAlphaData.reset();
  rlAdditiveData.reset();
  rlAlphaData.reset();
}

void MemoryImage::ReleaseHardwareTexture() {
  if (textureData != nullptr && app != nullptr) app->RemoveImageTexture(this);
}

void MemoryImage::DeleteExtraBuffers() {
  DeleteSoftwareBuffers();
  ReleaseHardwareTexture();
}

void MemoryImage::DeleteNativeTables() {
  if (!bits && !colorTable) GetBits();
  if (bits || colorTable) nativeAlphaData.reset();
  rlAdditiveData.reset();
}

void MemoryImage::ApplyPendingReductions() {
  if (palletizeRequested) Palletize();
  if (purgeRequested) PurgeBits();
}

bool MemoryImage::Palletize() {
  CommitBits();
  if (colorTable) return true;
  const uint32_t* pixels = GetBits();
  if (pixels == nullptr) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  std::unique_ptr<uint8_t[]> indices(new uint8_t[std::max<size_t>(count, 1)]);
  std::unique_ptr<uint32_t[]> table(new uint32_t[256]());
  // Colours met so far, sorted by their unsigned value, with their index.
  std::array<std::pair<uint32_t, uint8_t>, 256> sorted;
  int known = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t colour = pixels[i];
    auto end = sorted.begin() + known;
    auto it = std::lower_bound(sorted.begin(), end, colour,
                               [](const std::pair<uint32_t, uint8_t>& entry, uint32_t value) {
                                 return entry.first < value;
                               });
    if (it != end && it->first == colour) {
      indices[i] = it->second;
      continue;
    }
    if (known == 256) {
      palletizeRequested = false;
      return false;
    }
    std::move_backward(it, end, end + 1);
    *it = {colour, static_cast<uint8_t>(known)};
    table[static_cast<size_t>(known)] = colour;
    indices[i] = static_cast<uint8_t>(known);
    ++known;
  }
  // Unused entries repeat the first colour, so that anything reading the
  // whole table (the alpha flags) sees only colours of the image.
  for (int i = known; i < 256; ++i) table[static_cast<size_t>(i)] = known > 0 ? table[0] : 0;

  colorIndices = std::move(indices);
  colorTable = std::move(table);
  bits.reset();
  nativeAlphaData.reset();
  palletizeRequested = true;
  return true;
}

}  // namespace Kovra
