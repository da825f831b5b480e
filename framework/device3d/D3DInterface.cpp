// The 3D device: its creation for the display's window, the texture limits
// read from it, the states every frame starts with, the frame's scene,
// presentation with the recovery of a lost device, its release, and the
// record of failed device calls.
#include "framework/device3d/D3DInterface.h"

#include <algorithm>

#include "framework/base/ResultCodes.h"
#include "framework/base/Utils.h"
#include "framework/device3d/TextureGrid.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/window.h"

namespace Kovra {

D3DHost* gD3DHost = nullptr;
std::string gD3DErrorText;
bool gLinearFilterCache = false;

namespace {

using platform::RenderState;
using platform::StageState;

// The largest texture side used even when a device offers more.
constexpr int kLargestTexture = 2048;
// Without a limit from the device every tile is this size, aspect 1.
constexpr int kFallbackTexture = 64;

uint32_t Value(platform::Blend blend) { return static_cast<uint32_t>(blend); }
uint32_t Value(platform::TextureFilter filter) { return static_cast<uint32_t>(filter); }
uint32_t Value(platform::TextureAddress address) { return static_cast<uint32_t>(address); }

}  // namespace

bool RecordD3DFailure(uint32_t result, const std::string& callName) {
  if (!Failed(result)) return false;
  gD3DErrorText = callName + ": " + GetDirectXErrorString(result);
  if (gD3DHost != nullptr) {
    gD3DHost->WriteRegistryText("Test3D\\RuntimeError", gD3DErrorText);
    gD3DHost->EraseRegistryValue("Is3D");
  }
  return true;
}

D3DInterface::D3DInterface() : drawingThread_(std::this_thread::get_id()) {
  gTextureLimits = TextureLimits();
}

std::unique_ptr<CriticalSectionLock> D3DInterface::LockDisplay() {
  if (display_ == nullptr) return nullptr;
  return std::make_unique<CriticalSectionLock>(display_->GetD3DLock());
}

D3DInterface::~D3DInterface() { ReleaseDevice(); }

bool D3DInterface::InitFromDisplay(D3DDisplay* display) {
  gD3DErrorText.clear();
  display_ = display;
  drawingThread_ = std::this_thread::get_id();
  if (display != nullptr) {
    window_ = display->GetD3DWindow();
    backBufferWidth_ = display->GetD3DWidth();
    backBufferHeight_ = display->GetD3DHeight();
    refreshRate_ = display->GetD3DRefreshRate();
    windowed_ = display->IsD3DWindowed();
  }
  return CreateDisplayDevice();
}

bool D3DInterface::CreateDisplayDevice() {
  direct3d_ = platform::create_direct3d(platform::d3d::kSdkVersion);
  // A system without 3D at all gives no object: a failed initialisation,
  // which the display reports and answers by going on in 2D.
  if (!direct3d_) {
    RecordD3DFailure(D3DERR_NOTAVAILABLE, "Direct3DCreate8");
    return false;
  }

  presentParameters_ = platform::PresentParameters();
  presentParameters_.back_buffer_width = backBufferWidth_;
  presentParameters_.back_buffer_height = backBufferHeight_;
  presentParameters_.windowed = windowed_;
  presentParameters_.refresh_rate = windowed_ ? 0 : refreshRate_;
  presentParameters_.window = window_;
  if (RecordD3DFailure(direct3d_->create_device(presentParameters_, device_), "CreateDevice")) {
    device_.reset();
    return false;
  }

  platform::DeviceCaps caps;
  if (RecordD3DFailure(device_->get_caps(caps), "")) return false;
  TextureLimits limits;
  limits.minWidth = 2;
  limits.minHeight = 2;
  limits.maxWidth = caps.max_texture_width;
  limits.maxHeight = caps.max_texture_height;
  limits.maxAspect = caps.max_texture_aspect_ratio;
  if (caps.max_texture_width == 0) {
    limits.minWidth = limits.minHeight = kFallbackTexture;
    limits.maxWidth = limits.maxHeight = kFallbackTexture;
    limits.maxAspect = 1;
  }
  limits.maxWidth = std::min(limits.maxWidth, kLargestTexture);
  limits.maxHeight = std::min(limits.maxHeight, kLargestTexture);
  if (limits.maxAspect == 0) limits.maxAspect = 65536;
  gTextureLimits = limits;
  gAllowedTextureFormats = kTextureFormat8888 | kTextureFormat4444 | kTextureFormat565;
  gLinearFilterCache = false;
  inScene_ = false;

  SetupViewport();
  device_->clear(platform::d3d::kClearTarget, 0xFF000000u, 1.0f, 0);
  return true;
}

void D3DInterface::SetupViewport() {
  viewport_ = platform::Viewport();
  if (window_ != nullptr) {
    const platform::Rect client = window_->client_rect();
    const platform::Point topLeft = window_->client_to_screen({client.left, client.top});
    const platform::Point bottomRight = window_->client_to_screen({client.right, client.bottom});
    viewport_.width = bottomRight.x - topLeft.x;
    viewport_.height = bottomRight.y - topLeft.y;
  } else {
    viewport_.width = backBufferWidth_;
    viewport_.height = backBufferHeight_;
  }
  viewport_.min_z = 0.0f;
  viewport_.max_z = 1.0f;
  device_->set_viewport(viewport_);
}

bool D3DInterface::BeginFrame() {
  if (gD3DHost != nullptr && gD3DHost->IsAppMinimized()) return false;
  if (!device_) return false;
  if (inScene_) return true;
  ReleaseRetiredGrids();

  platform::Device3D* d = device_.get();
  d->begin_scene();
  d->set_render_state(RenderState::AlphaBlendEnable, 1);
  d->set_render_state(RenderState::SrcBlend, Value(platform::Blend::SrcAlpha));
  d->set_render_state(RenderState::DestBlend, Value(platform::Blend::InvSrcAlpha));
  d->set_render_state(RenderState::Lighting, 0);

  // A texel times the vertex colour, in colour and alpha.
  const uint32_t point = Value(platform::TextureFilter::Point);
  d->set_texture_stage_state(0, StageState::MinFilter, point);
  d->set_texture_stage_state(0, StageState::MagFilter, point);
  d->set_texture_stage_state(0, StageState::MipFilter, point);
  d->set_texture_stage_state(0, StageState::ColorArg2, platform::kTextureArgDiffuse);
  d->set_texture_stage_state(0, StageState::AlphaArg2, platform::kTextureArgDiffuse);
  d->set_texture_stage_state(0, StageState::ColorArg1, platform::kTextureArgTexture);
  d->set_texture_stage_state(0, StageState::AlphaArg1, platform::kTextureArgTexture);
  d->set_texture_stage_state(0, StageState::ColorOp, platform::kTextureOpModulate);
  d->set_texture_stage_state(0, StageState::AlphaOp, platform::kTextureOpModulate);
  d->set_texture_stage_state(0, StageState::AddressU, Value(platform::TextureAddress::Wrap));
  d->set_texture_stage_state(0, StageState::AddressV, Value(platform::TextureAddress::Wrap));
  d->set_texture_stage_state(0, StageState::AddressU, Value(platform::TextureAddress::Clamp));
  d->set_texture_stage_state(0, StageState::AddressV, Value(platform::TextureAddress::Clamp));

  d->set_render_state(RenderState::DitherEnable, 1);
  d->set_render_state(RenderState::SpecularEnable, 0);
  d->set_render_state(RenderState::ZWriteEnable, 0);
  d->set_render_state(RenderState::ZEnable, platform::kZBufferFalse);
  d->set_render_state(RenderState::CullMode, platform::kCullNone);

  inScene_ = true;
  gLinearFilterCache = false;
  return true;
}

bool D3DInterface::ReadBackFrame(std::vector<uint32_t>& pixels, int& width, int& height) {
  width = 0;
  height = 0;
  pixels.clear();
  if (!device_) return false;
  pixels = device_->read_back_buffer(width, height);
  if (pixels.empty() || width <= 0 || height <= 0) return false;
  // The device's buffer has no alpha worth keeping; the screen shows every
  // pixel fully.
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  return true;
}

bool D3DInterface::PresentScene() {
  if (inScene_) {
    if (device_) device_->end_scene();
    inScene_ = false;
    // A failure recorded after the check of this frame's Redraw (while the
    // cursor was drawn) is not held against the next frame.
    gD3DErrorText.clear();
  }
  if (!device_) return true;

  const uint32_t state = device_->test_cooperative_level();
  if (state == D3DERR_DEVICELOST) {
    // Nothing is shown this time; the textures come back with the device.
    return !Failed(device_->reset(presentParameters_));
  }
  if (state == D3DERR_DEVICENOTRESET) return false;
  device_->present();
  return true;
}

void D3DInterface::ReleaseDevice() {
  D3DInterface::PresentScene();
  {
    const auto guard = LockDisplay();
    for (MemoryImage* image : texturedImages) {
      delete image->textureData;
      image->textureData = nullptr;
    }
    texturedImages.clear();
  }
  ReleaseRetiredGrids();
  // The textures went first: they belong to the device.
  device_.reset();
  direct3d_.reset();
}

}  // namespace Kovra
