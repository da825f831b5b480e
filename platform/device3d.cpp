// The parts of the 3D device both back-ends share: texel formats, the maker
// of the process's Direct3D and the failure hook.
#include "platform/device3d.h"

#include <atomic>
#include <utility>

#include "platform/sdl/sdl_device3d.h"

namespace platform {

namespace {

// Holds the maker that set_direct3d_maker installs. It is built on first use, so it is ready even
// when another file's static initialiser calls it. While the function inside is empty,
// create_direct3d makes the default object.
Direct3DMaker& maker() {
  static auto* m = new Direct3DMaker;  // outlives static owners of devices
  return *m;
}

// Only the swap of the pointer is atomic. The hook it points to is not owned here, so its owner
// must take it out before destroying it.
std::atomic<Device3DFaultHook*> g_fault_hook{nullptr};

// A channel of `bits` bits widened to 8 by repeating its top bits.
uint32_t widen(uint32_t value, int bits) {
  // `value` must already be masked to `bits` bits. Repeating the top bits maps 0 to 0 and the
  // largest value to 255, which a plain shift would not: 31 of 5 bits gives 248 | 7 = 255, and 16
  // gives 128 | 4 = 132.
  switch (bits) {
    case 4:
      return value * 0x11u;
    case 5:
      return (value << 3) | (value >> 2);
    case 6:
      return (value << 2) | (value >> 4);
    default:
      return value;
  }
}

}  // namespace

int bytes_per_texel(TextureFormat format) {
  switch (format) {
    case TextureFormat::A8R8G8B8:
      return 4;
    case TextureFormat::R5G6B5:
    case TextureFormat::A4R4G4B4:
      return 2;
  }
  // Reached by a number cast to the enum that names no format; callers take 0 as "unknown format".
  return 0;
}

uint32_t texel_to_argb(TextureFormat format, uint32_t texel) {
  switch (format) {
    case TextureFormat::A8R8G8B8:
      return texel;
    case TextureFormat::R5G6B5:
      // For example 0xF800 has red 31 and the rest 0, so it becomes 0xFFFF0000.
      return 0xFF000000u | (widen((texel >> 11) & 31u, 5) << 16) |
             (widen((texel >> 5) & 63u, 6) << 8) | widen(texel & 31u, 5);
    case TextureFormat::A4R4G4B4:
      return (widen((texel >> 12) & 15u, 4) << 24) | (widen((texel >> 8) & 15u, 4) << 16) |
             (widen((texel >> 4) & 15u, 4) << 8) | widen(texel & 15u, 4);
  }
  return 0;
}

uint32_t argb_to_texel(TextureFormat format, uint32_t c) {
  switch (format) {
    case TextureFormat::A8R8G8B8:
      return c;
    case TextureFormat::R5G6B5:
      // Each shift brings a channel's top bits to their place and the mask cuts off the rest,
      // without rounding; alpha is dropped. 0x00FF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
      return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu);
    case TextureFormat::A4R4G4B4:
      // The same with four bits a channel, alpha kept: 0x80FF4020 gives 0x8F42.
      return ((c >> 16) & 0xF000u) | ((c >> 12) & 0x0F00u) | ((c >> 8) & 0x00F0u) |
             ((c >> 4) & 0x000Fu);
  }
  return 0;
}

uint32_t vertex_count(PrimitiveType type, uint32_t n) {
  // The limit also keeps the sums below far from overflowing 32 bits: 3 * 0xFFFFF is 0x2FFFFD.
  if (n > kMaxPrimitiveCount) return 0;
  switch (type) {
    case PrimitiveType::LineList:
      return 2 * n;
    case PrimitiveType::LineStrip:
      return n == 0 ? 0 : n + 1;
    case PrimitiveType::TriangleList:
      return 3 * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
      // The first triangle takes three vertices and each later one adds a single vertex, so a quad
      // of 2 triangles takes 4. No primitives take no vertices, not 2.
      return n == 0 ? 0 : n + 2;
  }
  return 0;
}

uint32_t default_render_state(uint32_t state) {
  // Any number may come in, as DeviceStates::reset asks for every slot; numbers without a case
  // start at 0.
  switch (static_cast<RenderState>(state)) {
    case RenderState::ZWriteEnable:
    case RenderState::Lighting:
      return 1;
    case RenderState::SrcBlend:
      return static_cast<uint32_t>(Blend::One);
    case RenderState::DestBlend:
      return static_cast<uint32_t>(Blend::Zero);
    case RenderState::CullMode:
      return 3;  // counter-clockwise
    default:
      return 0;
  }
}

uint32_t default_stage_state(int stage, uint32_t state) {
  constexpr uint32_t kTexCoordIndex = 11;
  // Each stage starts with the coordinate set of its own number. This state has no name in
  // StageState, so it is handled before the switch.
  if (state == kTexCoordIndex) return static_cast<uint32_t>(stage);
  switch (static_cast<StageState>(state)) {
    case StageState::ColorOp:
      return stage == 0 ? kTextureOpModulate : kTextureOpDisable;
    case StageState::AlphaOp:
      return stage == 0 ? kTextureOpSelectArg1 : kTextureOpDisable;
    case StageState::ColorArg1:
    case StageState::AlphaArg1:
      return kTextureArgTexture;
    case StageState::ColorArg2:
    case StageState::AlphaArg2:
      return kTextureArgCurrent;
    case StageState::AddressU:
    case StageState::AddressV:
      return static_cast<uint32_t>(TextureAddress::Wrap);
    case StageState::MagFilter:
    case StageState::MinFilter:
      return static_cast<uint32_t>(TextureFilter::Point);
    default:
      return 0;
  }
}

void DeviceStates::reset() {
  for (uint32_t s = 0; s < kRenderStateCount; ++s) render[s] = default_render_state(s);
  for (int n = 0; n < kMaxTextureStages; ++n) {
    for (uint32_t s = 0; s < kStageStateCount; ++s) stage[n][s] = default_stage_state(n, s);
  }
}

uint32_t DeviceStates::set_render(RenderState state, uint32_t value) {
  const auto s = static_cast<uint32_t>(state);
  // The enum is unsigned, so one upper bound is enough. The value itself is not checked, only the
  // slot it goes to.
  if (s >= kRenderStateCount) return d3d::D3DERR_INVALIDCALL;
  render[s] = value;
  return d3d::D3D_OK;
}

uint32_t DeviceStates::set_stage(int stage_number, StageState state, uint32_t value) {
  const auto s = static_cast<uint32_t>(state);
  if (stage_number < 0 || stage_number >= kMaxTextureStages || s >= kStageStateCount) {
    return d3d::D3DERR_INVALIDCALL;
  }
  stage[stage_number][s] = value;
  return d3d::D3D_OK;
}

uint32_t DeviceStates::render_value(RenderState state) const {
  const auto s = static_cast<uint32_t>(state);
  return s < kRenderStateCount ? render[s] : 0;
}

// A 0 from here may be a stored 0 or a stage or state out of range; set_stage is the one that
// tells them apart.
uint32_t DeviceStates::stage_value(int stage_number, StageState state) const {
  const auto s = static_cast<uint32_t>(state);
  if (stage_number < 0 || stage_number >= kMaxTextureStages || s >= kStageStateCount) return 0;
  return stage[stage_number][s];
}

std::unique_ptr<Direct3D> create_direct3d(uint32_t sdk_version) {
  // As the system's own: an object for another interface version is refused.
  if (sdk_version != d3d::kSdkVersion) return nullptr;
  // An installed maker comes before the back-end check, so it works whatever back-end runs, but
  // after the version check, which it cannot bypass. The first call fetches the function, the
  // second runs it.
  if (maker()) return maker()();
  if (backend() != Backend::Sdl) return nullptr;
  return sdl::create_direct3d();
}

void set_direct3d_maker(Direct3DMaker m) { maker() = std::move(m); }

void set_device3d_fault_hook(Device3DFaultHook* hook) { g_fault_hook.store(hook); }

uint32_t device3d_fault(Device3DCall call) {
  Device3DFaultHook* hook = g_fault_hook.load();
  if (!hook) return d3d::D3D_OK;
  const uint32_t result = hook->before(call);
  // Success codes other than D3D_OK are folded into D3D_OK, so callers may test the result with ==
  // D3D_OK.
  return d3d::failed(result) ? result : d3d::D3D_OK;
}

void Device3DFaults::fail(Device3DCall call, uint32_t result, int times, int skip) {
  // Rules go to the end, so older ones are matched first. fail(Present, D3DERR_DEVICELOST, 1, 2)
  // lets two presents through, fails the third and then lets all later ones through.
  rules_.push_back(Rule{call, result, times, skip < 0 ? 0 : skip});
}

uint32_t Device3DFaults::before(Device3DCall call) {
  for (Rule& rule : rules_) {
    // A used-up rule stays in the list with times 0 and is passed over.
    if (rule.call != call || rule.times == 0) continue;
    // This rule lets the call through, but a later rule for the same call may still fail it.
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    // A negative count is never lowered, so such a rule goes on failing calls until clear().
    if (rule.times > 0) --rule.times;
    return rule.result;
  }
  return d3d::D3D_OK;
}

}  // namespace platform
