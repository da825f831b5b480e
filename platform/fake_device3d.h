#pragma once
// A recording 3D device for call-level tests: every call to the device and
// its textures is kept in order with what it was given (states and values,
// the primitive type, count and a copy of the vertices of each draw, the
// texture bound, scenes, clears, viewports, presents, resets) and what it
// returned. Textures keep their texels in memory at a pitch a test may pad.
// Caps and the device's lost state are set by the test, and every call asks
// the process's fault hook (platform/device3d.h) first.
//
//   platform::ScopedFakeDirect3D fake;  // create_direct3d() makes fakes now
//   fake->caps.max_texture_width = 4096;
//   ... code under test creates the device and draws ...
//   auto draws = fake->calls_of(platform::Device3DCall::DrawPrimitive);
//   EXPECT_EQ(draws[0].vertices[0].x, 9.5f);
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/device3d.h"

namespace platform {

class FakeDevice3D;
class FakeTexture3D;

// The states a draw was made with.
struct FakeDrawState {
  bool in_scene = false;
  uint32_t alpha_blend_enable = 0;
  uint32_t src_blend = 0;
  uint32_t dest_blend = 0;
  uint32_t cull_mode = 0;
  // Stage 0.
  uint32_t color_op = 0;
  uint32_t alpha_op = 0;
  uint32_t min_filter = 0;
  uint32_t mag_filter = 0;
  uint32_t mip_filter = 0;
  uint32_t address_u = 0;
  uint32_t address_v = 0;
  uint32_t vertex_shader = 0;
};

// One call to a fake device or one of its textures.
struct FakeD3DCall {
  Device3DCall kind = Device3DCall::CreateDevice;
  uint32_t result = 0;    // what the call returned
  int device = 0;         // the device's serial (1 for the first made); CreateDevice: the one
                          // made (0 when none)
  bool in_scene = false;  // a scene was open when the call was made
  // SetRenderState, SetTextureStageState: the state's number and the value;
  // SetVertexShader: the value.
  uint32_t state = 0;
  uint32_t value = 0;
  int stage = 0;  // SetTextureStageState, SetTexture
  // SetTexture: the texture bound (0: unbound); DrawPrimitive: the texture on
  // stage 0; CreateTexture (the one made, 0 when none), LockTexture,
  // UnlockTexture: the texture's serial.
  int texture = 0;
  // DrawPrimitive: as given, the vertices copied (none when the call was
  // refused before reading them) and the states in force.
  PrimitiveType primitive = PrimitiveType::TriangleList;
  uint32_t count = 0;
  uint32_t stride = 0;
  std::vector<ScreenVertex> vertices;
  FakeDrawState draw;
  // CreateTexture.
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::A8R8G8B8;
  Viewport viewport;  // SetViewport
  // Clear.
  uint32_t flags = 0;
  uint32_t color = 0;
  float z = 0;
  uint32_t stencil = 0;
  PresentParameters parameters;  // CreateDevice, Reset
};

// What every fake object of one installation shares: the settings a test
// changes, the record of calls and the objects alive.
class FakeD3DState {
 public:
  // --- settings, read at each call ------------------------------------------
  // Reported by get_caps; create_texture refuses sizes beyond them
  // (D3DERR_INVALIDCALL) as the driver would; a maximum of 0 means 2048 here.
  DeviceCaps caps;
  // Bytes added to each texture row's pitch for textures made from now on,
  // so that code assuming tight rows shows it.
  int pitch_padding = 0;
  // What test_cooperative_level reports (D3D_OK, D3DERR_DEVICELOST,
  // D3DERR_DEVICENOTRESET); a successful reset returns it to D3D_OK.
  uint32_t cooperative_level = d3d::D3D_OK;
  void lose_device() { cooperative_level = d3d::D3DERR_DEVICELOST; }

  // --- the record -------------------------------------------------------------
  std::vector<FakeD3DCall> calls;
  std::vector<FakeD3DCall> calls_of(Device3DCall kind) const;
  // The render states set, in order, as (state, value).
  std::vector<std::pair<RenderState, uint32_t>> render_states() const;
  // The stage states set, in order, as (state, value), for one stage.
  std::vector<std::pair<StageState, uint32_t>> stage_states(int stage = 0) const;
  void clear_calls() { calls.clear(); }

  // --- the objects alive --------------------------------------------------------
  // The newest device alive (null when none).
  FakeDevice3D* device() const;
  // The texture with this serial while it is alive, else null.
  FakeTexture3D* texture(int serial) const;
  int live_textures() const { return static_cast<int>(textures_.size()); }
  int devices_made() const { return device_serial_; }

 private:
  friend class FakeDevice3D;
  friend class FakeTexture3D;
  std::vector<FakeDevice3D*> devices_;
  std::vector<FakeTexture3D*> textures_;
  int device_serial_ = 0;
  int texture_serial_ = 0;
};

class FakeTexture3D final : public Texture3D {
 public:
  FakeTexture3D(std::shared_ptr<FakeD3DState> state, int device, int width, int height,
                TextureFormat format, int pitch);
  ~FakeTexture3D() override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  TextureFormat format() const override { return format_; }
  uint32_t lock(LockedRect& out) override;
  uint32_t unlock() override;

  int serial() const { return serial_; }
  int pitch() const { return pitch_; }
  bool locked() const { return locked_; }
  // The texels, `pitch` bytes a row; padding bytes stay as they were made
  // (0xCD).
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // One texel as stored (0 outside the texture), and as 0xAARRGGBB.
  uint32_t texel(int x, int y) const;
  uint32_t argb(int x, int y) const { return texel_to_argb(format_, texel(x, y)); }

 private:
  std::shared_ptr<FakeD3DState> state_;
  int device_;
  int serial_;
  int width_;
  int height_;
  TextureFormat format_;
  int pitch_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

class FakeDevice3D final : public Device3D {
 public:
  FakeDevice3D(std::shared_ptr<FakeD3DState> state, const PresentParameters& parameters);
  ~FakeDevice3D() override;

  uint32_t get_caps(DeviceCaps& out) override;
  uint32_t create_texture(int width, int height, TextureFormat format,
                          std::unique_ptr<Texture3D>& out) override;
  uint32_t set_render_state(RenderState state, uint32_t value) override;
  uint32_t set_texture_stage_state(int stage, StageState state, uint32_t value) override;
  uint32_t set_texture(int stage, Texture3D* texture) override;
  uint32_t set_vertex_shader(uint32_t vertex_format) override;
  uint32_t set_viewport(const Viewport& viewport) override;
  uint32_t begin_scene() override;
  uint32_t end_scene() override;
  uint32_t clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  uint32_t draw_primitive_up(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                             uint32_t stride) override;
  uint32_t test_cooperative_level() override;
  uint32_t reset(const PresentParameters& parameters) override;
  uint32_t present() override;
  // The fake draws nothing: empty.
  std::vector<uint32_t> read_back_buffer(int& width, int& height) override;

  // --- what the device holds now ------------------------------------------------
  int serial() const { return serial_; }
  uint32_t render_state(RenderState state) const;
  uint32_t stage_state(int stage, StageState state) const;
  FakeTexture3D* texture(int stage) const;
  uint32_t vertex_shader() const { return vertex_shader_; }
  const Viewport& viewport() const { return viewport_; }
  bool in_scene() const { return in_scene_; }
  const PresentParameters& parameters() const { return parameters_; }
  int presents() const { return presents_; }
  // The back buffer's size: the parameters', or the window's client size
  // where they give 0.
  int back_buffer_width() const;
  int back_buffer_height() const;

 private:
  friend class FakeTexture3D;
  FakeD3DCall& record(Device3DCall kind, uint32_t result);
  void set_defaults();
  FakeDrawState draw_state() const;

  std::shared_ptr<FakeD3DState> state_;
  int serial_;
  PresentParameters parameters_;
  DeviceStates states_;
  FakeTexture3D* textures_[kMaxTextureStages] = {};
  uint32_t vertex_shader_ = 0;
  Viewport viewport_;
  bool in_scene_ = false;
  int presents_ = 0;
};

class FakeDirect3D final : public Direct3D {
 public:
  explicit FakeDirect3D(std::shared_ptr<FakeD3DState> state) : state_(std::move(state)) {}
  uint32_t create_device(const PresentParameters& parameters,
                         std::unique_ptr<Device3D>& out) override;

 private:
  std::shared_ptr<FakeD3DState> state_;
};

// Makes create_direct3d() hand out fakes sharing one state while it lives;
// the default maker is back afterwards.
class ScopedFakeDirect3D {
 public:
  ScopedFakeDirect3D();
  ~ScopedFakeDirect3D();
  ScopedFakeDirect3D(const ScopedFakeDirect3D&) = delete;
  ScopedFakeDirect3D& operator=(const ScopedFakeDirect3D&) = delete;

  FakeD3DState& state() { return *state_; }
  FakeD3DState* operator->() { return state_.get(); }
  const std::shared_ptr<FakeD3DState>& shared() const { return state_; }

 private:
  std::shared_ptr<FakeD3DState> state_;
};

}  // namespace platform
