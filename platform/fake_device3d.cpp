// The recording 3D device: keeps every call, checks arguments as the
// system's device does, draws nothing.
#include "platform/fake_device3d.h"

#include <algorithm>
#include <cstring>

namespace platform {

using namespace platform::d3d;

namespace {

// Differs from the zero that fresh texels hold, so a write that runs past a row's texels can be
// seen in the padding.
constexpr uint8_t kPaddingByte = 0xCD;
// Used when the caps give no positive limit.
constexpr int kDefaultMaxTextureSize = 2048;

template <typename T>
void erase_one(std::vector<T*>& v, T* p) {
  const auto it = std::find(v.begin(), v.end(), p);
  if (it != v.end()) v.erase(it);
}

}  // namespace

// --- state ---------------------------------------------------------------------

std::vector<FakeD3DCall> FakeD3DState::calls_of(Device3DCall kind) const {
  // Copies, so the result stays valid while the log goes on growing.
  std::vector<FakeD3DCall> out;
  for (const FakeD3DCall& c : calls) {
    if (c.kind == kind) out.push_back(c);
  }
  return out;
}

// Built from the log in call order, repeats and failed calls included, so it shows what was asked
// for, not what the device holds now.
std::vector<std::pair<RenderState, uint32_t>> FakeD3DState::render_states() const {
  std::vector<std::pair<RenderState, uint32_t>> out;
  for (const FakeD3DCall& c : calls) {
    if (c.kind == Device3DCall::SetRenderState) {
      out.emplace_back(static_cast<RenderState>(c.state), c.value);
    }
  }
  return out;
}

std::vector<std::pair<StageState, uint32_t>> FakeD3DState::stage_states(int stage) const {
  std::vector<std::pair<StageState, uint32_t>> out;
  for (const FakeD3DCall& c : calls) {
    if (c.kind == Device3DCall::SetTextureStageState && c.stage == stage) {
      out.emplace_back(static_cast<StageState>(c.state), c.value);
    }
  }
  return out;
}

// The newest device still alive, as devices add themselves when made and take themselves out when
// destroyed.
FakeDevice3D* FakeD3DState::device() const { return devices_.empty() ? nullptr : devices_.back(); }

// Finds only textures still alive; the log may hold serials for which this gives null.
FakeTexture3D* FakeD3DState::texture(int serial) const {
  for (FakeTexture3D* t : textures_) {
    if (t->serial() == serial) return t;
  }
  return nullptr;
}

// --- texture -------------------------------------------------------------------

FakeTexture3D::FakeTexture3D(std::shared_ptr<FakeD3DState> state, int device, int width, int height,
                             TextureFormat format, int pitch)
    : state_(std::move(state)),
      device_(device),
      serial_(++state_->texture_serial_),
      width_(width),
      height_(height),
      format_(format),
      pitch_(pitch),
      bytes_(static_cast<size_t>(pitch) * static_cast<size_t>(height), kPaddingByte) {
  // The texels start black and transparent; only the padding keeps its mark.
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_texel(format));
  // Cleared row by row to leave the padding alone: 3 texels of 2 bytes with a pitch of 10 clear 6
  // bytes and leave 4 marked. The size must be at least 1 by 1, which create_texture checks.
  for (int y = 0; y < height; ++y) std::memset(&bytes_[static_cast<size_t>(y) * pitch], 0, row);
  state_->textures_.push_back(this);
}

// Every live device is searched, as a texture may be bound to several stages. The texture shares
// ownership of the state, so this works even after its device is gone.
FakeTexture3D::~FakeTexture3D() {
  // A device keeps no pointer to a texture that is gone.
  for (FakeDevice3D* d : state_->devices_) {
    for (FakeTexture3D*& bound : d->textures_) {
      if (bound == this) bound = nullptr;
    }
  }
  erase_one(state_->textures_, this);
}

uint32_t FakeTexture3D::lock(LockedRect& out) {
  // The pattern of all calls here: the hook is asked first, the device's own checks run only if it
  // lets the call through, and the call is logged either way. An injected code therefore wins over
  // an argument error.
  uint32_t result = device3d_fault(Device3DCall::LockTexture);
  if (result == D3D_OK && locked_) result = D3DERR_INVALIDCALL;
  if (result == D3D_OK) {
    locked_ = true;
    out.pitch = pitch_;
    // The caller writes straight into the texture's own memory, so nothing has to be copied back
    // in unlock(). On a failure `out` is left untouched.
    out.bits = bytes_.data();
  }
  FakeD3DCall c;
  c.kind = Device3DCall::LockTexture;
  c.result = result;
  c.device = device_;
  c.texture = serial_;
  state_->calls.push_back(std::move(c));
  return result;
}

uint32_t FakeTexture3D::unlock() {
  uint32_t result = device3d_fault(Device3DCall::UnlockTexture);
  // An unlock needs a lock before it. When the hook fails an unlock, the texture stays locked and
  // the next lock is refused.
  if (result == D3D_OK && !locked_) result = D3DERR_INVALIDCALL;
  if (result == D3D_OK) locked_ = false;
  FakeD3DCall c;
  c.kind = Device3DCall::UnlockTexture;
  c.result = result;
  c.device = device_;
  c.texture = serial_;
  state_->calls.push_back(std::move(c));
  return result;
}

// Gives the raw texel in the texture's own format, not as ARGB; texel_to_argb converts it. Outside
// the texture it gives 0, which a real texel may hold too.
uint32_t FakeTexture3D::texel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const int bytes = bytes_per_texel(format_);
  // Rows are a pitch apart, not a width: with 2-byte texels and a pitch of 10, texel (2, 1) is at
  // byte 1 * 10 + 2 * 2 = 14.
  const uint8_t* p = &bytes_[static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes];
  if (bytes == 4) {
    uint32_t v;
    // Copied, not read through a cast pointer, because padding can leave a row at an address not
    // aligned for the type.
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// --- device ----------------------------------------------------------------------

FakeDevice3D::FakeDevice3D(std::shared_ptr<FakeD3DState> state, const PresentParameters& parameters)
    : state_(std::move(state)), serial_(++state_->device_serial_), parameters_(parameters) {
  // Needs parameters_, already set in the initialiser list, for the size of the viewport.
  set_defaults();
  state_->devices_.push_back(this);
}

FakeDevice3D::~FakeDevice3D() { erase_one(state_->devices_, this); }

// Shared by the constructor and reset(). Textures are unbound, not destroyed, as the caller owns
// them. parameters_ must hold the new values before this runs.
void FakeDevice3D::set_defaults() {
  states_.reset();
  for (FakeTexture3D*& bound : textures_) bound = nullptr;
  vertex_shader_ = 0;
  viewport_ = Viewport{0, 0, back_buffer_width(), back_buffer_height(), 0.0f, 1.0f};
  in_scene_ = false;
}

int FakeDevice3D::back_buffer_width() const {
  // A width of 0 means the window's client width. Without a window the 0 is passed on, and
  // set_viewport takes it as unknown.
  if (parameters_.back_buffer_width > 0 || !parameters_.window) {
    return parameters_.back_buffer_width;
  }
  return parameters_.window->client_rect().width();
}

int FakeDevice3D::back_buffer_height() const {
  if (parameters_.back_buffer_height > 0 || !parameters_.window) {
    return parameters_.back_buffer_height;
  }
  return parameters_.window->client_rect().height();
}

// The reference points into the log, so callers must fill in their fields at once, before another
// call is logged and may move the entries. in_scene is taken at this moment, which makes the place
// of the call matter in begin_scene and end_scene.
FakeD3DCall& FakeDevice3D::record(Device3DCall kind, uint32_t result) {
  FakeD3DCall c;
  c.kind = kind;
  c.result = result;
  c.device = serial_;
  c.in_scene = in_scene_;
  state_->calls.push_back(std::move(c));
  return state_->calls.back();
}

// A copy of the states that matter to a draw, with the texture states of stage 0 only; later state
// changes do not alter a logged draw.
FakeDrawState FakeDevice3D::draw_state() const {
  FakeDrawState s;
  s.in_scene = in_scene_;
  s.alpha_blend_enable = render_state(RenderState::AlphaBlendEnable);
  s.src_blend = render_state(RenderState::SrcBlend);
  s.dest_blend = render_state(RenderState::DestBlend);
  s.cull_mode = render_state(RenderState::CullMode);
  s.color_op = stage_state(0, StageState::ColorOp);
  s.alpha_op = stage_state(0, StageState::AlphaOp);
  s.min_filter = stage_state(0, StageState::MinFilter);
  s.mag_filter = stage_state(0, StageState::MagFilter);
  s.mip_filter = stage_state(0, StageState::MipFilter);
  s.address_u = stage_state(0, StageState::AddressU);
  s.address_v = stage_state(0, StageState::AddressV);
  s.vertex_shader = vertex_shader_;
  return s;
}

uint32_t FakeDevice3D::render_state(RenderState state) const { return states_.render_value(state); }

uint32_t FakeDevice3D::stage_state(int stage, StageState state) const {
  return states_.stage_value(stage, state);
}

FakeTexture3D* FakeDevice3D::texture(int stage) const {
  return stage < 0 || stage >= kMaxTextureStages ? nullptr : textures_[stage];
}

uint32_t FakeDevice3D::get_caps(DeviceCaps& out) {
  const uint32_t result = device3d_fault(Device3DCall::GetCaps);
  if (result == D3D_OK) out = state_->caps;
  record(Device3DCall::GetCaps, result);
  return result;
}

uint32_t FakeDevice3D::create_texture(int width, int height, TextureFormat format,
                                      std::unique_ptr<Texture3D>& out) {
  // Cleared first, so a failed call leaves null. A texture the caller still held there is
  // destroyed now, even if the call then fails.
  out.reset();
  uint32_t result = device3d_fault(Device3DCall::CreateTexture);
  const DeviceCaps& caps = state_->caps;
  const int max_w = caps.max_texture_width > 0 ? caps.max_texture_width : kDefaultMaxTextureSize;
  const int max_h = caps.max_texture_height > 0 ? caps.max_texture_height : kDefaultMaxTextureSize;
  if (result == D3D_OK) {
    const int aspect = caps.max_texture_aspect_ratio;
    // The longer side may be at most `aspect` times the shorter: with 8, 256 x 32 passes and 256 x
    // 16 is refused, as 256 > 128. The 64-bit products cannot overflow.
    const bool too_narrow =
        aspect > 0 && width > 0 && height > 0 &&
        (int64_t{width} > int64_t{height} * aspect || int64_t{height} > int64_t{width} * aspect);
    // Zero bytes per texel marks an unknown format.
    if (bytes_per_texel(format) == 0 || width < 1 || height < 1 || width > max_w ||
        height > max_h || too_narrow) {
      result = D3DERR_INVALIDCALL;
    }
  }
  FakeTexture3D* made = nullptr;
  if (result == D3D_OK) {
    // Padding makes the pitch differ from the row's size, which shows up callers that assume they
    // are equal: width 3 at 2 bytes with 4 of padding gives 10. Negative padding counts as none.
    const int pitch = width * bytes_per_texel(format) + std::max(0, state_->pitch_padding);
    auto texture = std::make_unique<FakeTexture3D>(state_, serial_, width, height, format, pitch);
    // Kept because `out` takes the ownership before the serial is logged.
    made = texture.get();
    out = std::move(texture);
  }
  FakeD3DCall& c = record(Device3DCall::CreateTexture, result);
  c.width = width;
  c.height = height;
  c.format = format;
  c.texture = made ? made->serial() : 0;
  return result;
}

uint32_t FakeDevice3D::set_render_state(RenderState state, uint32_t value) {
  uint32_t result = device3d_fault(Device3DCall::SetRenderState);
  // Only a call that succeeds changes the stored state, while the log keeps the value asked for in
  // any case.
  if (result == D3D_OK) result = states_.set_render(state, value);
  FakeD3DCall& c = record(Device3DCall::SetRenderState, result);
  c.state = static_cast<uint32_t>(state);
  c.value = value;
  return result;
}

uint32_t FakeDevice3D::set_texture_stage_state(int stage, StageState state, uint32_t value) {
  uint32_t result = device3d_fault(Device3DCall::SetTextureStageState);
  if (result == D3D_OK) result = states_.set_stage(stage, state, value);
  FakeD3DCall& c = record(Device3DCall::SetTextureStageState, result);
  c.stage = stage;
  c.state = static_cast<uint32_t>(state);
  c.value = value;
  return result;
}

uint32_t FakeDevice3D::set_texture(int stage, Texture3D* texture) {
  uint32_t result = device3d_fault(Device3DCall::SetTexture);
  // The cast gives null both for a null texture and for one of another class. The check below
  // refuses only the second; the first unbinds the stage.
  auto* fake = dynamic_cast<FakeTexture3D*>(texture);
  // Only this fake's own textures can be bound, as with the system's.
  if (result == D3D_OK && (stage < 0 || stage >= kMaxTextureStages || (texture && !fake))) {
    result = D3DERR_INVALIDCALL;
  }
  // A plain pointer without ownership; the texture's destructor clears it.
  if (result == D3D_OK) textures_[stage] = fake;
  FakeD3DCall& c = record(Device3DCall::SetTexture, result);
  c.stage = stage;
  c.texture = fake ? fake->serial() : 0;
  return result;
}

uint32_t FakeDevice3D::set_vertex_shader(uint32_t vertex_format) {
  const uint32_t result = device3d_fault(Device3DCall::SetVertexShader);
  if (result == D3D_OK) vertex_shader_ = vertex_format;
  record(Device3DCall::SetVertexShader, result).value = vertex_format;
  return result;
}

uint32_t FakeDevice3D::set_viewport(const Viewport& viewport) {
  uint32_t result = device3d_fault(Device3DCall::SetViewport);
  // 0 means unknown and turns off the upper bound for that side. With a width of 1024, x 1000 and
  // width 24 just fit and width 25 is refused; the sum is done in 64 bits so that large values
  // cannot wrap round.
  const int bw = back_buffer_width();
  const int bh = back_buffer_height();
  // The viewport must lie in the back buffer (when its size is known).
  if (result == D3D_OK &&
      (viewport.x < 0 || viewport.y < 0 || viewport.width < 1 || viewport.height < 1 ||
       (bw > 0 && int64_t{viewport.x} + viewport.width > bw) ||
       (bh > 0 && int64_t{viewport.y} + viewport.height > bh))) {
    result = D3DERR_INVALIDCALL;
  }
  if (result == D3D_OK) viewport_ = viewport;
  record(Device3DCall::SetViewport, result).viewport = viewport;
  return result;
}

uint32_t FakeDevice3D::begin_scene() {
  uint32_t result = device3d_fault(Device3DCall::BeginScene);
  if (result == D3D_OK && in_scene_) result = D3DERR_INVALIDCALL;
  // Logged before the flag changes, so a successful begin is marked as outside a scene. A begin
  // marked as inside is one made while a scene was already open.
  record(Device3DCall::BeginScene, result);
  if (result == D3D_OK) in_scene_ = true;
  return result;
}

uint32_t FakeDevice3D::end_scene() {
  uint32_t result = device3d_fault(Device3DCall::EndScene);
  if (result == D3D_OK && !in_scene_) result = D3DERR_INVALIDCALL;
  // Logged before the flag is cleared, so a successful end still counts as inside its scene.
  record(Device3DCall::EndScene, result);
  if (result == D3D_OK) in_scene_ = false;
  return result;
}

uint32_t FakeDevice3D::clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  uint32_t result = device3d_fault(Device3DCall::Clear);
  // There is no depth or stencil buffer to clear.
  if (result == D3D_OK && flags != kClearTarget) result = D3DERR_INVALIDCALL;
  FakeD3DCall& c = record(Device3DCall::Clear, result);
  c.flags = flags;
  c.color = color;
  c.z = z;
  c.stencil = stencil;
  return result;
}

uint32_t FakeDevice3D::draw_primitive_up(PrimitiveType type, uint32_t primitive_count,
                                         const void* vertices, uint32_t stride) {
  uint32_t result = device3d_fault(Device3DCall::DrawPrimitive);
  // Gives 0 for no primitives, an unknown type or too many primitives, so the one test for 0 below
  // refuses all three.
  const uint32_t n = vertex_count(type, primitive_count);
  // A larger stride is fine, a smaller one would make vertices overlap. A draw outside a scene is
  // not refused; the logged draw state shows it.
  if (result == D3D_OK && (n == 0 || !vertices || stride < sizeof(ScreenVertex))) {
    result = D3DERR_INVALIDCALL;
  }
  FakeD3DCall& c = record(Device3DCall::DrawPrimitive, result);
  c.primitive = type;
  c.count = primitive_count;
  c.stride = stride;
  c.texture = textures_[0] ? textures_[0]->serial() : 0;
  c.draw = draw_state();
  if (result == D3D_OK) {
    // Copied only on success, as `vertices` may be null or n 0 otherwise. The caller may reuse its
    // memory after the call, so the log needs its own copy.
    c.vertices.resize(n);
    const auto* from = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < n; ++i) {
      // Steps by the stride but copies one vertex: with a stride of 40, vertex 2 comes from byte
      // 80 and takes 32 bytes.
      std::memcpy(&c.vertices[i], from + size_t{i} * stride, sizeof(ScreenVertex));
    }
  }
  return result;
}

uint32_t FakeDevice3D::test_cooperative_level() {
  uint32_t result = device3d_fault(Device3DCall::TestCooperativeLevel);
  // An injected loss is remembered, so later calls report it even when the hook no longer does.
  // Other injected codes are returned once and not kept.
  if (result == D3DERR_DEVICELOST) state_->cooperative_level = D3DERR_DEVICELOST;
  if (result == D3D_OK) result = state_->cooperative_level;
  record(Device3DCall::TestCooperativeLevel, result);
  return result;
}

uint32_t FakeDevice3D::reset(const PresentParameters& parameters) {
  uint32_t result = device3d_fault(Device3DCall::Reset);
  // Zero is allowed and means the window's size, as in back_buffer_width().
  if (result == D3D_OK && (parameters.back_buffer_width < 0 || parameters.back_buffer_height < 0)) {
    result = D3DERR_INVALIDCALL;
  }
  // Logged before the defaults return, so in_scene tells whether a scene was still open at the
  // reset.
  record(Device3DCall::Reset, result).parameters = parameters;
  if (result == D3D_OK) {
    // A reset device starts over with the default states.
    parameters_ = parameters;
    // Runs after parameters_ is replaced, so the viewport gets the new size. Textures keep their
    // texels but must be bound again.
    set_defaults();
    state_->cooperative_level = D3D_OK;
  }
  return result;
}

uint32_t FakeDevice3D::present() {
  uint32_t result = device3d_fault(Device3DCall::Present);
  // Whatever the level is, present reports a loss; test_cooperative_level gives the exact code.
  // The level lies in the shared state, so it holds for all devices made from it.
  if (result == D3D_OK && state_->cooperative_level != D3D_OK) result = D3DERR_DEVICELOST;
  if (result == D3D_OK) ++presents_;
  record(Device3DCall::Present, result);
  return result;
}

// Nothing is drawn, so there is nothing to read; the empty result with a 0 x 0 size says so.
std::vector<uint32_t> FakeDevice3D::read_back_buffer(int& width, int& height) {
  width = 0;
  height = 0;
  return {};
}

// --- the object ------------------------------------------------------------------

uint32_t FakeDirect3D::create_device(const PresentParameters& parameters,
                                     std::unique_ptr<Device3D>& out) {
  // Destroys a device the caller still held there before the new one is made, even when the call
  // then fails.
  out.reset();
  uint32_t result = device3d_fault(Device3DCall::CreateDevice);
  if (result == D3D_OK && (parameters.back_buffer_width < 0 || parameters.back_buffer_height < 0)) {
    result = D3DERR_INVALIDCALL;
  }
  // Filled in by hand, as record() belongs to a device and there is none yet.
  FakeD3DCall c;
  c.kind = Device3DCall::CreateDevice;
  c.result = result;
  c.parameters = parameters;
  if (result == D3D_OK) {
    // The constructor enters the device in the state's list, so FakeD3DState::device() finds it
    // from here on.
    auto device = std::make_unique<FakeDevice3D>(state_, parameters);
    c.device = device->serial();
    out = std::move(device);
  }
  state_->calls.push_back(std::move(c));
  return result;
}

ScopedFakeDirect3D::ScopedFakeDirect3D() : state_(std::make_shared<FakeD3DState>()) {
  std::shared_ptr<FakeD3DState> state = state_;
  // The function holds its own share of the state, so each object made while it is installed
  // writes to the same log, and objects that outlive this scope still have a valid state.
  set_direct3d_maker([state] { return std::make_unique<FakeDirect3D>(state); });
}

// Goes back to the default maker, not to one installed before, so scopes of this kind do not nest.
ScopedFakeDirect3D::~ScopedFakeDirect3D() { set_direct3d_maker({}); }

}  // namespace platform
