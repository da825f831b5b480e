#pragma once
// A small world for the 3D back-end's tests: the recording fake device, a
// display without a window (its size, mode and lock), an application stand-in
// that keeps the registry values the back-end writes and says whether it is
// minimised, and images registered with it so that a destroyed image drops
// its textures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/device3d/D3DHost.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/device3d/TextureGrid.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/device3d.h"
#include "platform/fake_device3d.h"

namespace d3d_test {

class TestDisplay : public Kovra::D3DDisplay {
 public:
  platform::Window* GetD3DWindow() const override { return nullptr; }
  int GetD3DWidth() const override { return width; }
  int GetD3DHeight() const override { return height; }
  int GetD3DRefreshRate() const override { return refreshRate; }
  bool IsD3DWindowed() const override { return windowed; }
  Kovra::CriticalSection& GetD3DLock() override { return lock; }

  int width = 1024;
  int height = 768;
  int refreshRate = 60;
  bool windowed = true;
  Kovra::CriticalSection lock;
};

// The application as the images and the back-end see it.
class TestHost : public Kovra::ImageHost, public Kovra::D3DHost {
 public:
  TestHost() {
    for (size_t i = 0; i < clamp.size(); ++i) clamp[i] = static_cast<uint8_t>(i < 256 ? i : 255);
    Kovra::gD3DHost = this;
  }
  ~TestHost() {
    if (Kovra::gD3DHost == this) Kovra::gD3DHost = nullptr;
  }

  void AddMemoryImage(Kovra::MemoryImage* image) override { live.insert(image); }
  void RemoveMemoryImage(Kovra::MemoryImage* image) override {
    live.erase(image);
    if (d3d != nullptr) d3d->RemoveImageTextures(image);
  }
  void RetainLinkedTexture(Kovra::Image*) override {}
  void ReleaseLinkedTexture(Kovra::Image*) override {}
  Kovra::NativeDisplay* GetNativeDisplay() override { return nullptr; }
  bool Is3DActive() override { return true; }
  const uint8_t* GetAddClampTable() override { return clamp.data(); }
  bool ReadBackImageTexture(Kovra::MemoryImage* image) override {
    return d3d != nullptr && d3d->ReadBackImage(image);
  }
  void RemoveImageTexture(Kovra::MemoryImage* image) override {
    if (d3d != nullptr) d3d->RemoveImageTextures(image);
  }

  bool IsAppMinimized() const override { return minimized; }
  bool WriteRegistryText(const std::string& name, const std::string& text) override {
    registry[name] = text;
    return true;
  }
  void EraseRegistryValue(const std::string& name) override {
    registry.erase(name);
    erased.push_back(name);
  }

  Kovra::D3DInterface* d3d = nullptr;
  bool minimized = false;
  std::map<std::string, std::string> registry;
  std::vector<std::string> erased;
  std::set<Kovra::MemoryImage*> live;
  std::array<uint8_t, 512> clamp{};
};

// The fake device made through the back-end for a 1024 x 768 windowed
// display, with the fault hook in place for the test's rules.
class D3DWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_device3d_fault_hook(&faults);
    ConfigureCaps();
    d3d = std::make_unique<Kovra::D3DInterface>();
    host.d3d = d3d.get();
    ASSERT_TRUE(d3d->InitFromDisplay(&display)) << Kovra::gD3DErrorText;
    fake->clear_calls();
  }
  void TearDown() override {
    images.clear();
    d3d.reset();
    host.d3d = nullptr;
    platform::set_device3d_fault_hook(nullptr);
    Kovra::gD3DErrorText.clear();
  }
  // Before the device is made: the caps it reports.
  virtual void ConfigureCaps() {}

  // An image of the host, filled row by row by pixel(x, y).
  template <class Pixel>
  Kovra::MemoryImage* MakeImage(int w, int h, Pixel pixel, int textureFlags = 0) {
    auto image = std::make_unique<Kovra::MemoryImage>(&host);
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
    image->SetBits(px.data(), w, h, true);
    image->textureFlags = textureFlags;
    images.push_back(std::move(image));
    return images.back().get();
  }
  Kovra::MemoryImage* Filled(int w, int h, uint32_t argb, int textureFlags = 0) {
    return MakeImage(
        w, h, [argb](int, int) { return argb; }, textureFlags);
  }

  std::vector<platform::FakeD3DCall> Draws() {
    return fake->calls_of(platform::Device3DCall::DrawPrimitive);
  }
  std::vector<platform::FakeD3DCall> TexturesMade() {
    return fake->calls_of(platform::Device3DCall::CreateTexture);
  }

  platform::ScopedFakeDirect3D fake;
  platform::Device3DFaults faults;
  TestDisplay display;
  TestHost host;
  std::unique_ptr<Kovra::D3DInterface> d3d;
  std::vector<std::unique_ptr<Kovra::MemoryImage>> images;
};

}  // namespace d3d_test
