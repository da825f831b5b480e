// The 3D device: texel formats, the failure rules, the recording fake the
// display's tests drive, and the device over SDL's renderer under its dummy
// video driver, whose back buffer is read back pixel by pixel.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/device3d.h"
#include "platform/fake_device3d.h"
#include "platform/present.h"
#include "platform/window.h"
#include "sdl_window_pixels.h"

namespace {

using namespace platform;
using namespace platform::d3d;

// Fills position, colour and texture coordinates; any other member of ScreenVertex keeps what
// default initialisation gives it. The colour is packed 0xAARRGGBB, and the default opaque white
// leaves a modulated texel as it is, so a textured draw shows its texels unless a test passes
// another colour.
ScreenVertex vertex(float x, float y, uint32_t diffuse = 0xFFFFFFFFu, float u = 0, float v = 0) {
  ScreenVertex p;
  p.x = x;
  p.y = y;
  p.diffuse = diffuse;
  p.u = u;
  p.v = v;
  return p;
}

// A quad from (x, y) of w x h as a two-triangle strip over the whole texture.
std::vector<ScreenVertex> quad(float x, float y, float w, float h, uint32_t diffuse = 0xFFFFFFFFu,
                               float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
  // The corners go top-left, top-right, bottom-left, bottom-right, the order a two-triangle strip
  // needs: the triangles are corners 0, 1, 2 and 1, 2, 3, sharing the diagonal from top-right to
  // bottom-left. Another order would make the triangles overlap and leave part of the rectangle
  // bare. Tests that take corners out by index rely on this order too.
  return {vertex(x, y, diffuse, u0, v0), vertex(x + w, y, diffuse, u1, v0),
          vertex(x, y + h, diffuse, u0, v1), vertex(x + w, y + h, diffuse, u1, v1)};
}

// --- formats and counts -----------------------------------------------------------

TEST(Device3DFormats, TexelsWidenByRepeatingTopBitsAndNarrowByKeepingThem) {
  // Each row is checked three ways: widening the texel, narrowing a different ARGB value to it,
  // and narrowing the widened value back. `from` mostly carries low bits that the format cannot
  // hold, so a narrowing that rounded instead of dropping them would miss `texel`.
  struct Case {
    TextureFormat format;
    uint32_t texel;
    uint32_t argb;  // as shown
    uint32_t from;  // an ARGB value that narrows to `texel`
  };
  // Worked row: 0x1234 as 5:6:5 has red 2, green 17 and blue 20. Widening repeats the top bits
  // below: 2 gives 0x10, 17 gives 17 * 4 + 1 = 0x45, 20 gives 20 * 8 + 5 = 0xA5, hence 0x1045A5.
  // Narrowing 0x1247A7 drops the low bits: 0x47 / 4 = 17.75 becomes 17, where rounding would give
  // 18.
  const Case cases[] = {
      {TextureFormat::A8R8G8B8, 0x80123456u, 0x80123456u, 0x80123456u},
      {TextureFormat::R5G6B5, 0xF800u, 0xFFFF0000u, 0x00FF0000u},
      {TextureFormat::R5G6B5, 0x07E0u, 0xFF00FF00u, 0x7F00FF07u},
      {TextureFormat::R5G6B5, 0x001Fu, 0xFF0000FFu, 0x000000FFu},
      {TextureFormat::R5G6B5, 0x1234u, 0xFF1045A5u, 0x001247A7u},
      {TextureFormat::R5G6B5, 0x0000u, 0xFF000000u, 0xFF070307u},  // alpha is not kept
      {TextureFormat::A4R4G4B4, 0xF9A5u, 0xFF99AA55u, 0xFF9FAF5Fu},
      {TextureFormat::A4R4G4B4, 0x1234u, 0x11223344u, 0x1A2B3C4Du},
      {TextureFormat::A4R4G4B4, 0x0000u, 0x00000000u, 0x0F0F0F0Fu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "format " << static_cast<int>(c.format) << " texel 0x" << std::hex << c.texel);
    EXPECT_EQ(texel_to_argb(c.format, c.texel), c.argb);
    EXPECT_EQ(argb_to_texel(c.format, c.from), c.texel);
    // Widening puts the stored bits at the top of each channel, so dropping the low bits must
    // bring back the same texel. For 5:6:5 the widened alpha is 0xFF and is lost again on the way
    // back.
    EXPECT_EQ(argb_to_texel(c.format, c.argb), c.texel);  // round trip
  }
  EXPECT_EQ(bytes_per_texel(TextureFormat::A8R8G8B8), 4);
  EXPECT_EQ(bytes_per_texel(TextureFormat::R5G6B5), 2);
  EXPECT_EQ(bytes_per_texel(TextureFormat::A4R4G4B4), 2);
  // A value outside the three formats used above gives zero bytes a texel and a zero colour, which
  // lets callers detect it without a separate check.
  EXPECT_EQ(bytes_per_texel(static_cast<TextureFormat>(22)), 0);
  EXPECT_EQ(texel_to_argb(static_cast<TextureFormat>(22), 0x1234u), 0u);
}

// With n primitives a line list takes 2n vertices, a line strip n + 1, a triangle list 3n, and a
// strip or fan n + 2. Zero is the answer for no primitives, for a type that is not drawn and for a
// count above kMaxPrimitiveCount, so a caller can treat zero as a refusal.
TEST(Device3DFormats, VertexCountsOfEachPrimitiveType) {
  struct Case {
    PrimitiveType type;
    uint32_t primitives;
    uint32_t vertices;
  };
  // The limit keeps the arithmetic within 32 bits: a fan of 0xFFFFFFFF primitives would need two
  // more vertices than that, which wraps round to 1. The rows at kMaxPrimitiveCount and one above
  // it pin the limit as inclusive.
  const Case cases[] = {
      {PrimitiveType::LineList, 3, 6},
      {PrimitiveType::LineStrip, 1, 2},
      {PrimitiveType::LineStrip, 4, 5},
      {PrimitiveType::TriangleList, 2, 6},
      {PrimitiveType::TriangleStrip, 2, 4},
      {PrimitiveType::TriangleFan, 5, 7},
      {PrimitiveType::TriangleStrip, 0, 0},
      {PrimitiveType::TriangleList, 0, 0},
      {static_cast<PrimitiveType>(1), 4, 0},  // points are not drawn here
      {static_cast<PrimitiveType>(7), 4, 0},
      {PrimitiveType::TriangleList, kMaxPrimitiveCount, 3 * kMaxPrimitiveCount},
      {PrimitiveType::TriangleList, kMaxPrimitiveCount + 1, 0},
      {PrimitiveType::TriangleFan, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vertex_count(c.type, c.primitives), c.vertices)
        << "type " << static_cast<int>(c.type) << " x " << c.primitives;
  }
}

// --- failure rules ------------------------------------------------------------------

TEST(Device3DFaults, RulesFailTheirCallsAfterSkippingAndForTheirTimes) {
  using C = Device3DCall;
  // One question put to the rules and the code they must answer. The steps of a case run in order
  // against the same rules, so each answer depends on how many calls came before it.
  struct Step {
    C call;
    uint32_t expected;
  };
  // `setup` is a plain function pointer, which works because the lambdas below capture nothing;
  // each installs its rules into a fresh Device3DFaults.
  struct Case {
    const char* name;
    void (*setup)(Device3DFaults&);
    std::vector<Step> steps;
  };
  // The arguments of fail are the call, the code, how many times to fail, and how many calls to
  // let through first. Without a count the rule goes on failing; with 1 and 2, as in "after two",
  // the first two draws pass, the third fails and the fourth passes. Calls of another kind, such
  // as the SetTexture in between, are not counted.
  const Case cases[] = {
      {"always",
       [](Device3DFaults& f) { f.fail(C::Present, E_FAIL); },
       {{C::Present, E_FAIL}, {C::Present, E_FAIL}, {C::Reset, D3D_OK}, {C::Present, E_FAIL}}},
      {"twice",
       [](Device3DFaults& f) { f.fail(C::LockTexture, E_OUTOFMEMORY, 2); },
       {{C::LockTexture, E_OUTOFMEMORY},
        {C::UnlockTexture, D3D_OK},
        {C::LockTexture, E_OUTOFMEMORY},
        {C::LockTexture, D3D_OK}}},
      {"after two",
       [](Device3DFaults& f) { f.fail(C::DrawPrimitive, D3DERR_INVALIDCALL, 1, 2); },
       {{C::DrawPrimitive, D3D_OK},
        {C::SetTexture, D3D_OK},
        {C::DrawPrimitive, D3D_OK},
        {C::DrawPrimitive, D3DERR_INVALIDCALL},
        {C::DrawPrimitive, D3D_OK}}},
      {"in order",
       [](Device3DFaults& f) {
         // Two rules for one call are used up in the order they were added: the first answers the
         // first Reset and is then spent, so the second rule answers the next one, and the third
         // Reset passes.
         f.fail(C::Reset, D3DERR_DEVICELOST, 1);
         f.fail(C::Reset, D3DERR_NOTAVAILABLE, 1);
       },
       {{C::Reset, D3DERR_DEVICELOST}, {C::Reset, D3DERR_NOTAVAILABLE}, {C::Reset, D3D_OK}}},
      {"skipping rule counts calls a later rule fails",
       [](Device3DFaults& f) {
         // The first rule lets one call through and then fails one; the second fails one at once.
         // Call 1 is skipped by the first rule but counted by it, and failed by the second. Call 2
         // is then failed by the first rule with E_FAIL, and call 3 finds both spent.
         f.fail(C::GetCaps, E_FAIL, 1, 1);
         f.fail(C::GetCaps, D3DERR_NOTAVAILABLE, 1);
       },
       {{C::GetCaps, D3DERR_NOTAVAILABLE}, {C::GetCaps, E_FAIL}, {C::GetCaps, D3D_OK}}},
      {"never",
       [](Device3DFaults& f) { f.fail(C::Clear, E_FAIL, 0); },
       {{C::Clear, D3D_OK}, {C::Clear, D3D_OK}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rules hold running counts, so each case starts from an empty set; sharing one object would
    // carry leftovers into the next case.
    Device3DFaults faults;
    c.setup(faults);
    set_device3d_fault_hook(&faults);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Asking is what advances the counts, so each step must ask exactly once. EXPECT rather than
      // ASSERT keeps the later steps in line after a wrong answer.
      EXPECT_EQ(device3d_fault(c.steps[i].call), c.steps[i].expected) << "step " << i;
    }
    // The hook is installed by address and `faults` dies at the end of this round, so it has to be
    // taken out first.
    set_device3d_fault_hook(nullptr);
  }
  EXPECT_EQ(device3d_fault(Device3DCall::Present), D3D_OK);  // no hook
}

// Failure is told by the top bit of the code, as with any HRESULT, not by its being nonzero. The
// test pins that a positive answer from a hook is turned into plain D3D_OK rather than handed to
// the caller.
TEST(Device3DFaults, AHookAnsweringSuccessLetsTheCallGoOn) {
  struct Answer : Device3DFaultHook {
    uint32_t code;
    explicit Answer(uint32_t c) : code(c) {}
    // Gives the same code whatever call is asked about, unlike Device3DFaults, which counts calls.
    uint32_t before(Device3DCall) override { return code; }
  };
  Answer positive(1);  // S_FALSE is no failure
  set_device3d_fault_hook(&positive);
  EXPECT_EQ(device3d_fault(Device3DCall::Present), D3D_OK);
  set_device3d_fault_hook(nullptr);
}

// --- the maker -------------------------------------------------------------------------

TEST(Direct3DMaker, TheInstalledMakerServesOnlyTheSdkVersionAndIsUndone) {
  {
    // The fake's maker is in place for as long as this object lives. The inner block ends its life
    // before the default maker is tried below.
    ScopedFakeDirect3D fake;
    // Any version but kSdkVersion gets a null pointer, so the caller sees a missing runtime and
    // not an error code.
    EXPECT_EQ(create_direct3d(219), nullptr);
    auto d3d = create_direct3d(kSdkVersion);
    ASSERT_NE(d3d, nullptr);
    // The cast shows which maker answered: a non-null pointer alone could have come from the
    // default one.
    EXPECT_NE(dynamic_cast<FakeDirect3D*>(d3d.get()), nullptr);
  }
  set_backend(Backend::Headless);  // no SDL: the default maker has nothing to offer
  EXPECT_EQ(create_direct3d(kSdkVersion), nullptr);
  // The backend is shared by the whole program, so it is put back for the tests that run after
  // this one.
  set_backend(Backend::Sdl);
}

// --- the recording fake ----------------------------------------------------------------

class FakeDevice : public testing::Test {
 protected:
  // By now the member fake_ has been constructed and its maker installed, so create_direct3d gives
  // the fake. The 1024 x 768 back buffer is what later tests expect as the starting viewport.
  // ASSERT stops a test from running with null pointers when a step here fails.
  void SetUp() override {
    d3d_ = create_direct3d(kSdkVersion);
    ASSERT_NE(d3d_, nullptr);
    PresentParameters p;
    p.back_buffer_width = 1024;
    p.back_buffer_height = 768;
    ASSERT_EQ(d3d_->create_device(p, device_), D3D_OK);
  }
  // Tests put their rules on the stack and install them by address. An ASSERT that leaves a test
  // early would skip its own cleanup, so the hook is cleared here as well.
  void TearDown() override { set_device3d_fault_hook(nullptr); }

  // Makes a texture on the fixture's device, giving a null pointer when that fails. It uses EXPECT
  // because gtest's ASSERT can only be used in functions that return nothing.
  std::unique_ptr<Texture3D> texture(int w, int h, TextureFormat format) {
    std::unique_ptr<Texture3D> t;
    EXPECT_EQ(device_->create_texture(w, h, format, t), D3D_OK);
    return t;
  }
  // Follows the fake's pointer to its current device, so it is for use after SetUp has made one.
  // It gives access to the fake's inner state, which the Device3D interface does not show.
  FakeDevice3D& fake_device() { return *fake_->device(); }

  // Declared first so that it is destroyed last: members go in reverse order, so the device and
  // the Direct3D object end while the fake that records them still exists.
  ScopedFakeDirect3D fake_;
  std::unique_ptr<Direct3D> d3d_;
  std::unique_ptr<Device3D> device_;
};

// Drives one small frame through the interface and reads the log back three ways: the order of the
// calls, the render states set, and what each draw saw. Draw entries hold their own copy of the
// states and vertices, so later changes cannot alter them.
TEST_F(FakeDevice, RecordsAFrameCallByCallWithTheVerticesDrawn) {
  auto tex = texture(64, 32, TextureFormat::A8R8G8B8);
  // The serial is how the log names a texture; 0 stands for none bound. It is taken before
  // clear_calls, which then drops the creation from the log so that the list below starts at
  // BeginScene.
  const int serial = static_cast<FakeTexture3D*>(tex.get())->serial();
  fake_->clear_calls();

  EXPECT_EQ(device_->begin_scene(), D3D_OK);
  device_->set_render_state(RenderState::AlphaBlendEnable, 1);
  device_->set_render_state(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
  device_->set_render_state(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
  device_->set_texture_stage_state(0, StageState::MinFilter,
                                   static_cast<uint32_t>(TextureFilter::Linear));
  device_->set_texture(0, tex.get());
  device_->set_vertex_shader(kScreenVertexFormat);
  // From (9.5, 19.5) at 64 x 32 the last corner is (73.5, 51.5) with texture coordinates (1, 1),
  // which the checks on vertices[3] rely on.
  const auto q = quad(9.5f, 19.5f, 64, 32, 0x80FF0000u);
  EXPECT_EQ(
      device_->draw_primitive_up(PrimitiveType::TriangleStrip, 2, q.data(), sizeof(ScreenVertex)),
      D3D_OK);
  device_->set_texture(0, nullptr);
  // One line takes two vertices, so only the first two of the quad's four are read; the log must
  // then hold 2, not 4.
  EXPECT_EQ(device_->draw_primitive_up(PrimitiveType::LineStrip, 1, q.data(), sizeof(ScreenVertex)),
            D3D_OK);
  EXPECT_EQ(device_->end_scene(), D3D_OK);
  EXPECT_EQ(device_->present(), D3D_OK);

  using C = Device3DCall;
  std::vector<C> kinds;
  for (const FakeD3DCall& c : fake_->calls) kinds.push_back(c.kind);
  // The whole sequence is compared, so an extra call made by the fake on its own, or a missing
  // one, fails as surely as a wrong order.
  EXPECT_EQ(kinds, (std::vector<C>{C::BeginScene, C::SetRenderState, C::SetRenderState,
                                   C::SetRenderState, C::SetTextureStageState, C::SetTexture,
                                   C::SetVertexShader, C::DrawPrimitive, C::SetTexture,
                                   C::DrawPrimitive, C::EndScene, C::Present}));
  EXPECT_EQ(fake_->render_states(),
            (std::vector<std::pair<RenderState, uint32_t>>{
                {RenderState::AlphaBlendEnable, 1},
                {RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha)},
                {RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha)}}));

  const auto draws = fake_->calls_of(C::DrawPrimitive);
  ASSERT_EQ(draws.size(), 2u);
  const FakeD3DCall& strip = draws[0];
  EXPECT_EQ(strip.primitive, PrimitiveType::TriangleStrip);
  EXPECT_EQ(strip.count, 2u);
  EXPECT_EQ(strip.texture, serial);
  ASSERT_EQ(strip.vertices.size(), 4u);
  EXPECT_EQ(strip.vertices[0].x, 9.5f);
  EXPECT_EQ(strip.vertices[0].y, 19.5f);
  EXPECT_EQ(strip.vertices[3].x, 73.5f);
  EXPECT_EQ(strip.vertices[3].v, 1.0f);
  EXPECT_EQ(strip.vertices[2].diffuse, 0x80FF0000u);
  EXPECT_TRUE(strip.in_scene);
  // The states come from the moment of the draw. The magnifying filter was not set in this test,
  // so Point here is the device's default.
  EXPECT_EQ(strip.draw.src_blend, static_cast<uint32_t>(Blend::SrcAlpha));
  EXPECT_EQ(strip.draw.min_filter, static_cast<uint32_t>(TextureFilter::Linear));
  EXPECT_EQ(strip.draw.mag_filter, static_cast<uint32_t>(TextureFilter::Point));
  EXPECT_EQ(strip.draw.vertex_shader, kScreenVertexFormat);
  const FakeD3DCall& line = draws[1];
  EXPECT_EQ(line.texture, 0);
  EXPECT_EQ(line.vertices.size(), 2u);
  EXPECT_EQ(fake_device().presents(), 1);
  // The last call is the present, which came after end_scene, so the entry must say it was outside
  // the scene.
  EXPECT_FALSE(fake_->calls.back().in_scene);
}

// First checks that vertices are read at the caller's stride, then that five malformed draws are
// refused. Refused draws still enter the log, with their result but no vertices.
TEST_F(FakeDevice, DrawsCopyVerticesAtTheirStrideAndRefuseWhatTheDeviceWould) {
  // Vertices 40 bytes apart, with a marker in the gap that must not be read.
  struct Wide {
    ScreenVertex v;
    // Eight bytes after a 32-byte vertex make the stride 40. A reader that stepped by 32 would
    // take the third vertex from byte 64, inside the second element, and the position checks below
    // would fail.
    uint64_t gap = 0xDEADBEEFDEADBEEFull;
  };
  std::vector<Wide> wide(3);
  // Vertex i stands at (i, 2i), so the third must come out as (2, 4).
  for (int i = 0; i < 3; ++i) wide[i].v = vertex(static_cast<float>(i), 2.0f * i);
  ASSERT_EQ(device_->draw_primitive_up(PrimitiveType::TriangleList, 1, wide.data(), sizeof(Wide)),
            D3D_OK);
  const auto ok = fake_->calls.back();
  ASSERT_EQ(ok.vertices.size(), 3u);
  EXPECT_EQ(ok.vertices[2].x, 2.0f);
  EXPECT_EQ(ok.vertices[2].y, 4.0f);

  const auto q = quad(0, 0, 4, 4);
  struct Case {
    const char* name;
    PrimitiveType type;
    uint32_t count;
    const void* data;
    uint32_t stride;
  };
  // Each row spoils one thing in a call that would otherwise pass. `q` holds four vertices, far
  // fewer than the last row asks for, so the count has to be refused before any vertex is read.
  const Case refused[] = {
      {"no primitives", PrimitiveType::TriangleStrip, 0, q.data(), 32},
      {"points", static_cast<PrimitiveType>(1), 1, q.data(), 32},
      {"no vertices", PrimitiveType::TriangleStrip, 2, nullptr, 32},
      {"short stride", PrimitiveType::TriangleStrip, 2, q.data(), 28},
      {"too many", PrimitiveType::TriangleList, kMaxPrimitiveCount + 1, q.data(), 32},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(device_->draw_primitive_up(c.type, c.count, c.data, c.stride), D3DERR_INVALIDCALL)
        << c.name;
    // The refused call must itself be the newest entry, and its empty vertex list shows that
    // nothing was copied from the caller's memory.
    EXPECT_TRUE(fake_->calls.back().vertices.empty()) << c.name;
  }
}

// Padding makes rows longer than their texels, as a real lock may. The test writes through the
// locked pointer at the pitch, reads back by coordinates, and checks that the padding still holds
// its fill.
TEST_F(FakeDevice, TexturesKeepTexelsAtAPaddedPitch) {
  fake_->pitch_padding = 12;
  auto tex = texture(3, 2, TextureFormat::R5G6B5);
  auto* fake = static_cast<FakeTexture3D*>(tex.get());
  LockedRect rect;
  ASSERT_EQ(tex->lock(rect), D3D_OK);
  // Three texels of two bytes make 6, and 12 of padding make a pitch of 18.
  EXPECT_EQ(rect.pitch, 3 * 2 + 12);
  EXPECT_TRUE(fake->locked());
  LockedRect again;
  // A second lock while the first is open is refused and must not disturb the first, whose pointer
  // is used below.
  EXPECT_EQ(tex->lock(again), D3DERR_INVALIDCALL);  // locked twice
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Each texel gets a value of its own, none of them zero: (0, 0) is 1 and (2, 1) is 0x1003.
      // Swapped axes or a wrong pitch would therefore show as a wrong value.
      const uint16_t t = static_cast<uint16_t>(0x1000 * y + x + 1);
      std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 2, &t, 2);
    }
  }
  ASSERT_EQ(tex->unlock(), D3D_OK);
  // The first unlock ended the lock, so another has nothing to end and is refused.
  EXPECT_EQ(tex->unlock(), D3DERR_INVALIDCALL);
  EXPECT_EQ(fake->texel(2, 1), 0x1003u);
  EXPECT_EQ(fake->texel(0, 1), 0x1001u);
  EXPECT_EQ(fake->argb(0, 0), texel_to_argb(TextureFormat::R5G6B5, 1));
  // Column 3 is past the last texel but still within the row's 18 bytes. The answer must be 0 and
  // not the padding found there.
  EXPECT_EQ(fake->texel(3, 0), 0u);  // outside
  // The padding after each row is untouched.
  EXPECT_EQ(fake->bytes()[6], 0xCD);
  // The first row's padding is bytes 6 to 17; its first and last byte are checked, so a write one
  // texel too far or a row started too early would show.
  EXPECT_EQ(fake->bytes()[17], 0xCD);

  using C = Device3DCall;
  // Both locks are in the log, the refused one too, and its result tells them apart.
  const auto locks = fake_->calls_of(C::LockTexture);
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0].texture, fake->serial());
  EXPECT_EQ(locks[1].result, D3DERR_INVALIDCALL);
}

// Sizes are checked against the caps in force at each creation: width, height, and the ratio of
// the longer side to the shorter. A limit of 0 for the sizes means 2048, and a ratio of 0 means no
// limit on the shape.
TEST_F(FakeDevice, TextureSizesAreCheckedAgainstTheCaps) {
  struct Case {
    DeviceCaps caps;
    int width;
    int height;
    uint32_t expected;
  };
  // With a ratio limit of 8, 1024 x 128 is exactly 8 and passes, while 1024 x 64 is 16 and fails;
  // so does 64 x 1024, since the limit holds both ways. Under a ratio of 0 even 4096 x 2 passes.
  const Case cases[] = {
      {{2048, 2048, 0}, 2048, 2048, D3D_OK},
      {{2048, 2048, 0}, 2049, 16, D3DERR_INVALIDCALL},
      {{256, 256, 0}, 256, 512, D3DERR_INVALIDCALL},
      {{4096, 4096, 0}, 4096, 2, D3D_OK},
      {{0, 0, 0}, 2048, 2048, D3D_OK},  // no limit reported: 2048
      {{0, 0, 0}, 4096, 2, D3DERR_INVALIDCALL},
      {{2048, 2048, 8}, 1024, 128, D3D_OK},
      {{2048, 2048, 8}, 1024, 64, D3DERR_INVALIDCALL},
      {{2048, 2048, 8}, 64, 1024, D3DERR_INVALIDCALL},
      {{2048, 2048, 0}, 0, 16, D3DERR_INVALIDCALL},
      {{2048, 2048, 0}, 16, -1, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    // The caps change while the device lives, so this also shows that the fake looks them up for
    // each texture and does not keep the ones it started with.
    fake_->caps = c.caps;
    std::unique_ptr<Texture3D> t;
    EXPECT_EQ(device_->create_texture(c.width, c.height, TextureFormat::A4R4G4B4, t), c.expected)
        << c.width << " x " << c.height << " under " << c.caps.max_texture_width << " aspect "
        << c.caps.max_texture_aspect_ratio;
    // A null pointer must go together with a failure and a texture with success; `t` is fresh in
    // each round, so nothing is left over from the round before.
    EXPECT_EQ(t != nullptr, c.expected == D3D_OK);
  }
  std::unique_ptr<Texture3D> t;
  // The caps still allow 4 x 4 here, so the format is the one thing that can be refused.
  EXPECT_EQ(device_->create_texture(4, 4, static_cast<TextureFormat>(22), t), D3DERR_INVALIDCALL);

  // get_caps passes a zero on as it is. Treating it as 2048 is a matter for texture creation, and
  // callers of get_caps have to make that choice themselves.
  fake_->caps = {0, 4096, 0};
  DeviceCaps caps;
  EXPECT_EQ(device_->get_caps(caps), D3D_OK);
  EXPECT_EQ(caps.max_texture_width, 0);
  EXPECT_EQ(caps.max_texture_height, 4096);
}

// Walks the fake through three ways into a bad state: lose_device, a cooperative level set
// directly, and an injected failure. The first and the last stay until a reset, which also puts
// states, texture, scene and viewport back to their starting values.
TEST_F(FakeDevice, ALostDeviceRefusesPresentsUntilResetAndStartsOverWithDefaults) {
  auto tex = texture(4, 4, TextureFormat::A8R8G8B8);
  // Set away from its default of 1, as the bound texture and the open scene are, so that the
  // checks after the reset can see each of them go back.
  device_->set_render_state(RenderState::Lighting, 0);
  device_->set_texture(0, tex.get());
  device_->begin_scene();
  fake_->lose_device();
  EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->present(), D3DERR_DEVICELOST);
  EXPECT_EQ(fake_device().presents(), 0);

  PresentParameters p;
  // A size other than the starting one, so the viewport read after the reset shows that it follows
  // the new back buffer.
  p.back_buffer_width = 800;
  p.back_buffer_height = 600;
  EXPECT_EQ(device_->reset(p), D3D_OK);
  EXPECT_EQ(device_->test_cooperative_level(), D3D_OK);
  EXPECT_EQ(fake_device().render_state(RenderState::Lighting), 1u);
  // The texture object itself is still alive; the reset removes only its binding, so a caller must
  // bind again afterwards.
  EXPECT_EQ(fake_device().texture(0), nullptr);
  EXPECT_FALSE(fake_device().in_scene());
  EXPECT_EQ(fake_device().viewport().width, 800);
  EXPECT_EQ(fake_->calls_of(Device3DCall::Reset).at(0).parameters.back_buffer_height, 600);
  EXPECT_EQ(device_->present(), D3D_OK);

  fake_->cooperative_level = D3DERR_DEVICENOTRESET;
  EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICENOTRESET);

  // A lost state injected through the hook stays until the reset.
  fake_->cooperative_level = D3D_OK;
  Device3DFaults faults;
  // The rule fails a single call, yet the second question below gets the same answer. The device
  // must therefore have remembered the loss and not merely passed the hook's code on.
  faults.fail(Device3DCall::TestCooperativeLevel, D3DERR_DEVICELOST, 1);
  set_device3d_fault_hook(&faults);
  EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->reset(p), D3D_OK);
  EXPECT_EQ(device_->test_cooperative_level(), D3D_OK);
}

// Runs one call of each listed kind with a rule that fails it once. The code must reach the
// caller, the call must be in the log with that code, and a check on the fake's state must find it
// as it was.
TEST_F(FakeDevice, EveryCallAsksTheHookAndAFailedCallChangesNothing) {
  auto tex = texture(4, 4, TextureFormat::A8R8G8B8);
  const auto q = quad(0, 0, 4, 4);
  using C = Device3DCall;
  // `run` makes the call and `unchanged` looks for the effect it would have had. Both capture the
  // locals by reference, so the variables they use are declared before the table and outlive it.
  struct Case {
    C call;
    std::function<uint32_t()> run;
    std::function<bool()> unchanged;
  };
  // Sevens mark the caps as untouched: a failed get_caps that wrote anything would replace them.
  DeviceCaps caps{7, 7, 7};
  LockedRect rect;
  std::unique_ptr<Texture3D> made;
  std::unique_ptr<Device3D> other;
  // The checks compare with starting values: addressing mode 1, cull mode 3, vertex shader 0 and a
  // viewport 1024 wide. The calls pass other values, so a state changed in spite of the failure
  // shows. The single live texture is `tex`, made before the table.
  const Case cases[] = {
      {C::CreateDevice, [&] { return d3d_->create_device(PresentParameters{}, other); },
       [&] { return other == nullptr && fake_->devices_made() == 1; }},
      {C::GetCaps, [&] { return device_->get_caps(caps); },
       [&] { return caps.max_texture_width == 7; }},
      {C::CreateTexture, [&] { return device_->create_texture(4, 4, TextureFormat::R5G6B5, made); },
       [&] { return made == nullptr && fake_->live_textures() == 1; }},
      {C::LockTexture, [&] { return tex->lock(rect); },
       [&] { return !static_cast<FakeTexture3D*>(tex.get())->locked(); }},
      {C::SetTexture, [&] { return device_->set_texture(0, tex.get()); },
       [&] { return fake_device().texture(0) == nullptr; }},
      {C::SetTextureStageState,
       [&] { return device_->set_texture_stage_state(0, StageState::AddressU, 3); },
       [&] { return fake_device().stage_state(0, StageState::AddressU) == 1; }},
      {C::SetRenderState, [&] { return device_->set_render_state(RenderState::CullMode, 1); },
       [&] { return fake_device().render_state(RenderState::CullMode) == 3; }},
      {C::SetVertexShader, [&] { return device_->set_vertex_shader(kScreenVertexFormat); },
       [&] { return fake_device().vertex_shader() == 0; }},
      {C::SetViewport,
       [&] {
         return device_->set_viewport(Viewport{1, 1, 8, 8, 0, 1});
       },
       [&] { return fake_device().viewport().width == 1024; }},
      {C::BeginScene, [&] { return device_->begin_scene(); },
       [&] { return !fake_device().in_scene(); }},
      {C::Clear, [&] { return device_->clear(kClearTarget, 0, 1, 0); }, [] { return true; }},
      {C::DrawPrimitive,
       [&] { return device_->draw_primitive_up(PrimitiveType::TriangleStrip, 2, q.data(), 32); },
       [&] { return fake_->calls.back().vertices.empty(); }},
      {C::Present, [&] { return device_->present(); },
       [&] { return fake_device().presents() == 0; }},
      {C::Reset, [&] { return device_->reset(PresentParameters{}); },
       [&] { return fake_device().viewport().width == 1024; }},
      {C::TestCooperativeLevel, [&] { return device_->test_cooperative_level(); },
       [&] { return fake_->cooperative_level == D3D_OK; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // A new rule set for each row, good for one failure, so the failure belongs to the call under
    // test.
    Device3DFaults faults;
    faults.fail(c.call, D3DERR_DRIVERINTERNALERROR, 1);
    set_device3d_fault_hook(&faults);
    EXPECT_EQ(c.run(), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(fake_->calls.back().kind, c.call);
    EXPECT_EQ(fake_->calls.back().result, D3DERR_DRIVERINTERNALERROR);
    // Must come before anything else is called on the device: the row for DrawPrimitive looks at
    // the newest entry of the log.
    EXPECT_TRUE(c.unchanged());
    set_device3d_fault_hook(nullptr);
  }
  // Unlock last: it needs a lock that went through.
  ASSERT_EQ(tex->lock(rect), D3D_OK);
  Device3DFaults faults;
  faults.fail(C::UnlockTexture, E_FAIL, 1);
  set_device3d_fault_hook(&faults);
  EXPECT_EQ(tex->unlock(), E_FAIL);
  // A failed unlock leaves the texture locked, so the same lock can still be ended once the hook
  // is gone, as the last line shows.
  EXPECT_TRUE(static_cast<FakeTexture3D*>(tex.get())->locked());
  set_device3d_fault_hook(nullptr);
  EXPECT_EQ(tex->unlock(), D3D_OK);
}

// The rows share one device and run from top to bottom, so their order matters: the scene rows
// need the state the row before left, and the two viewports that pass come before the ones that
// are refused.
TEST_F(FakeDevice, ScenesClearsAndViewportsAreCheckedAsTheDeviceDoes) {
  struct Case {
    const char* name;
    std::function<uint32_t()> run;
    uint32_t expected;
  };
  // A viewport must lie within the 1024 x 768 back buffer: 24 + 1000 is exactly 1024 and passes,
  // 25 + 1000 is one too many. The clear of the target comes after the scene has ended, which
  // shows that it needs no open scene; any flag besides the target is refused.
  const Case cases[] = {
      {"end without begin", [&] { return device_->end_scene(); }, D3DERR_INVALIDCALL},
      {"begin", [&] { return device_->begin_scene(); }, D3D_OK},
      {"begin twice", [&] { return device_->begin_scene(); }, D3DERR_INVALIDCALL},
      {"end", [&] { return device_->end_scene(); }, D3D_OK},
      {"clear target", [&] { return device_->clear(kClearTarget, 0xFF000000u, 1, 0); }, D3D_OK},
      {"clear depth", [&] { return device_->clear(kClearTarget | 2, 0, 1, 0); },
       D3DERR_INVALIDCALL},
      {"whole viewport",
       [&] {
         return device_->set_viewport(Viewport{0, 0, 1024, 768, 0, 1});
       },
       D3D_OK},
      {"part",
       [&] {
         return device_->set_viewport(Viewport{24, 8, 1000, 760, 0, 1});
       },
       D3D_OK},
      {"past the right",
       [&] {
         return device_->set_viewport(Viewport{25, 8, 1000, 760, 0, 1});
       },
       D3DERR_INVALIDCALL},
      {"empty",
       [&] {
         return device_->set_viewport(Viewport{0, 0, 0, 768, 0, 1});
       },
       D3DERR_INVALIDCALL},
      {"negative",
       [&] {
         return device_->set_viewport(Viewport{-1, 0, 10, 10, 0, 1});
       },
       D3DERR_INVALIDCALL},
      {"stage 8", [&] { return device_->set_texture(8, nullptr); }, D3DERR_INVALIDCALL},
      {"stage state 40",
       [&] { return device_->set_texture_stage_state(0, static_cast<StageState>(40), 1); },
       D3DERR_INVALIDCALL},
      {"render state 300",
       [&] { return device_->set_render_state(static_cast<RenderState>(300), 1); },
       D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
  // The last accepted viewport began at x = 24. Had a refused one been stored first and judged
  // later, another number would stand here.
  EXPECT_EQ(fake_device().viewport().x, 24);  // the refused ones left it
}

// The device holds a plain pointer to the bound texture while the caller owns it, so a texture has
// to take itself out of the device when it is destroyed. Otherwise the next draw would follow a
// dangling pointer.
TEST_F(FakeDevice, ATextureDestroyedWhileBoundIsUnboundAndForeignTexturesAreRefused) {
  auto tex = texture(8, 8, TextureFormat::A8R8G8B8);
  const int serial = static_cast<FakeTexture3D*>(tex.get())->serial();
  ASSERT_EQ(device_->set_texture(0, tex.get()), D3D_OK);
  // Looks a live texture up by its serial; after the reset below the same serial must give null.
  EXPECT_EQ(fake_->texture(serial), tex.get());
  tex.reset();
  EXPECT_EQ(fake_device().texture(0), nullptr);
  EXPECT_EQ(fake_->texture(serial), nullptr);
  EXPECT_EQ(fake_->live_textures(), 0);
  const auto q = quad(0, 0, 1, 1);
  // The draw goes on without a texture and is logged with serial 0, so losing the texture is no
  // error for the caller.
  ASSERT_EQ(device_->draw_primitive_up(PrimitiveType::TriangleStrip, 2, q.data(), 32), D3D_OK);
  EXPECT_EQ(fake_->calls.back().texture, 0);

  // Answers every question as a well-behaved texture would, so a refusal can only come from its
  // not being one the device made.
  struct Foreign : Texture3D {
    int width() const override { return 1; }
    int height() const override { return 1; }
    TextureFormat format() const override { return TextureFormat::A8R8G8B8; }
    uint32_t lock(LockedRect&) override { return D3D_OK; }
    uint32_t unlock() override { return D3D_OK; }
  } foreign;
  EXPECT_EQ(device_->set_texture(0, &foreign), D3DERR_INVALIDCALL);
}

// --- the device over SDL's renderer (software, under the dummy driver) -----------

uint32_t primitives_of(PrimitiveType type, size_t vertices) {
  // The reverse of vertex_count, for tests that have the vertices and need the count. A strip or
  // fan of 4 gives 2 triangles, a line strip of 5 gives 4 lines. The subtraction is unsigned, so
  // an empty list would wrap to a huge number: callers pass at least enough vertices for one
  // primitive.
  const auto n = static_cast<uint32_t>(vertices);
  switch (type) {
    case PrimitiveType::LineList:
      return n / 2;
    case PrimitiveType::LineStrip:
      return n - 1;
    case PrimitiveType::TriangleList:
      return n / 3;
    default:
      return n - 2;
  }
}

// Each channel within `tolerance` (SDL's blending rounds by one here and
// there).
bool near(uint32_t a, uint32_t b, int tolerance = 1) {
  // Goes over blue, green and red and leaves the top byte out, so colours with and without an
  // alpha can be compared. The difference is taken as int because it may be negative.
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

std::string hex(uint32_t v) {
  // Plain hexadecimal without prefix or leading zeros: pure green prints as ff00.
  std::ostringstream s;
  s << std::hex << v;
  return s.str();
}

// Colours as the back buffer is read, with a zero top byte. To use them as texels the tests add
// 0xFF000000.
constexpr uint32_t kRed = 0xFF0000u, kBlue = 0x0000FFu;

// A real window, a device over SDL's renderer and helpers that draw, read back and compare. SetUp
// builds window, Direct3D object and device in that order, because the device draws through the
// window. Tests work in window-sized frames unless they call enlarge, and every test gets a fresh
// device.
class SdlDevice : public testing::Test {
 protected:
  // Small enough to compare every pixel. Width and height differ, so an exchange of the two shows.
  static constexpr int kW = 64;
  static constexpr int kH = 48;

  void SetUp() override {
    // The backend decides what create_window and create_direct3d make, so it has to be chosen
    // before both.
    set_backend(Backend::Sdl);
    WindowConfig config;
    config.width = kW;
    config.height = kH;
    window_ = create_window(config);
    ASSERT_NE(window_, nullptr) << last_error_text();
    d3d_ = create_direct3d(kSdkVersion);
    ASSERT_NE(d3d_, nullptr);
    ASSERT_EQ(d3d_->create_device(parameters(), device_), D3D_OK);
    prepare();
  }

  void TearDown() override {
    // The hook may point to an object of the test that has just ended, so it goes before anything
    // below makes another call. The device then goes before the window whose renderer it uses.
    set_device3d_fault_hook(nullptr);
    device_.reset();
    d3d_.reset();
    window_.reset();
  }

  // Built anew at each call, so a reset or a second device gets the window of that moment.
  PresentParameters parameters() const {
    PresentParameters p;
    p.back_buffer_width = kW;
    p.back_buffer_height = kH;
    p.window = window_.get();
    return p;
  }

  // The states the display sets at the start of a frame, blending off.
  void prepare() {
    // A reset puts the states back to their defaults, so this must run again after each one.
    // Culling has to go first of all: with the default mode, triangles turning one way would
    // vanish. Blending, the filters and the first stage arguments are not touched here; tests that
    // depend on them set them.
    device_->set_render_state(RenderState::CullMode, kCullNone);
    device_->set_render_state(RenderState::Lighting, 0);
    device_->set_texture_stage_state(0, StageState::ColorOp, kTextureOpModulate);
    device_->set_texture_stage_state(0, StageState::AlphaOp, kTextureOpModulate);
    device_->set_texture_stage_state(0, StageState::ColorArg2, kTextureArgDiffuse);
    device_->set_texture_stage_state(0, StageState::AlphaArg2, kTextureArgDiffuse);
    device_->set_texture_stage_state(0, StageState::AddressU,
                                     static_cast<uint32_t>(TextureAddress::Clamp));
    device_->set_texture_stage_state(0, StageState::AddressV,
                                     static_cast<uint32_t>(TextureAddress::Clamp));
    device_->set_vertex_shader(kScreenVertexFormat);
  }

  // Sets both factors even when blending is off, so a row of a table that disables it also proves
  // that the factors are then ignored. The defaults are ordinary alpha blending: source times
  // alpha plus target times one minus alpha.
  void blend(bool enable, Blend src = Blend::SrcAlpha, Blend dst = Blend::InvSrcAlpha) {
    device_->set_render_state(RenderState::AlphaBlendEnable, enable ? 1 : 0);
    device_->set_render_state(RenderState::SrcBlend, static_cast<uint32_t>(src));
    device_->set_render_state(RenderState::DestBlend, static_cast<uint32_t>(dst));
  }

  void filter(TextureFilter f) {
    // Both filters are set alike, so a test need not know whether its picture counts as shrunk or
    // enlarged.
    for (StageState s : {StageState::MinFilter, StageState::MagFilter}) {
      device_->set_texture_stage_state(0, s, static_cast<uint32_t>(f));
    }
  }

  void address(TextureAddress u, TextureAddress v) {
    device_->set_texture_stage_state(0, StageState::AddressU, static_cast<uint32_t>(u));
    device_->set_texture_stage_state(0, StageState::AddressV, static_cast<uint32_t>(v));
  }

  // A texture of the given texels (in its own format), rows written at the
  // pitch the lock gives.
  std::unique_ptr<Texture3D> texture(TextureFormat format, int w, int h,
                                     const std::vector<uint32_t>& texels) {
    // `texels` must hold w * h values, row after row. Stepping from row to row by rect.pitch and
    // not by w * bytes matters because this device pads its rows.
    std::unique_ptr<Texture3D> t;
    EXPECT_EQ(device_->create_texture(w, h, format, t), D3D_OK);
    if (!t) return t;
    LockedRect rect;
    EXPECT_EQ(t->lock(rect), D3D_OK);
    const int bytes = bytes_per_texel(format);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = texels[static_cast<size_t>(y * w + x)];
        // For the 16-bit formats only the first two bytes of the 32-bit value are copied, which on
        // a little-endian machine are its low half, where the texel is.
        std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * bytes, &v,
                    static_cast<size_t>(bytes));
      }
    }
    EXPECT_EQ(t->unlock(), D3D_OK);
    return t;
  }

  void draw(PrimitiveType type, const std::vector<ScreenVertex>& v) {
    // Derives the count from the number of vertices and requires the device to accept the call.
    // The ASSERT leaves only this helper; the calling test goes on, and the failure is on record.
    ASSERT_EQ(device_->draw_primitive_up(type, primitives_of(type, v.size()), v.data(),
                                         sizeof(ScreenVertex)),
              D3D_OK);
  }

  // Fills the current viewport and not always the whole back buffer. A test that needs every pixel
  // cleared sets the whole viewport first.
  void clear(uint32_t xrgb) { ASSERT_EQ(device_->clear(kClearTarget, xrgb, 1, 0), D3D_OK); }

  // Makes the back buffer `scale` times the window's each way, where drawing
  // a call in parts pays, and sets the frame's states again.
  void enlarge(int scale) {
    // The window keeps its size, so frame() and at(), which count in kW x kH, no longer fit; tests
    // use back_buffer() from here on. Callers wrap this in ASSERT_NO_FATAL_FAILURE, since the
    // ASSERT inside ends just this function.
    PresentParameters big = parameters();
    big.back_buffer_width = kW * scale;
    big.back_buffer_height = kH * scale;
    ASSERT_EQ(device_->reset(big), D3D_OK);
    prepare();
  }

  // The whole back buffer, which is `w` x `h`.
  std::vector<uint32_t> back_buffer(int w, int h) {
    int read_w = 0, read_h = 0;
    std::vector<uint32_t> px = device_->read_back_buffer(read_w, read_h);
    EXPECT_EQ(read_w, w);
    EXPECT_EQ(read_h, h);
    // When the read gave nothing or another size, the failure is already on record; the resize
    // fills up with zeros, so the caller's indexing stays within the vector.
    px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    return px;
  }

  // The back buffer of window size, as 0x00RRGGBB rows from the top. The same resize as in
  // back_buffer keeps at() within bounds after a failed read.
  std::vector<uint32_t> frame() {
    int w = 0, h = 0;
    std::vector<uint32_t> px = device_->read_back_buffer(w, h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    px.resize(static_cast<size_t>(kW * kH));
    return px;
  }
  static uint32_t at(const std::vector<uint32_t>& f, int x, int y) {
    // Rows are kW long and nothing is checked, so this is for window-sized frames and coordinates
    // inside them.
    return f[static_cast<size_t>(y * kW + x)];
  }

  // The pixels that differ from `expected(x, y)`, the first few listed; a
  // frame of another size (none read, say) is named as such.
  static std::string mismatches(const std::vector<uint32_t>& f,
                                const std::function<uint32_t(int, int)>& expected) {
    // Builds a text instead of a yes or no: tests compare it with "", so a failure prints where
    // the frame is wrong and by how much. Six pixels are listed and all are counted, which tells a
    // stray edge pixel from a wrong picture.
    std::ostringstream out;
    if (f.size() != static_cast<size_t>(kW * kH)) {
      out << " a frame of " << f.size() << " pixels, not " << kW << " x " << kH;
      return out.str();
    }
    int n = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (at(f, x, y) == expected(x, y)) continue;
        if (n++ < 6) {
          out << " (" << x << "," << y << ")=" << hex(at(f, x, y)) << " want "
              << hex(expected(x, y));
        }
      }
    }
    if (n) out << " [" << n << " pixels]";
    return out.str();
  }

  // The SDL window of window_ (the first SDL window open).
  static SDL_Window* first_sdl_window() {
    SDL_Window* sdl = nullptr;
    // SDL numbers its windows upwards and gives null for an id that is not in use, so the first
    // hit is the oldest open window. That is window_ even when a test opens a second one. The
    // bound ends the search when no window is open.
    for (Uint32 id = 1; id < 100000 && !sdl; ++id) sdl = SDL_GetWindowFromID(id);
    return sdl;
  }

  // Whether window_ shows the device's frames through its own surface, as
  // SDL's software renderer does (an OpenGL renderer draws them with GL).
  static bool shown_through_surface() {
    SDL_Renderer* renderer = SDL_GetRenderer(first_sdl_window());
    SDL_RendererInfo info;
    // The null test comes first because there may be no renderer, and `info` is read only after
    // the query has reported success.
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }

  // What the SDL window of window_ shows on its own surface.
  static std::vector<uint32_t> window_surface() {
    SDL_Window* sdl = first_sdl_window();
    // Starts from a value no test expects, so a pixel left unwritten would stand out.
    std::vector<uint32_t> out(static_cast<size_t>(kW * kH), 0xDEADu);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        out[static_cast<size_t>(y * kW + x)] = test_support::SdlWindowPixel(sdl, x, y);
    return out;
  }

  // Declared in the order they are made, so that without TearDown they would still be destroyed
  // device first and window last.
  std::unique_ptr<Window> window_;
  std::unique_ptr<Direct3D> d3d_;
  std::unique_ptr<Device3D> device_;
};

// Pixel centres lie on whole coordinates, and a centre on a left or top edge counts as inside
// while one on a right or bottom edge does not. Every way of building the quad must give the same
// 4 x 4 pixels, with no gap and no double row along the shared diagonal.
TEST_F(SdlDevice, AQuadFromHalfPixelsCoversExactlyTheWholePixelsFromItsCorner) {
  // 4 x 4 texels, each its own colour.
  std::vector<uint32_t> texels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Red tells the column and green the row: 10, 70, 130, 190. A texel shown in the wrong place
      // therefore names where it came from.
      texels.push_back(0xFF000000u | static_cast<uint32_t>(x * 60 + 10) << 16 |
                       static_cast<uint32_t>(y * 60 + 10) << 8 | 0x80u);
    }
  }
  auto tex = texture(TextureFormat::A8R8G8B8, 4, 4, texels);
  enum class Order { StripRows, StripColumns, Fan, List };
  struct Case {
    float x, y;
    int left, top;  // the first pixel covered
  };
  // The first pixel is the first whole number not below the corner: 9.2 and 9.5 give 10, 10.0
  // gives 10 as well, 10.1 gives 11. For 10.1 the right edge is 14.1, so pixels 11 to 14 are
  // covered, again four.
  const Case cases[] = {
      {9.5f, 19.5f, 10, 20}, {9.2f, 19.9f, 10, 20}, {10.0f, 20.0f, 10, 20}, {10.1f, 19.5f, 11, 20}};
  for (bool textured : {true, false}) {
    for (Order order : {Order::StripRows, Order::StripColumns, Order::Fan, Order::List}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (textured ? "textured" : "filled") << " order "
                                        << static_cast<int>(order) << " at " << c.x << "," << c.y);
        clear(0);
        device_->set_texture(0, textured ? tex.get() : nullptr);
        const uint32_t color = textured ? 0xFFFFFFFFu : 0xFF00FF00u;
        const auto tl = vertex(c.x, c.y, color, 0, 0), tr = vertex(c.x + 4, c.y, color, 1, 0),
                   bl = vertex(c.x, c.y + 4, color, 0, 1),
                   br = vertex(c.x + 4, c.y + 4, color, 1, 1);
        // Two strips that begin along a row or a column, a fan round the top-left corner, and a
        // list. Between them they turn both ways and order the corners differently, which a device
        // that recognises rectangles has to cope with.
        switch (order) {
          case Order::StripRows:
            draw(PrimitiveType::TriangleStrip, {tl, tr, bl, br});
            break;
          case Order::StripColumns:
            draw(PrimitiveType::TriangleStrip, {tl, bl, tr, br});
            break;
          case Order::Fan:
            draw(PrimitiveType::TriangleFan, {tl, tr, br, bl});
            break;
          case Order::List:
            draw(PrimitiveType::TriangleList, {tl, tr, bl, tr, br, bl});
            break;
        }
        const auto f = frame();
        EXPECT_EQ(mismatches(f,
                             [&](int x, int y) -> uint32_t {
                               // Pixel and texel go one to one from the covered corner, also at
                               // the fractional places: at 9.2 the centre of pixel 10 is 0.8
                               // texels in, which is still texel 0. Outside the 4 x 4 pixels the
                               // cleared black must be left.
                               const int i = x - c.left, j = y - c.top;
                               if (i < 0 || j < 0 || i >= 4 || j >= 4) return 0;
                               return textured ? texels[j * 4 + i] & 0xFFFFFF : 0x00FF00u;
                             }),
                  "");
      }
    }
  }
}

TEST_F(SdlDevice, ATriangleCoversThePixelCentresInsideIt) {
  // From half pixels, as the display places its polygons: the centres with
  // x >= 10, y >= 20 and x + y < 37 (the slanted edge is a right edge, so a
  // centre on it is left out).
  device_->set_texture(0, nullptr);
  // With blending off and no texture the white must arrive unchanged, so only coverage is tested.
  // The top row, y = 20, reaches from x = 10 to 16, and the lowest, y = 26, is the single pixel x
  // = 10.
  blend(false);
  clear(0);
  draw(PrimitiveType::TriangleList,
       {vertex(9.5f, 19.5f, 0xFFFFFFFFu), vertex(17.5f, 19.5f, 0xFFFFFFFFu),
        vertex(9.5f, 27.5f, 0xFFFFFFFFu)});
  EXPECT_EQ(mismatches(frame(),
                       [](int x, int y) -> uint32_t {
                         return x >= 10 && y >= 20 && x + y < 37 ? 0xFFFFFF : 0;
                       }),
            "");
}

TEST_F(SdlDevice, TheThreeBlendPairsOverKnownBackgrounds) {
  // Opaque white, so modulating by it leaves the vertex colour and alpha alone. The textured and
  // the filled runs must then give the same results.
  auto white = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
  struct Case {
    const char* name;
    bool enable;
    Blend src, dst;
    uint32_t background;
    uint32_t color;  // of the quad, 0xAARRGGBB
    uint32_t expected;
  };
  // Worked rows: alpha 0x80 is 128 of 255. Red over white keeps 255 in red and leaves 255 * 127 /
  // 255 = 0x7F in the others. Adding over grey gives 0x40 + 0x80 in red. Multiplying 0x80 by 0x80
  // gives 0x40, with the quad's alpha ignored. Sums above 255 stay at 0xFF.
  const Case cases[] = {
      {"blend over black", true, Blend::SrcAlpha, Blend::InvSrcAlpha, 0x000000, 0x80FF0000u,
       0x800000},
      {"blend over white", true, Blend::SrcAlpha, Blend::InvSrcAlpha, 0xFFFFFF, 0x80FF0000u,
       0xFF7F7F},
      {"blend opaque", true, Blend::SrcAlpha, Blend::InvSrcAlpha, 0x123456, 0xFF00FF00u, 0x00FF00},
      {"blend clear", true, Blend::SrcAlpha, Blend::InvSrcAlpha, 0x123456, 0x0000FF00u, 0x123456},
      {"add over grey", true, Blend::SrcAlpha, Blend::One, 0x404040, 0x80FF0000u, 0xBF4040},
      {"add saturates", true, Blend::SrcAlpha, Blend::One, 0xC0C0C0, 0xFFFF8000u, 0xFFFFC0},
      {"multiply over white", true, Blend::Zero, Blend::SrcColor, 0xFFFFFF, 0xFF3366CCu, 0x3366CC},
      {"multiply over black", true, Blend::Zero, Blend::SrcColor, 0x000000, 0xFF3366CCu, 0x000000},
      {"multiply over grey", true, Blend::Zero, Blend::SrcColor, 0x808080, 0x40FF8000u, 0x804000},
      {"off replaces", false, Blend::SrcAlpha, Blend::InvSrcAlpha, 0xFFFFFF, 0x80FF0000u, 0xFF0000},
      {"one one adds", true, Blend::One, Blend::One, 0x404040, 0xFF202020u, 0x606060},
  };
  // Rectangles (copies and fills) and triangles (the device's rasteriser)
  // blend alike.
  for (bool triangle : {false, true}) {
    for (bool textured : {false, true}) {
      device_->set_texture(0, textured ? white.get() : nullptr);
      for (const Case& c : cases) {
        blend(c.enable, c.src, c.dst);
        clear(c.background);
        if (triangle) {
          // Reaches from 10 to x + y < 27, so the probe at (11, 11) lies well inside both this and
          // the 4 x 4 quad of the other branch.
          draw(PrimitiveType::TriangleList,
               {vertex(9.5f, 9.5f, c.color), vertex(17.5f, 9.5f, c.color),
                vertex(9.5f, 17.5f, c.color)});
        } else {
          draw(PrimitiveType::TriangleStrip, quad(9.5f, 9.5f, 4, 4, c.color));
        }
        const auto f = frame();
        EXPECT_TRUE(near(at(f, 11, 11), c.expected))
            << c.name << (textured ? " textured" : " filled") << (triangle ? " triangle" : "")
            << ": " << hex(at(f, 11, 11)) << " want " << hex(c.expected);
        // Compared exactly, unlike the blended pixel: (8, 8) lies outside both shapes and must
        // still hold the clear colour.
        EXPECT_EQ(at(f, 8, 8), c.background) << c.name;
      }
    }
  }
}

TEST_F(SdlDevice, TexelsAreModulatedByTheVertexColourAsStageZeroSays) {
  // A texel with two different levels, 0x80 in red and green and 0xFF in blue, so texture, diffuse
  // colour and their product all look different.
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFF8080FFu));
  struct Case {
    const char* name;
    // The first arguments and the operations vary per row; the second arguments stay the diffuse
    // colour that prepare() set.
    uint32_t color_op, color_arg1, alpha_op, alpha_arg1;
    bool bound;
    uint32_t diffuse;
    uint32_t expected;
  };
  // Modulating multiplies channel by channel: 0x80 * 0x80 / 255 is 0x40, 0x80 * 0xFF / 255 is 0x80
  // and 0xFF * 0x40 / 255 is 0x40, giving 0x408040. With diffuse alpha 0x80 the texel covers the
  // red by half: red 64 + 127 = 0xBF, green 64, blue about 0x7F.
  const Case cases[] = {
      {"modulate", kTextureOpModulate, kTextureArgTexture, kTextureOpModulate, kTextureArgTexture,
       true, 0xFF80FF40u, 0x408040},
      {"texture only", kTextureOpSelectArg1, kTextureArgTexture, kTextureOpSelectArg1,
       kTextureArgTexture, true, 0xFF80FF40u, 0x8080FF},
      {"diffuse only", kTextureOpSelectArg1, kTextureArgDiffuse, kTextureOpSelectArg1,
       kTextureArgDiffuse, true, 0xFF80FF40u, 0x80FF40},
      {"stage disabled", kTextureOpDisable, kTextureArgTexture, kTextureOpModulate,
       kTextureArgTexture, true, 0xFF80FF40u, 0x80FF40},
      {"unbound reads white", kTextureOpModulate, kTextureArgTexture, kTextureOpModulate,
       kTextureArgTexture, false, 0xFF80FF40u, 0x80FF40},
      // Alpha from the diffuse colour blends the modulated texel over red.
      {"alpha modulated", kTextureOpModulate, kTextureArgTexture, kTextureOpModulate,
       kTextureArgTexture, true, 0x80FFFFFFu, 0xBF407F},
      // The texture's alpha alone: opaque.
      {"alpha from texture", kTextureOpModulate, kTextureArgTexture, kTextureOpSelectArg1,
       kTextureArgTexture, true, 0x00FFFFFFu, 0x8080FF},
  };
  // Blending is on for all rows, so the alpha the stage works out shows in the picture: the last
  // row would leave the red background if the diffuse alpha of 0 were used.
  blend(true);
  for (const Case& c : cases) {
    device_->set_texture_stage_state(0, StageState::ColorOp, c.color_op);
    device_->set_texture_stage_state(0, StageState::ColorArg1, c.color_arg1);
    device_->set_texture_stage_state(0, StageState::AlphaOp, c.alpha_op);
    device_->set_texture_stage_state(0, StageState::AlphaArg1, c.alpha_arg1);
    device_->set_texture(0, c.bound ? tex.get() : nullptr);
    clear(0xFF0000);
    draw(PrimitiveType::TriangleStrip, quad(19.5f, 9.5f, 6, 6, c.diffuse));
    const auto f = frame();
    EXPECT_TRUE(near(at(f, 22, 12), c.expected))
        << c.name << ": " << hex(at(f, 22, 12)) << " want " << hex(c.expected);
  }
}

TEST_F(SdlDevice, PointFilteringRepeatsTexelsAndLinearFilteringBlendsThem) {
  // Black and white side by side; stretched over eight pixels, pixel x samples at (x + 0.5) / 4
  // texels, so nearest sampling changes from black to white between pixels 3 and 4.
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 1, {0xFF000000u, 0xFFFFFFFFu});
  device_->set_texture(0, tex.get());
  filter(TextureFilter::Point);
  clear(0x0000FF);
  draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 8, 1));
  auto f = frame();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(f, x, 0), x < 4 ? 0u : 0xFFFFFFu) << "point " << x;

  // The linear run is checked by its shape and not by exact values: grey throughout, not falling
  // from left to right, and at least two pixels clearly between black and white. Exact values are
  // tested with triangles further down.
  filter(TextureFilter::Linear);
  draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 8, 1));
  f = frame();
  int between = 0;
  for (int x = 0; x < 8; ++x) {
    const uint32_t p = at(f, x, 0);
    // Red equal to blue rules out a pixel still showing the blue the buffer was cleared to.
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF) << "grey at " << x;
    if (x > 0) {
      EXPECT_GE(p & 0xFF, at(f, x - 1, 0) & 0xFF) << "rising at " << x;
    }
    if ((p & 0xFF) > 0x10 && (p & 0xFF) < 0xF0) ++between;
  }
  EXPECT_GE(between, 2);
}

TEST_F(SdlDevice, SixteenBitTexturesShowTheirBitsWidened) {
  struct Case {
    TextureFormat format;
    uint32_t texel;
    uint32_t shown;
  };
  // Worked row: 0x8410 in 5:6:5 is red 16, green 32, blue 16. Five bits widen to 16 * 8 + 4 = 0x84
  // and six bits to 32 * 4 + 2 = 0x82, so the grey comes out as 0x848284, with green slightly
  // lower.
  const Case cases[] = {
      {TextureFormat::A8R8G8B8, 0xFF123456u, 0x123456},
      {TextureFormat::R5G6B5, 0x1234u, 0x1045A5},
      {TextureFormat::R5G6B5, 0xFFFFu, 0xFFFFFF},
      {TextureFormat::R5G6B5, 0x8410u, 0x848284},
      {TextureFormat::A4R4G4B4, 0xF9A5u, 0x99AA55},
      {TextureFormat::A4R4G4B4, 0xF123u, 0x112233},
  };
  blend(false);
  for (const Case& c : cases) {
    auto tex = texture(c.format, 2, 2, std::vector<uint32_t>(4, c.texel));
    device_->set_texture(0, tex.get());
    clear(0);
    draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 2, 2));
    const auto f = frame();
    EXPECT_EQ(at(f, 1, 1), c.shown)
        << "format " << static_cast<int>(c.format) << " texel " << hex(c.texel);
  }
  // 4:4:4:4 alpha blends: half (8 of 15) white over black.
  blend(true);
  // Alpha 8 widens to 0x88, which is 136 of 255; white at that alpha over black is 136 in each
  // channel, hence 0x888888.
  auto half = texture(TextureFormat::A4R4G4B4, 2, 2, std::vector<uint32_t>(4, 0x8FFFu));
  device_->set_texture(0, half.get());
  clear(0);
  draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 2, 2));
  EXPECT_TRUE(near(at(frame(), 0, 0), 0x888888)) << hex(at(frame(), 0, 0));
}

TEST_F(SdlDevice, LockedRowsArePaddedAndReadAtThePitch) {
  std::unique_ptr<Texture3D> tex;
  // Three texels of two bytes make a tight row of 6 bytes, so any pitch above 6 shows padding. Two
  // rows are enough: the second lands wrong when the pitch is ignored at either end.
  ASSERT_EQ(device_->create_texture(3, 2, TextureFormat::R5G6B5, tex), D3D_OK);
  LockedRect rect;
  ASSERT_EQ(tex->lock(rect), D3D_OK);
  EXPECT_GT(rect.pitch, 3 * 2);  // code writing tight rows would shear the image
  const uint16_t texels[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0xF81F}};
  for (int y = 0; y < 2; ++y) {
    std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch, texels[y], 6);
  }
  ASSERT_EQ(tex->unlock(), D3D_OK);
  blend(false);
  device_->set_texture(0, tex.get());
  // Not black, because one of the texels is: a texel left undrawn must not pass for the black one.
  clear(0x123456);
  // From (4.5, 6.5) the first covered pixel is (5, 7), one texel to a pixel.
  draw(PrimitiveType::TriangleStrip, quad(4.5f, 6.5f, 3, 2));
  const auto f = frame();
  const uint32_t expected[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0xFF00FF}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(at(f, 5 + x, 7 + y), expected[y][x]) << x << "," << y;
    }
  }
}

// A line lights its first pixel and stops before its last. That lets strips join without touching
// a shared corner twice, which would show under blending. Here the vertices stand on whole
// coordinates, that is on pixel centres.
TEST_F(SdlDevice, LinesCoverTheirPixelsUpToButNotIncludingTheEnd) {
  struct Point {
    int x, y;
  };
  struct Case {
    const char* name;
    PrimitiveType type;
    std::vector<ScreenVertex> vertices;
    std::vector<Point> lit;
  };
  const uint32_t white = 0xFFFFFFFFu;
  // The rule shows in pairs: 10 to 15 lights 10 to 14, and 15 to 10 lights 15 to 11. In the strip
  // the corner (4, 2) is lit as the start of the second line. On the shallow line y is x / 2 and
  // halves go up, so x = 1 lights row 1 and x = 3 row 2. A line of no length lights nothing.
  const Case cases[] = {
      {"across",
       PrimitiveType::LineStrip,
       {vertex(10, 5, white), vertex(15, 5, white)},
       {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
      {"backwards",
       PrimitiveType::LineStrip,
       {vertex(15, 5, white), vertex(10, 5, white)},
       {{11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}}},
      {"down",
       PrimitiveType::LineStrip,
       {vertex(3, 2, white), vertex(3, 5, white)},
       {{3, 2}, {3, 3}, {3, 4}}},
      {"diagonal",
       PrimitiveType::LineStrip,
       {vertex(10, 10, white), vertex(14, 14, white)},
       {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
      {"shallow",
       PrimitiveType::LineStrip,
       {vertex(0, 0, white), vertex(4, 2, white)},
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {"strip corner",
       PrimitiveType::LineStrip,
       {vertex(2, 2, white), vertex(4, 2, white), vertex(4, 4, white)},
       {{2, 2}, {3, 2}, {4, 2}, {4, 3}}},
      {"list",
       PrimitiveType::LineList,
       {vertex(2, 2, white), vertex(4, 2, white), vertex(2, 6, white), vertex(4, 6, white)},
       {{2, 2}, {3, 2}, {2, 6}, {3, 6}}},
      {"from far away",
       PrimitiveType::LineStrip,
       {vertex(-1e9f, 3, white), vertex(2, 3, white)},
       {{0, 3}, {1, 3}}},
      {"a point", PrimitiveType::LineStrip, {vertex(7, 7, white), vertex(7, 7, white)}, {}},
  };
  for (const Case& c : cases) {
    clear(0);
    device_->set_texture(0, nullptr);
    draw(c.type, c.vertices);
    const auto f = frame();
    // The whole frame is compared, so a pixel lit beyond the line fails as much as a missing one.
    // For the line from far away only the two pixels inside the buffer remain.
    EXPECT_EQ(mismatches(f,
                         [&](int x, int y) -> uint32_t {
                           for (const Point& p : c.lit) {
                             if (p.x == x && p.y == y) return 0xFFFFFF;
                           }
                           return 0;
                         }),
              "")
        << c.name;
  }
}

// A strip or fan is compared with the same triangles written out as a list, pixel for pixel, the
// colours blended across the triangles included. Each corner has its own colour, so a corner taken
// in the wrong order shows.
TEST_F(SdlDevice, StripsAndFansDrawAsTheSameTrianglesListed) {
  const std::vector<ScreenVertex> pentagon = {
      vertex(20, 4, 0xFFFF0000u), vertex(34, 14, 0xFF00FF00u), vertex(28, 30, 0xFF0000FFu),
      vertex(12, 30, 0xFFFFFF00u), vertex(6, 14, 0xFF00FFFFu)};
  const std::vector<ScreenVertex> zigzag = {
      vertex(2, 40, 0xFFFF0000u),  vertex(8, 34, 0xFF00FF00u),  vertex(14, 44, 0xFF0000FFu),
      vertex(20, 33, 0xFFFFFFFFu), vertex(27, 46, 0xFF808080u), vertex(33, 36, 0xFFFF00FFu)};
  // In a strip every second triangle has its first two corners exchanged, which keeps all of them
  // turning the same way. The six corners of the zigzag give 0-1-2, 2-1-3, 2-3-4 and 4-3-5; the
  // five of the pentagon give the fan 0-1-2, 0-2-3 and 0-3-4.
  auto as_list = [](const std::vector<ScreenVertex>& v, PrimitiveType type) {
    std::vector<ScreenVertex> list;
    // Written as i + 2 < size because size - 2 would wrap for a list of fewer than two vertices.
    for (size_t i = 0; i + 2 < v.size(); ++i) {
      if (type == PrimitiveType::TriangleFan) {
        list.insert(list.end(), {v[0], v[i + 1], v[i + 2]});
      } else if (i % 2 == 0) {
        list.insert(list.end(), {v[i], v[i + 1], v[i + 2]});
      } else {
        list.insert(list.end(), {v[i + 1], v[i], v[i + 2]});
      }
    }
    return list;
  };
  struct Case {
    const char* name;
    PrimitiveType type;
    const std::vector<ScreenVertex>* vertices;
  };
  const Case cases[] = {{"fan", PrimitiveType::TriangleFan, &pentagon},
                        {"strip", PrimitiveType::TriangleStrip, &zigzag}};
  device_->set_texture(0, nullptr);
  for (const Case& c : cases) {
    clear(0);
    draw(c.type, *c.vertices);
    const auto drawn = frame();
    clear(0);
    draw(PrimitiveType::TriangleList, as_list(*c.vertices, c.type));
    const auto listed = frame();
    EXPECT_EQ(drawn, listed) << c.name;
    // Two black frames would be equal as well, so more than 100 pixels must have been lit.
    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0; }), 100)
        << c.name;
  }
}

TEST_F(SdlDevice, CullingRemovesTrianglesTurningTheCulledWay) {
  // On the screen (y down) this turns clockwise; reversed, counter-clockwise.
  const std::vector<ScreenVertex> clockwise = {vertex(2, 2), vertex(20, 2), vertex(2, 20)};
  // The same three corners with the last two exchanged, so the area is the same and only the
  // turning differs.
  const std::vector<ScreenVertex> counter = {vertex(2, 2), vertex(2, 20), vertex(20, 2)};
  struct Case {
    uint32_t cull;
    bool clockwise_drawn, counter_drawn;
  };
  // Mode 2 removes triangles that turn clockwise on the screen, mode 3 the others. Both windings
  // are tried under each mode, so an exchange of 2 and 3 cannot pass.
  const Case cases[] = {{kCullNone, true, true}, {2, false, true}, {3, true, false}};
  for (const Case& c : cases) {
    device_->set_render_state(RenderState::CullMode, c.cull);
    for (bool cw : {true, false}) {
      clear(0);
      draw(PrimitiveType::TriangleList, cw ? clockwise : counter);
      // The vertices have the default white, so any nonzero pixel means the triangle was drawn;
      // (5, 5) lies inside both.
      EXPECT_EQ(at(frame(), 5, 5) != 0, cw ? c.clockwise_drawn : c.counter_drawn)
          << "cull " << c.cull << (cw ? " clockwise" : " counter-clockwise");
    }
  }
}

TEST_F(SdlDevice, TextureCoordinatesOutsideTheTextureWrapOrClamp) {
  // Red and blue texels.
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 1, {0xFFFF0000u, 0xFF0000FFu});
  device_->set_texture(0, tex.get());
  blend(false);
  const uint32_t R = kRed, B = kBlue;
  struct Case {
    const char* name;
    TextureAddress mode;
    // Coordinates at the left and right edge of eight pixels; pixel x samples at u0 + (u1 - u0) *
    // (x + 0.5) / 8.
    float u0, u1;
    std::array<uint32_t, 8> row;
  };
  // Wrapping from 0.5 to 2.5, pixel 0 samples at 0.625, the blue half, and pixel 2 at 1.125, which
  // wraps to 0.125 and is red. Clamping from -1 to 1, pixel 5 samples at 0.375 and is still red,
  // pixel 6 at 0.625 is blue.
  const Case cases[] = {
      {"within", TextureAddress::Clamp, 0, 1, {R, R, R, R, B, B, B, B}},
      {"mirrored", TextureAddress::Clamp, 1, 0, {B, B, B, B, R, R, R, R}},
      {"wrap twice", TextureAddress::Wrap, 0, 2, {R, R, B, B, R, R, B, B}},
      {"wrap from the middle", TextureAddress::Wrap, 0.5f, 2.5f, {B, B, R, R, B, B, R, R}},
      {"wrap below zero", TextureAddress::Wrap, -1, 1, {R, R, B, B, R, R, B, B}},
      {"clamp past one", TextureAddress::Clamp, 0, 2, {R, R, B, B, B, B, B, B}},
      {"clamp below zero", TextureAddress::Clamp, -1, 1, {R, R, R, R, R, R, B, B}},
  };
  for (const Case& c : cases) {
    address(c.mode, c.mode);
    clear(0);
    // Across: u along x.
    draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 8, 1, 0xFFFFFFFFu, c.u0, 0, c.u1, 1));
    // Down: the same texture coordinates along y, as v of a texture turned
    // upright.
    auto f = frame();
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(at(f, x, 0), c.row[static_cast<size_t>(x)]) << c.name << " at " << x;
    }
  }
  // Wrap and clamp along v.
  auto upright = texture(TextureFormat::A8R8G8B8, 1, 2, {0xFFFF0000u, 0xFF0000FFu});
  // The same two texels one above the other, so the rows of the table hold for v when read
  // downwards. Testing the two directions apart catches u and v sharing a state by mistake.
  device_->set_texture(0, upright.get());
  for (const Case& c : cases) {
    address(c.mode, c.mode);
    clear(0);
    // Here u runs 0 to 1 over a single pixel and the case's range is passed as v0 and v1.
    draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 1, 8, 0xFFFFFFFFu, 0, c.u0, 1, c.u1));
    auto f = frame();
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(at(f, 0, y), c.row[static_cast<size_t>(y)]) << c.name << " down at " << y;
    }
  }
}

TEST_F(SdlDevice, TrianglesReachingPastTheTextureAreSplitNotRefused) {
  // Eight red texels, then eight blue.
  std::vector<uint32_t> texels(16, 0xFFFF0000u);
  // Sixteen texels in two halves give bands eight pixels wide, so a cut that is off by one pixel
  // hits a probe at a band's edge.
  std::fill(texels.begin() + 8, texels.end(), 0xFF0000FFu);
  auto tex = texture(TextureFormat::A8R8G8B8, 16, 1, texels);
  device_->set_texture(0, tex.get());
  blend(false);
  // u runs 0..2 over x 0..32: texture x = pixel x under wrap.
  const std::vector<ScreenVertex> tri = {vertex(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0),
                                         vertex(31.5f, -0.5f, 0xFFFFFFFFu, 2, 0),
                                         vertex(-0.5f, 31.5f, 0xFFFFFFFFu, 0, 1)};
  // Row 0, at the first and last pixel of each band of 8 texels.
  const int xs[8] = {0, 7, 8, 15, 16, 23, 24, 30};
  // `bands` holds the expected colour at each of the eight probes in `xs`. Under clamping
  // everything past texel 15 repeats the last, blue one.
  struct Case {
    TextureAddress mode;
    std::array<uint32_t, 8> bands;
  };
  const Case cases[] = {
      {TextureAddress::Wrap, {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue}},
      {TextureAddress::Clamp, {kRed, kRed, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}}};
  for (const Case& c : cases) {
    address(c.mode, c.mode);
    clear(0);
    draw(PrimitiveType::TriangleList, tri);
    const auto f = frame();
    const char* name = c.mode == TextureAddress::Wrap ? "wrap" : "clamp";
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(at(f, xs[i], 0), c.bands[static_cast<size_t>(i)]) << name << " at " << xs[i];
    }
    // Pixel 31 lies on the slanted edge and is left out, which is why the probes stop at 30; (40,
    // 0) is well outside and must stay black.
    EXPECT_EQ(at(f, 40, 0), 0u) << name;
  }
}

TEST_F(SdlDevice, AnUprightQuadWithItsTextureRunningAcrossShowsTheTextureTurned) {
  // 16 x 16 texels in four quarters: red and green over blue and white.
  constexpr uint32_t kGreen = 0x00FF00u, kWhite = 0xFFFFFFu;
  constexpr int kTexels = 16;
  std::vector<uint32_t> texels;
  for (int y = 0; y < kTexels; ++y) {
    for (int x = 0; x < kTexels; ++x) {
      const bool left = x < kTexels / 2, top = y < kTexels / 2;
      // The quarters are told apart by four plain colours, so one look at each quarter of the quad
      // shows how the texture was turned.
      texels.push_back(0xFF000000u | (top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite)));
    }
  }
  auto tex = texture(TextureFormat::A8R8G8B8, kTexels, kTexels, texels);
  device_->set_texture(0, tex.get());
  blend(false);
  filter(TextureFilter::Point);
  struct Case {
    const char* name;
    // At the quad's top-left, top-right, bottom-left and bottom-right corner.
    std::array<std::array<float, 2>, 4> uv;
    // The quarter of the texture each quarter of the quad shows, in the
    // same order.
    std::array<uint32_t, 4> shown;
  };
  // Read a case by its corners: in the first, the quad's top-left corner has (1, 0), the texture's
  // top-right, so that quarter shows green; its top-right has (1, 1), so it shows white. In all
  // three u changes down the quad and v across it, so a plain axis-aligned copy cannot give the
  // right picture.
  const Case cases[] = {
      {"a quarter turn counter-clockwise",
       {{{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
       {kGreen, kWhite, kRed, kBlue}},
      {"a quarter turn clockwise",
       {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
       {kBlue, kRed, kWhite, kGreen}},
      {"transposed", {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}, {kRed, kBlue, kGreen, kWhite}},
  };
  // 16 x 16 pixels from (10, 10), a texel to a pixel.
  constexpr int kLeft = 10, kHalf = kTexels / 2;
  for (const Case& c : cases) {
    auto corner = [&](size_t i, float x, float y) {
      return vertex(x, y, 0xFFFFFFFFu, c.uv[i][0], c.uv[i][1]);
    };
    // The edges are at 9.5 and 25.5, half a pixel before the first and after the last centre,
    // which makes 16 pixels each way.
    const float lo = kLeft - 0.5f, hi = lo + kTexels;
    const auto tl = corner(0, lo, lo), tr = corner(1, hi, lo), bl = corner(2, lo, hi),
               br = corner(3, hi, hi);
    // Split along either diagonal: strips, a fan and a list.
    const struct {
      const char* name;
      PrimitiveType type;
      std::vector<ScreenVertex> vertices;
    } orders[] = {
        {"strip, rising diagonal", PrimitiveType::TriangleStrip, {tl, tr, bl, br}},
        {"strip, falling diagonal", PrimitiveType::TriangleStrip, {tr, tl, br, bl}},
        {"strip by columns", PrimitiveType::TriangleStrip, {tl, bl, tr, br}},
        {"fan", PrimitiveType::TriangleFan, {tl, tr, br, bl}},
        {"list, falling diagonal", PrimitiveType::TriangleList, {tl, tr, br, tl, br, bl}},
    };
    // The split along one diagonal or the other must not show, since the texture coordinates run
    // evenly over the whole quad in these cases.
    for (const auto& order : orders) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << order.name);
      clear(0);
      draw(order.type, order.vertices);
      const auto f = frame();
      EXPECT_EQ(mismatches(f,
                           [&](int x, int y) -> uint32_t {
                             const int i = x - kLeft, j = y - kLeft;
                             if (i < 0 || j < 0 || i >= kTexels || j >= kTexels) return 0;
                             // Turns a pixel into its quarter: rows count double, so pixel (3, 9)
                             // of the quad falls in quarter 1 * 2 + 0 = 2, the bottom-left.
                             return c.shown[static_cast<size_t>((j / kHalf) * 2 + i / kHalf)];
                           }),
                "");
    }
  }
}

// A quad as a triangle list's six vertices, its texture coordinates running
// from (u0, v0) at the top-left corner to (u1, v1) at the bottom-right.
std::vector<ScreenVertex> listed_quad(float x, float y, float w, float h, float u0, float v0,
                                      float u1, float v1, uint32_t diffuse = 0xFFFFFFFFu) {
  // Repeats the two corners on the diagonal from top-right to bottom-left, because a list shares
  // no vertices. Both triangles turn the same way, so culling would treat them alike.
  const auto q = quad(x, y, w, h, diffuse, u0, v0, u1, v1);
  return {q[0], q[1], q[2], q[1], q[3], q[2]};
}

// Many small pictures in one triangle list, as text or controls would give. The batch must match
// the same quads drawn in calls of their own exactly, and a calculation of the expected pixels
// within what SDL's blending allows. Each texel meets a pixel's centre, so point and linear
// filtering must agree.
TEST_F(SdlDevice, ABatchOfUprightQuadsShowsItsTexelsOneToAPixel) {
  // 16 x 16 texels, each its own colour; some see-through where asked.
  constexpr int kT = 16;
  auto texels_of = [](bool translucent) {
    std::vector<uint32_t> t;
    for (int y = 0; y < kT; ++y) {
      for (int x = 0; x < kT; ++x) {
        // Where asked, the texels on every third diagonal get alpha 0x60, so opaque and
        // see-through texels alternate within each picture.
        const uint32_t alpha = translucent && (x + y) % 3 == 0 ? 0x60u : 0xFFu;
        t.push_back(alpha << 24 | static_cast<uint32_t>(x * 15 + 10) << 16 |
                    static_cast<uint32_t>(y * 15 + 10) << 8 | static_cast<uint32_t>(x ^ y) * 9);
      }
    }
    return t;
  };
  // Where each quad stands and which texels it shows: the first texel's
  // column and row, one texel a pixel, mirrored where asked. `inset` places
  // the quad's left and top edges on the first pixel's centre with the
  // texture coordinates there at that texel's centre, as a picture clipped
  // to its control arrives.
  struct Piece {
    int x, y;              // the first pixel
    int w, h;              // in pixels
    int texel_x, texel_y;  // of the first pixel
    bool mirror_x, mirror_y, inset;
  };
  // The pieces mix whole and clipped edges, mirroring either way, thin shapes and places that run
  // off the texture. The one at (50, 36) begins at texel column -3, so its first four pixels all
  // show column 0: three by clamping, one in its own right.
  const Piece pieces[] = {
      {1, 1, 8, 8, 0, 0, false, false, false},
      {11, 1, 8, 8, 8, 0, false, false, true},
      {21, 1, 8, 6, 15, 2, true, false, false},
      {31, 1, 5, 8, 3, 12, false, true, true},
      {41, 1, 10, 10, 10, 12, true, true, false},
      {1, 20, 16, 16, 0, 0, false, false, true},
      {20, 20, 3, 12, 13, 1, false, false, false},
      {26, 22, 16, 4, 0, 7, false, false, false},
      {45, 20, 12, 12, 4, 3, false, false, true},
      {27, 30, 7, 7, 9, 8, true, false, true},
      // Reaching past the texture's edges, which clamping repeats.
      {50, 36, 12, 10, -3, 9, false, false, false},
      {2, 38, 8, 8, 12, 11, false, false, true},
  };
  // Works from a texel's edge to the vertices' coordinates. Mirrored, the eight pixels from x = 21
  // that begin at texel 15 start at u = 16 / 16 and end at 8 / 16, so the first shows texel 15 and
  // the last texel 8.
  auto vertices_of = [&](const Piece& p) {
    const float du = p.mirror_x ? -1.0f : 1.0f, dv = p.mirror_y ? -1.0f : 1.0f;
    // The texture coordinate at the first pixel's left edge and one past the
    // last pixel's right edge (mirrored: the texel's right edge first).
    float u0 = static_cast<float>(p.texel_x + (p.mirror_x ? 1 : 0)) / kT;
    float v0 = static_cast<float>(p.texel_y + (p.mirror_y ? 1 : 0)) / kT;
    float u1 = u0 + du * static_cast<float>(p.w) / kT, v1 = v0 + dv * static_cast<float>(p.h) / kT;
    float x = static_cast<float>(p.x) - 0.5f, y = static_cast<float>(p.y) - 0.5f;
    // Moves the left and top edges half a pixel in and the coordinates half a texel with them;
    // right and bottom stay, which is why the size shrinks by 0.5. The piece at (11, 1) then
    // starts at x = 11 with u = 8.5 / 16. Its first pixel has its centre exactly on the edge and
    // still counts.
    if (p.inset) {
      u0 += du * 0.5f / kT;
      v0 += dv * 0.5f / kT;
      x += 0.5f;
      y += 0.5f;
    }
    return listed_quad(x, y, static_cast<float>(p.w) - (p.inset ? 0.5f : 0.0f),
                       static_cast<float>(p.h) - (p.inset ? 0.5f : 0.0f), u0, v0, u1, v1);
  };
  // Goes through the pieces in the order they are drawn and blends each texel over what is there
  // so far, in whole numbers. Adding 127 before dividing by 255 rounds to the nearest level; with
  // alpha 255 the texel comes out exactly.
  auto expected = [&](const std::vector<uint32_t>& texels, uint32_t background, int x, int y) {
    uint32_t out = background;
    for (const Piece& p : pieces) {
      const int i = x - p.x, j = y - p.y;
      if (i < 0 || j < 0 || i >= p.w || j >= p.h) continue;
      const int tx = std::clamp(p.texel_x + (p.mirror_x ? -i : i), 0, kT - 1);
      const int ty = std::clamp(p.texel_y + (p.mirror_y ? -j : j), 0, kT - 1);
      const uint32_t t = texels[static_cast<size_t>(ty * kT + tx)];
      const uint32_t a = t >> 24;
      uint32_t blended = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (t >> shift) & 0xFF, d = (out >> shift) & 0xFF;
        blended |= ((s * a + d * (255 - a) + 127) / 255) << shift;
      }
      out = blended;
    }
    return out;
  };
  // On for the opaque texels as well: at alpha 255 blending must change nothing, and that run is
  // compared without tolerance.
  blend(true);
  for (bool translucent : {false, true}) {
    const auto texels = texels_of(translucent);
    auto tex = texture(TextureFormat::A8R8G8B8, kT, kT, texels);
    device_->set_texture(0, tex.get());
    for (TextureFilter f : {TextureFilter::Point, TextureFilter::Linear}) {
      filter(f);
      SCOPED_TRACE(testing::Message() << (translucent ? "translucent" : "opaque") << ", "
                                      << (f == TextureFilter::Linear ? "linear" : "point"));
      // All in one call, and each in a call of its own: the same pixels,
      // and each the texel it shows.
      std::vector<ScreenVertex> batch;
      for (const Piece& p : pieces) {
        const auto v = vertices_of(p);
        batch.insert(batch.end(), v.begin(), v.end());
      }
      clear(0x203040);
      draw(PrimitiveType::TriangleList, batch);
      const auto batched = frame();
      clear(0x203040);
      for (const Piece& p : pieces) draw(PrimitiveType::TriangleList, vertices_of(p));
      const auto alone = frame();
      // No tolerance here: putting quads into one call may change how they are drawn, not a single
      // pixel of what they show.
      EXPECT_EQ(mismatches(batched, [&](int x, int y) { return at(alone, x, y); }), "");
      // SDL's blending truncates twice (the source times its alpha, then
      // the sum), up to two levels below the rounded sum; opaque texels are
      // exact.
      std::string off;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const uint32_t want = expected(texels, 0x203040, x, y);
          // Collects the wrong pixels into one text, stopping once it is past 200 characters, so
          // that a wholly wrong frame does not flood the log.
          if (translucent ? !near(at(batched, x, y), want, 2) : at(batched, x, y) != want) {
            if (off.size() < 200)
              off += " (" + std::to_string(x) + "," + std::to_string(y) +
                     ")=" + hex(at(batched, x, y)) + " want " + hex(want);
          }
        }
      }
      EXPECT_EQ(off, "");
    }
  }
}

TEST_F(SdlDevice, UprightPicturesOffWholePixelsAreSampledAsTheFilterSays) {
  // One row of four texels, red only: 0, 200, 40, 160.
  auto tex =
      texture(TextureFormat::A8R8G8B8, 4, 1, {0xFF000000u, 0xFFC80000u, 0xFF280000u, 0xFFA00000u});
  device_->set_texture(0, tex.get());
  blend(false);
  struct Case {
    const char* name;
    TextureFilter filter;
    float x;                  // the quad's left edge
    // Expected red levels only; green and blue are zero in all four texels, so any blue would come
    // from the background.
    std::array<int, 4> reds;  // pixels 0..3
  };
  // A quarter pixel right of whole pixels, pixel x's centre samples the
  // texture at x + 0.25 texels: nearest takes texel x, bilinear blends texel
  // x - 1 by a quarter with texel x by three quarters (the edge clamped).
  const Case cases[] = {
      {"point", TextureFilter::Point, -0.25f, {0, 200, 40, 160}},
      {"linear", TextureFilter::Linear, -0.25f, {0, 150, 80, 130}},
      {"linear on whole pixels", TextureFilter::Linear, -0.5f, {0, 200, 40, 160}},
  };
  // Worked linear row a quarter pixel off: pixel 1 is 0 * 0.25 + 200 * 0.75 = 150, pixel 2 is 200
  // * 0.25 + 40 * 0.75 = 80, pixel 3 is 40 * 0.25 + 160 * 0.75 = 130. Placed at -0.5 the centres
  // meet the texels' centres and linear gives them unmixed.
  for (const Case& c : cases) {
    filter(c.filter);
    clear(0x0000FF);
    draw(PrimitiveType::TriangleStrip, quad(c.x, -0.5f, 4, 1));
    const auto f = frame();
    for (int x = 0; x < 4; ++x) {
      EXPECT_TRUE(near(at(f, x, 0), static_cast<uint32_t>(c.reds[static_cast<size_t>(x)]) << 16))
          << c.name << " at " << x << ": " << hex(at(f, x, 0));
    }
    // The right edge is at 3.75 at most, so pixel 4 must keep the background; a picture widened to
    // whole pixels would reach it.
    EXPECT_EQ(at(f, 4, 0), 0x0000FFu) << c.name;
  }
}

TEST_F(SdlDevice, TrianglesAreFilteredAsTheFilterSays) {
  // Black and white, stretched over eight pixels by a triangle (no
  // rectangle, so no copy draws it): pixel x's centre samples the texture at
  // (x + 0.5) / 4 texels.
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 1, {0xFF000000u, 0xFFFFFFFFu});
  device_->set_texture(0, tex.get());
  blend(false);
  const std::vector<ScreenVertex> tri = {vertex(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0),
                                         vertex(7.5f, -0.5f, 0xFFFFFFFFu, 1, 0),
                                         vertex(-0.5f, 7.5f, 0xFFFFFFFFu, 0, 1)};
  struct Case {
    TextureFilter filter;
    std::array<int, 7> greys;  // row 0, pixels 0..6 (7 lies on the slanted edge)
  };
  // Linear weights come from the distance between texel centres: pixel 2 samples at 0.625 texels,
  // 0.125 past the centre of texel 0, giving 255 * 0.125 = 32. Pixel 3 gives 96, pixel 4 159,
  // pixel 5 223. Before the first and after the last centre the edge texel is repeated, hence 0
  // and 255.
  const Case cases[] = {{TextureFilter::Point, {0, 0, 0, 0, 255, 255, 255}},
                        {TextureFilter::Linear, {0, 0, 32, 96, 159, 223, 255}}};
  for (const Case& c : cases) {
    filter(c.filter);
    clear(0x0000FF);
    draw(PrimitiveType::TriangleList, tri);
    const auto f = frame();
    for (int x = 0; x < 7; ++x) {
      const auto g = static_cast<uint32_t>(c.greys[static_cast<size_t>(x)]);
      EXPECT_TRUE(near(at(f, x, 0), g << 16 | g << 8 | g))
          << (c.filter == TextureFilter::Linear ? "linear" : "point") << " at " << x << ": "
          << hex(at(f, x, 0));
    }
    // A centre on the slanted edge is left out, so pixel 7 stays blue in both filters.
    EXPECT_EQ(at(f, 7, 0), 0x0000FFu);
  }
}

TEST_F(SdlDevice, OverlappingTrianglesOfOneCallBlendInTheirOrder) {
  device_->set_texture(0, nullptr);
  blend(true);
  clear(0);
  // Half-red, then half-blue over it: where both lie, blue over red over
  // black. Triangles, not rectangles, so the device's rasteriser draws them.
  draw(PrimitiveType::TriangleList,
       {vertex(-0.5f, -0.5f, 0x80FF0000u), vertex(30.5f, -0.5f, 0x80FF0000u),
        vertex(-0.5f, 30.5f, 0x80FF0000u), vertex(5.5f, 5.5f, 0x800000FFu),
        vertex(40.5f, 5.5f, 0x800000FFu), vertex(5.5f, 40.5f, 0x800000FFu)});
  // Three probes: (2, 2) lies in the red triangle alone, (30, 8) in the blue alone, (8, 8) in
  // both. There the blue halves the red below it, 0x80 to 0x40, and adds its own 0x80; the
  // opposite order would give 0x800040.
  const auto f = frame();
  EXPECT_TRUE(near(at(f, 2, 2), 0x800000u)) << hex(at(f, 2, 2));
  EXPECT_TRUE(near(at(f, 8, 8), 0x400080u)) << hex(at(f, 8, 8));
  EXPECT_TRUE(near(at(f, 30, 8), 0x000080u)) << hex(at(f, 30, 8));
}

// --- drawing in pieces, order in one call, filtering against exact sampling --------

// Straight alpha blending of `src` (0xAARRGGBB) over `dst` (0x00RRGGBB), in
// double.
uint32_t blended(uint32_t src, uint32_t dst) {
  // The reference for tests that stack translucent layers. It rounds once per layer, so
  // comparisons with the device's own arithmetic allow a small tolerance. Opaque red at alpha 0x80
  // over pure blue gives 128 in red and 127 in blue.
  const double a = (src >> 24) / 255.0;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(s * a + d * (1 - a))) << shift;
  }
  return out;
}

TEST_F(SdlDevice, TrianglesAndCopiesOfOneCallAreDrawnInTheirOrder) {
  // One call: a triangle, an upright rectangle one texel to a pixel (drawn
  // as a copy) and a triangle, each half transparent and over the others
  // somewhere; and the same three in the reverse order. Whatever draws them,
  // each lies over what came before it in the call.
  auto white = texture(TextureFormat::A8R8G8B8, 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
  // White texels leave the layer colours as they are; the texture is there so that the rectangle
  // can go the way of a copy.
  device_->set_texture(0, white.get());
  filter(TextureFilter::Point);
  blend(true);
  constexpr uint32_t kT1 = 0x80FF0000u, kCopy = 0x8000FF00u, kT2 = 0x800000FFu;
  // Pixels (x, y) with x + y < 40.
  const std::vector<ScreenVertex> first = {vertex(-0.5f, -0.5f, kT1), vertex(40.5f, -0.5f, kT1),
                                           vertex(-0.5f, 40.5f, kT1)};
  // Pixels 16..23 both ways.
  const std::vector<ScreenVertex> copy = {
      vertex(15.5f, 15.5f, kCopy, 0, 0), vertex(23.5f, 15.5f, kCopy, 1, 0),
      vertex(15.5f, 23.5f, kCopy, 0, 1), vertex(15.5f, 23.5f, kCopy, 0, 1),
      vertex(23.5f, 15.5f, kCopy, 1, 0), vertex(23.5f, 23.5f, kCopy, 1, 1)};
  // Pixels from 13 both ways, up to the slanted edge.
  const std::vector<ScreenVertex> last = {vertex(12.5f, 12.5f, kT2), vertex(60.5f, 12.5f, kT2),
                                          vertex(12.5f, 44.5f, kT2)};
  // Tells whether a layer covers a pixel, the layer being named by its colour. The last triangle's
  // legs are 48 and 32 long from (12.5, 12.5), so a centre is inside while its two shares of them
  // add up to less than 1.
  auto covers = [](uint32_t layer, int x, int y) {
    if (layer == kT1) return x + y < 40;
    if (layer == kCopy) return x >= 16 && x < 24 && y >= 16 && y < 24;
    return x >= 13 && y >= 13 && (x - 12.5) / 48 + (y - 12.5) / 32 < 1;
  };
  struct Probe {
    int x, y;
  };
  // All three; the copy and the last; the first and the last; the first
  // alone.
  const Probe probes[] = {{17, 17}, {22, 22}, {14, 14}, {5, 5}};
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    // Parts and colours are kept in step and reversed together, so the expected value is always
    // built in the order of the call.
    std::vector<const std::vector<ScreenVertex>*> parts = {&first, &copy, &last};
    std::vector<uint32_t> layers = {kT1, kCopy, kT2};
    if (reversed) {
      std::reverse(parts.begin(), parts.end());
      std::reverse(layers.begin(), layers.end());
    }
    std::vector<ScreenVertex> call;
    for (const auto* part : parts) call.insert(call.end(), part->begin(), part->end());
    clear(0);
    draw(PrimitiveType::TriangleList, call);
    const auto f = frame();
    for (const Probe& p : probes) {
      uint32_t want = 0;
      // At (17, 17) all three lie over each other: in order red falls to 0x80, 0x40, 0x20 as green
      // and blue follow, giving 0x204080; reversed it is 0x804020. The two are far enough apart
      // for a tolerance of 2 to tell them.
      for (uint32_t layer : layers) {
        if (covers(layer, p.x, p.y)) want = blended(layer, want);
      }
      EXPECT_TRUE(near(at(f, p.x, p.y), want, 2))
          << "(" << p.x << "," << p.y << ")=" << hex(at(f, p.x, p.y)) << " want " << hex(want);
    }
  }
}

TEST_F(SdlDevice, ACallOfManyTrianglesShowsWhatTheSameTrianglesOneCallEachShow) {
  // Half-transparent triangles, each its own colour, laid out so that
  // drawing a call in pieces could get their order wrong: far apart, in a
  // chain each over the last, two far ones bridged by a long thin one with
  // more over both ends afterwards, and a wide one and a small one far
  // apart that a third, drawn last, joins (over the small one). On a back
  // buffer eight times the window's, where pieces pay.
  constexpr int kScale = 8;
  // The back buffer becomes 512 x 384. The wrapper ends this test if enlarge fails, since its own
  // ASSERT cannot.
  ASSERT_NO_FATAL_FAILURE(enlarge(kScale));
  const int w = kW * kScale, h = kH * kScale;
  device_->set_texture(0, nullptr);
  blend(true);
  using Tri = std::array<float, 6>;
  struct Case {
    const char* name;
    std::vector<Tri> triangles;
  };
  const Case cases[] = {
      {"apart",
       {{1, 1, 7, 2, 3, 8},
        {50, 2, 60, 3, 55, 9},
        {2, 38, 9, 40, 4, 46},
        {52, 40, 62, 41, 57, 46},
        {30, 20, 36, 22, 31, 27}}},
      {"chain",
       {{1, 1, 12, 2, 4, 12},
        {8, 6, 20, 9, 11, 18},
        {16, 14, 28, 16, 19, 26},
        {24, 22, 36, 25, 27, 34},
        {3, 3, 9, 4, 5, 10}}},
      {"bridged",
       {{1, 1, 9, 2, 3, 10},
        {52, 30, 62, 31, 56, 40},
        {2, 5, 61, 33, 60, 36},
        {0, 0, 10, 6, 4, 9},
        {50, 28, 63, 35, 55, 38},
        {30, 10, 40, 12, 33, 20}}},
      {"joined late", {{1, 38, 40, 40, 2, 46}, {8, 1, 60, 1, 9, 6}, {14, 4, 26, 5, 18, 44}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScreenVertex> all;
    uint32_t colour = 0x80E01020u;
    for (const Tri& t : c.triangles) {
      for (int k = 0; k < 3; ++k) {
        // The triangles are written in window units and scaled up. The added 0.3 and 0.1 keep the
        // corners away from pixel centres.
        all.push_back(vertex(t[2 * k] * kScale + 0.3f, t[2 * k + 1] * kScale + 0.1f, colour));
      }
      // Scatters the lower three bytes by a multiplication that wraps and keeps alpha at 0x80.
      // Each triangle thus differs in colour, and a changed order shows wherever two overlap.
      colour = (colour & 0xFF000000u) | ((colour * 2654435761u) & 0xFFFFFFu);
    }
    clear(0x102030);
    draw(PrimitiveType::TriangleList, all);
    const auto one_call = back_buffer(w, h);
    clear(0x102030);
    for (size_t i = 0; i < all.size(); i += 3) {
      draw(PrimitiveType::TriangleList, {all[i], all[i + 1], all[i + 2]});
    }
    const auto each = back_buffer(w, h);
    ASSERT_EQ(one_call.size(), each.size());
    ASSERT_FALSE(each.empty());
    size_t apart = 0, first = 0;
    // Runs from the end, so `first` finishes on the lowest differing index, the topmost and then
    // leftmost pixel. The decrement sits in the condition because the index is unsigned and could
    // not go below zero.
    for (size_t i = each.size(); i-- > 0;) {
      if (one_call[i] != each[i]) {
        ++apart;
        first = i;
      }
    }
    EXPECT_EQ(apart, 0u) << "first at (" << first % static_cast<size_t>(w) << ","
                         << first / static_cast<size_t>(w) << "): " << hex(one_call[first])
                         << " one call, " << hex(each[first]) << " one call each";
  }
}

TEST_F(SdlDevice, TrianglesWhosePartsCannotBeReadBackAreStillDrawn) {
  // The software renderer's triangles are drawn on a read-back part of the
  // back buffer; when it cannot be read, SDL's renderer draws them.
  auto green = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
  blend(false);
  Device3DFaults faults;
  // Given no count, this rule fails every read-back, so both rounds below are drawn by the other
  // way from start to end.
  faults.fail(Device3DCall::RasterReadBack, E_FAIL);
  set_device3d_fault_hook(&faults);
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "coloured");
    device_->set_texture(0, textured ? green.get() : nullptr);
    const uint32_t colour = textured ? 0xFFFFFFFFu : 0xFFFF0000u;
    clear(0);
    draw(PrimitiveType::TriangleList,
         {vertex(-0.5f, -0.5f, colour, 0, 0), vertex(40.5f, -0.5f, colour, 1, 0),
          vertex(-0.5f, 40.5f, colour, 0, 1)});
    const auto f = frame();
    const uint32_t want = textured ? 0x00FF00u : kRed;
    // The probes are far inside the triangle, whose slanted edge is at x + y = 40. At the edges
    // SDL's triangles may cover other pixels, so nothing is checked there.
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 10}, {30, 5}, {5, 30}}) {
      EXPECT_EQ(at(f, x, y), want) << x << "," << y;
    }
    EXPECT_EQ(at(f, 40, 40), 0u);
  }
  set_device3d_fault_hook(nullptr);
}

TEST_F(SdlDevice, TrianglesOfAPartThatCannotBeReadBackLeaveTheOtherPartsAlone) {
  // One call of three triangles far enough apart to be drawn in parts of
  // their own, one after another in the order of the call. The corner one's
  // left and top edges lie on the other two's right and bottom edges, off
  // whole pixels; a part that cannot be read back goes to SDL's triangles,
  // whose corners SDL's software renderer takes to whole pixels, so that
  // they fill a row and a column more there (and other pixels elsewhere:
  // inside a failing triangle's box anything it draws goes). Whatever the
  // call's order and whichever parts fail, every pixel outside the failing
  // triangles' boxes shows what reading every part back shows, and the
  // failing ones are drawn. On a back buffer four times the window's, where
  // parts pay; under the whole viewport and under one away from the origin,
  // whose offset SDL's clip rectangle and the copies back must take off the
  // positions (which stay the back buffer's), with the triangles moved
  // along so that they stay whole inside it.
  constexpr int kScale = 4;
  ASSERT_NO_FATAL_FAILURE(enlarge(kScale));
  const int w = kW * kScale, h = kH * kScale;
  auto white = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
  blend(false);
  filter(TextureFilter::Point);
  struct Tri {
    std::array<float, 6> xy;
    uint32_t colour;
  };
  // Index into `placed` and into its shifted copies, so a case can be written as an order of
  // names.
  enum { kCorner, kLeft, kAbove };
  // The corner triangle's box is 40.2 to 80.2 both ways. The left one ends at x = 40.2 and the one
  // above at y = 40.2, so their boxes meet the corner's along two edges without overlapping it.
  const Tri placed[] = {{{40.2f, 40.2f, 80.2f, 40.2f, 40.2f, 80.2f}, 0xFFFF0000u},
                        {{40.2f, 40.2f, 40.2f, 160.2f, 0.2f, 160.2f}, 0xFF00FF00u},
                        {{40.2f, 40.2f, 160.2f, 40.2f, 160.2f, 0.2f}, 0xFF0000FFu}};
  struct Case {
    const char* what;
    std::vector<int> call;
    // The read-backs that fail, one a part in the call's order: `times`
    // after `skip`.
    int skip, times;
  };
  // `skip` and `times` pick a run of the call's parts: with left, corner, above and one failure
  // after one skipped, the corner is the part that fails.
  const Case cases[] = {
      {"the first part fails, the later ones are read back", {kCorner, kLeft, kAbove}, 0, 1},
      {"a part between two read back fails", {kLeft, kCorner, kAbove}, 1, 1},
      {"the last part fails, the earlier ones were read back", {kLeft, kAbove, kCorner}, 2, 1},
      {"only the first part is read back", {kCorner, kLeft, kAbove}, 1, 2},
  };
  const Viewport whole{0, 0, w, h, 0, 1};
  // The second viewport reaches to x = 213 and y = 183. The triangles, moved by (13, 7), end at
  // 173.2 and 167.2, so none of them is cut by it.
  const Viewport views[] = {whole, {13, 7, 200, 176, 0, 1}};
  // Whether pixel (x, y)'s centre lies in the box around the triangle.
  auto in_box = [](const Tri& t, int x, int y) {
    // Takes the box from the smallest and largest corner coordinates and rounds inwards: for 40.2
    // to 80.2 the pixels are 41 to 80.
    const auto [x0, x1] = std::minmax({t.xy[0], t.xy[2], t.xy[4]});
    const auto [y0, y1] = std::minmax({t.xy[1], t.xy[3], t.xy[5]});
    return x >= std::ceil(x0) && x <= std::floor(x1) && y >= std::ceil(y0) && y <= std::floor(y1);
  };
  // Whether pixel (x, y)'s centre lies inside the triangle, two pixels or
  // more from each edge: there every rasteriser fills it.
  auto deep_inside = [](const Tri& t, int x, int y) {
    // For each edge the cross product with the opposite corner tells which side is inside, so the
    // test works for triangles turning either way. `d` is the pixel's signed distance from the
    // edge. Along the corner triangle's top edge at y = 40.2, rows from 43 on are two pixels in.
    for (int e = 0; e < 3; ++e) {
      const float px = t.xy[2 * e], py = t.xy[2 * e + 1];
      const float ex = t.xy[2 * ((e + 1) % 3)] - px, ey = t.xy[2 * ((e + 1) % 3) + 1] - py;
      const float rx = t.xy[2 * ((e + 2) % 3)] - px, ry = t.xy[2 * ((e + 2) % 3) + 1] - py;
      const float side = ex * ry - ey * rx;
      const float d = (ex * (static_cast<float>(y) - py) - ey * (static_cast<float>(x) - px)) /
                      std::hypot(ex, ey);
      if ((side > 0 ? d : -d) < 2) return false;
    }
    return true;
  };
  for (const Viewport& view : views) {
    // A fresh copy for each viewport, so the shifts do not add up.
    std::vector<Tri> tris(std::begin(placed), std::end(placed));
    for (Tri& t : tris) {
      for (int k = 0; k < 3; ++k) {
        t.xy[2 * k] += static_cast<float>(view.x);
        t.xy[2 * k + 1] += static_cast<float>(view.y);
      }
    }
    auto in_view = [&](int x, int y) {
      return x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height;
    };
    // What a pixel outside every box shows: the viewport's clear, and
    // outside the viewport the whole back buffer's.
    auto bare = [&](int x, int y) { return in_view(x, y) ? 0x102030u : 0x405060u; };
    for (bool textured : {false, true}) {
      device_->set_texture(0, textured ? white.get() : nullptr);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "viewport at (" << view.x << "," << view.y << "), "
                                        << (textured ? "textured: " : "coloured: ") << c.what);
        std::vector<ScreenVertex> call;
        for (int i : c.call) {
          for (int k = 0; k < 3; ++k) {
            call.push_back(
                vertex(tris[i].xy[2 * k], tris[i].xy[2 * k + 1], tris[i].colour, 0.25f, 0.25f));
          }
        }
        // Clears everything under the whole viewport first and then the part, and draws last, so
        // each run starts from the same picture whatever the run before left.
        auto drawn = [&] {
          ASSERT_EQ(device_->set_viewport(whole), D3D_OK);
          clear(0x405060);
          ASSERT_EQ(device_->set_viewport(view), D3D_OK);
          clear(0x102030);
          draw(PrimitiveType::TriangleList, call);
        };
        // The colour of the first of `of` deep inside which (x, y) lies.
        auto inside_of = [&](const std::vector<int>& of, int x, int y) -> std::optional<uint32_t> {
          // Gives nothing when the pixel is deep inside none of them, which the callers below take
          // as a reason to look further.
          for (int i : of) {
            if (deep_inside(tris[i], x, y)) return tris[i].colour & 0xFFFFFFu;
          }
          return std::nullopt;
        };
        auto in_a_box = [&](const std::vector<int>& of, int x, int y) {
          return std::any_of(of.begin(), of.end(), [&](int i) { return in_box(tris[i], x, y); });
        };
        // The pixels of `f` other than `want` says (anything goes where it
        // says nothing), the first few listed.
        auto mismatched = [&](const std::vector<uint32_t>& f, auto want) {
          // `want` may answer with no value for a pixel where the rasterisers may differ; such a
          // pixel is passed over and not counted.
          int apart = 0;
          std::ostringstream first;
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              const uint32_t got = f[static_cast<size_t>(y * w + x)];
              const std::optional<uint32_t> wanted = want(x, y);
              if (!wanted || got == *wanted) continue;
              if (apart++ < 4)
                first << " (" << x << "," << y << ")=" << hex(got) << " want " << hex(*wanted);
            }
          }
          if (apart) first << " [" << apart << " pixels]";
          return first.str();
        };
        // This run, without a hook, is the reference for the one with failures, so it must come
        // first and with nothing installed.
        ASSERT_NO_FATAL_FAILURE(drawn());
        const auto read_back = back_buffer(w, h);
        // Every part read back: each triangle where it was given, and nothing
        // beside the triangles' boxes.
        auto each_in_place = [&](int x, int y) -> std::optional<uint32_t> {
          // The order of the questions matters: deep inside a triangle the colour is known,
          // elsewhere in a box it is left open, and outside all boxes the background must be
          // untouched. Asking for the box first would leave the triangles unchecked.
          if (const auto colour = inside_of(c.call, x, y)) return colour;
          if (in_a_box(c.call, x, y)) return std::nullopt;
          return bare(x, y);
        };
        EXPECT_EQ(mismatched(read_back, each_in_place), "") << "every part read back";
        Device3DFaults faults;
        faults.fail(Device3DCall::RasterReadBack, E_FAIL, c.times, c.skip);
        set_device3d_fault_hook(&faults);
        ASSERT_NO_FATAL_FAILURE(drawn());
        // Taken out before the back buffer is read and before `faults` goes.
        set_device3d_fault_hook(nullptr);
        const auto f = back_buffer(w, h);
        // The parts that fail, cut from the call's order by the same numbers the rule was given.
        // This holds because each of the three triangles takes one read-back.
        const std::vector<int> failing(c.call.begin() + c.skip, c.call.begin() + c.skip + c.times);
        auto as_read_back = [&](int x, int y) -> std::optional<uint32_t> {
          // Stricter than the check before: outside the failing boxes each pixel must equal the
          // reference picture exactly, the edges of the other triangles included. A failing
          // triangle must still show its colour deep inside, so dropping it would not pass.
          if (!in_view(x, y)) return bare(x, y);
          if (const auto colour = inside_of(failing, x, y)) return colour;
          if (in_a_box(failing, x, y)) return std::nullopt;
          return read_back[static_cast<size_t>(y * w + x)];
        };
        EXPECT_EQ(mismatched(f, as_read_back), "") << "some parts drawn by SDL's triangles";
      }
    }
  }
  ASSERT_EQ(device_->set_viewport(whole), D3D_OK);
}

TEST_F(SdlDevice, FilteredTrianglesMatchExactSamplingOverARamp) {
  // 8 x 6 texels of scattered values stretched over the whole back buffer
  // by one triangle, bilinear: pixel (x, y) samples the texture at
  // ((x + 0.5) / 8, (y + 0.5) / 8) texels. Against sampling in double, each
  // pixel within a level, and no bias over all of them (two truncating
  // blends darken them by most of a level on average).
  constexpr int kTw = 8, kTh = 6;
  std::vector<uint32_t> texels;
  uint32_t seed = 12345;
  for (int i = 0; i < kTw * kTh; ++i) {
    // A simple multiplicative sequence from a set start value: scattered, but the same on each
    // run, so a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    texels.push_back(0xFF000000u | (seed >> 8 & 0xFFFFFFu));
  }
  auto tex = texture(TextureFormat::A8R8G8B8, kTw, kTh, texels);
  device_->set_texture(0, tex.get());
  filter(TextureFilter::Linear);
  blend(false);
  clear(0);
  // Twice the buffer's size each way, so the slanted edge passes just beyond the far corner: for
  // pixel (63, 47) the two shares add up to about 0.99. Coordinates run to 2 so that 0 to 1 falls
  // exactly on the visible part.
  draw(PrimitiveType::TriangleList,
       {vertex(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0), vertex(2 * kW - 0.5f, -0.5f, 0xFFFFFFFFu, 2, 0),
        vertex(-0.5f, 2 * kH - 0.5f, 0xFFFFFFFFu, 0, 2)});
  const auto f = frame();
  // Repeats the edge texels, as the clamping set by prepare() does, so samples near the border
  // have neighbours to blend with.
  auto texel = [&](int x, int y, int shift) {
    x = std::clamp(x, 0, kTw - 1);
    y = std::clamp(y, 0, kTh - 1);
    return static_cast<double>((texels[static_cast<size_t>(y * kTw + x)] >> shift) & 0xFF);
  };
  double sum = 0, worst = 0;
  int n = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The half texel taken off makes whole numbers fall on texel centres. For x = 0, s is 0.0625
      // * ... reduced to -0.4375, whose floor is -1 and whose share is 0.5625; both neighbours
      // clamp to column 0, so the edge texel is shown unmixed.
      const double s = (x + 0.5) / kW * kTw - 0.5, t = (y + 0.5) / kH * kTh - 0.5;
      const int i = static_cast<int>(std::floor(s)), j = static_cast<int>(std::floor(t));
      const double fs = s - i, ft = t - j;
      for (int shift = 0; shift < 24; shift += 8) {
        const double top = texel(i, j, shift) * (1 - fs) + texel(i + 1, j, shift) * fs;
        const double bottom = texel(i, j + 1, shift) * (1 - fs) + texel(i + 1, j + 1, shift) * fs;
        const double want = top * (1 - ft) + bottom * ft;
        const double error = static_cast<double>((at(f, x, y) >> shift) & 0xFF) - want;
        // The signed errors are added up apart from the worst one: rounding errors cancel over the
        // 9216 channel values, while a blend that always rounds down keeps every pixel within a
        // level and still shifts the mean.
        sum += error;
        worst = std::max(worst, std::fabs(error));
        ++n;
      }
    }
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_LT(std::fabs(sum / n), 0.15) << "mean error " << sum / n;
}

TEST_F(SdlDevice, HugeTextureCoordinatesDrawAndReturn) {
  // Coordinates past 2^24, where adding one to a float changes nothing, and
  // ones that would cut a triangle into millions of pieces: each draw
  // returns, and the device draws as before afterwards.
  auto tex =
      texture(TextureFormat::A8R8G8B8, 2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  device_->set_texture(0, tex.get());
  blend(false);
  for (TextureAddress mode : {TextureAddress::Wrap, TextureAddress::Clamp}) {
    address(mode, mode);
    // The values are 2^24, four times that (16777217 itself has no float of its own and becomes
    // 2^24), a million either way, and one close to the largest float. At that size adding 30
    // gives the same number, so the quad below gets equal coordinates at both ends.
    for (float big : {16777216.0f, 16777217.0f * 4, 1e6f, -1e6f, 3e38f}) {
      SCOPED_TRACE(big);
      for (TextureFilter f : {TextureFilter::Point, TextureFilter::Linear}) {
        filter(f);
        draw(PrimitiveType::TriangleList,
             {vertex(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0), vertex(40.5f, -0.5f, 0xFFFFFFFFu, big, 0),
              vertex(-0.5f, 40.5f, 0xFFFFFFFFu, 0, big)});
        draw(PrimitiveType::TriangleStrip,
             quad(-0.5f, -0.5f, 30, 30, 0xFFFFFFFFu, big, big, big + 30, big + 1));
      }
    }
  }
  address(TextureAddress::Clamp, TextureAddress::Clamp);
  filter(TextureFilter::Point);
  clear(0);
  // Shows that the device still works after the extremes. Its pixels are (10, 10) to (11, 11): the
  // first shows the red texel, the last the white, and (12, 12) lies outside.
  draw(PrimitiveType::TriangleStrip, quad(9.5f, 9.5f, 2, 2));
  const auto f = frame();
  EXPECT_EQ(at(f, 10, 10), 0xFF0000u);
  EXPECT_EQ(at(f, 11, 11), 0xFFFFFFu);
  EXPECT_EQ(at(f, 12, 12), 0u);
}

TEST_F(SdlDevice, AStretchedPictureCutByTheViewportShowsWhatItShowsWhole) {
  // A picture stretched over the whole back buffer, drawn under the whole
  // viewport and under a smaller one: inside the smaller one, the same
  // pixels (a copy that SDL cut would be stretched again from whole texels).
  std::vector<uint32_t> texels;
  // Red rises and blue falls from texel to texel, so each has its own colour and a shifted sample
  // changes both channels.
  for (int i = 0; i < 15; ++i)
    texels.push_back(0xFF000000u | static_cast<uint32_t>(i * 17) << 16 |
                     static_cast<uint32_t>(255 - i * 13));
  auto five_by_three = texture(TextureFormat::A8R8G8B8, 5, 3, texels);
  auto two_by_two =
      texture(TextureFormat::A8R8G8B8, 2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  struct Case {
    const char* name;
    Texture3D* texture;
    TextureAddress mode;
    float from, to;  // texture coordinates across and down
  };
  // The clamped case stretches 5 x 3 texels over 64 x 48 pixels, which is no whole factor across.
  // The wrapped one runs from -2 to 3, five repeats each way, so the viewport cuts through the
  // middle of repeats.
  const Case cases[] = {{"clamped", five_by_three.get(), TextureAddress::Clamp, 0, 1},
                        {"wrapped", two_by_two.get(), TextureAddress::Wrap, -2, 3}};
  const Viewport whole{0, 0, kW, kH, 0, 1}, part{12, 9, 40, 30, 0, 1};
  blend(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->set_texture(0, c.texture);
    address(c.mode, c.mode);
    // Clears under the whole viewport and only then sets the one to draw with. Otherwise the
    // pixels outside the part would still hold the picture of the run before.
    auto drawn = [&](const Viewport& viewport) {
      ASSERT_EQ(device_->set_viewport(whole), D3D_OK);
      clear(0x123456);
      ASSERT_EQ(device_->set_viewport(viewport), D3D_OK);
      draw(PrimitiveType::TriangleStrip,
           quad(-0.5f, -0.5f, kW, kH, 0xFFFFFFFFu, c.from, c.from, c.to, c.to));
    };
    drawn(whole);
    const auto all = frame();
    drawn(part);
    const auto cut = frame();
    EXPECT_EQ(mismatches(cut,
                         [&](int x, int y) {
                           // Inside the part the reference picture must appear unchanged, outside
                           // it the clear colour.
                           const bool inside = x >= part.x && x < part.x + part.width &&
                                               y >= part.y && y < part.y + part.height;
                           return inside ? at(all, x, y) : 0x123456u;
                         }),
              "");
  }
  ASSERT_EQ(device_->set_viewport(whole), D3D_OK);
}

TEST_F(SdlDevice, TheViewportBoundsClearsAndDrawsAtUnchangedPositions) {
  clear(0);
  // From here pixels 8 to 23 across and 4 to 15 down may change; the black around them was cleared
  // under the whole viewport just before.
  ASSERT_EQ(device_->set_viewport(Viewport{8, 4, 16, 12, 0, 1}), D3D_OK);
  clear(0x00FF00);
  device_->set_texture(0, nullptr);
  blend(false);
  // A quad from (4, 2) to (12, 8): only its part inside the viewport shows,
  // where it is.
  draw(PrimitiveType::TriangleStrip, quad(3.5f, 1.5f, 8, 6, 0xFFFF0000u));
  const auto f = frame();
  EXPECT_EQ(mismatches(f,
                       [](int x, int y) -> uint32_t {
                         // Positions count from the back buffer's corner and not the viewport's,
                         // so of the quad's pixels 4 to 11 by 2 to 7 those from (8, 4) on remain.
                         // Were they moved by the viewport, the red would appear further right and
                         // down.
                         const bool in_view = x >= 8 && x < 24 && y >= 4 && y < 16;
                         const bool in_quad = x >= 4 && x < 12 && y >= 2 && y < 8;
                         if (!in_view) return 0;
                         return in_quad ? 0xFF0000 : 0x00FF00;
                       }),
            "");
  // 60 + 8 is four past the width of 64, so the real device refuses it as the fake does.
  EXPECT_EQ(device_->set_viewport(Viewport{60, 0, 8, 8, 0, 1}), D3DERR_INVALIDCALL);
}

// Four ways of losing the device must end alike: lost until a reset, nothing shown or read
// meanwhile, and the textures back afterwards from the copies kept in memory. The texture lives
// through all four rounds.
TEST_F(SdlDevice, ALostDeviceDrawsNothingUntilResetThenRestoresTexturesFromTheirCopies) {
  enum class Loss { DeviceReset, TargetsReset, ResetPumped, Injected };
  auto tex = texture(TextureFormat::R5G6B5, 2, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF});
  for (Loss loss : {Loss::DeviceReset, Loss::TargetsReset, Loss::ResetPumped, Loss::Injected}) {
    SCOPED_TRACE(static_cast<int>(loss));
    Device3DFaults faults;
    if (loss == Loss::Injected) {
      faults.fail(Device3DCall::TestCooperativeLevel, D3DERR_DEVICELOST, 1);
      set_device3d_fault_hook(&faults);
    } else {
      // SDL reports a lost device or lost targets by events. Pushing one by hand stands for a real
      // loss, which the dummy driver does not produce.
      SDL_Event e{};
      e.type = loss == Loss::TargetsReset ? SDL_RENDER_TARGETS_RESET : SDL_RENDER_DEVICE_RESET;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
      if (loss == Loss::ResetPumped) {
        // The window layer reads SDL's events first and passes the reset on.
        Message m;
        while (peek_message(m)) {
        }
      }
    }
    EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICELOST);
    set_device3d_fault_hook(nullptr);
    // Asked again with the hook gone and the event already taken: the answer must come from the
    // device's own memory of the loss.
    EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICELOST);  // until reset
    EXPECT_EQ(device_->present(), D3DERR_DEVICELOST);
    int w = -1, h = -1;
    EXPECT_TRUE(device_->read_back_buffer(w, h).empty());
    EXPECT_EQ(device_->draw_primitive_up(PrimitiveType::TriangleStrip, 2, quad(0, 0, 2, 2).data(),
                                         sizeof(ScreenVertex)),
              D3D_OK);  // as the system's: accepted, not drawn
    // Locks still work on the memory copy: the change shows after the reset.
    LockedRect rect;
    ASSERT_EQ(tex->lock(rect), D3D_OK);
    const uint16_t green = 0x07E0;
    std::memcpy(rect.bits, &green, 2);
    ASSERT_EQ(tex->unlock(), D3D_OK);

    ASSERT_EQ(device_->reset(parameters()), D3D_OK);
    EXPECT_EQ(device_->test_cooperative_level(), D3D_OK);
    // The reset brought back the default states and removed the binding, so both are set again
    // before drawing.
    prepare();
    blend(false);
    device_->set_texture(0, tex.get());
    draw(PrimitiveType::TriangleStrip, quad(9.5f, 9.5f, 2, 2));
    const auto f = frame();
    // The top-left texel was red when the device was lost and was made green meanwhile. Green here
    // shows that the texture was filled from its memory copy after the reset, and the other three
    // texels show that the rest of it survived.
    EXPECT_EQ(at(f, 10, 10), 0x00FF00u);
    EXPECT_EQ(at(f, 11, 10), 0x00FF00u);
    EXPECT_EQ(at(f, 10, 11), 0x0000FFu);
    EXPECT_EQ(at(f, 11, 11), 0xFFFFFFu);
    EXPECT_EQ(at(f, 0, 0), 0u);  // the reset back buffer is black
    EXPECT_EQ(device_->present(), D3D_OK);
    // Back to red for the next round.
    ASSERT_EQ(tex->lock(rect), D3D_OK);
    // Each round turns the first texel green, so without this the later rounds would show green
    // even if their write were lost.
    const uint16_t red = 0xF800;
    std::memcpy(rect.bits, &red, 2);
    ASSERT_EQ(tex->unlock(), D3D_OK);
  }
}

TEST_F(SdlDevice, APresentShowsTheBackBufferAndKeepsItAsTheWindowsFrame) {
  // Taken first because the serial counts on from earlier presents; the test needs the difference.
  const uint64_t before = presented_frame(window_.get()).serial;
  clear(0x203040);
  device_->set_texture(0, nullptr);
  blend(false);
  ASSERT_EQ(device_->begin_scene(), D3D_OK);
  draw(PrimitiveType::TriangleStrip, quad(9.5f, 19.5f, 4, 4, 0xFFFF8000u));
  ASSERT_EQ(device_->end_scene(), D3D_OK);
  // Read before the present and compared with the window's frame, with the last frame shown and
  // with the back buffer afterwards, so a present that changed the picture anywhere would be seen.
  const auto back = frame();
  ASSERT_EQ(device_->present(), D3D_OK);
  const PresentedFrame shown = presented_frame(window_.get());
  // One present moves the serial on by one, which lets others tell a new frame from the same one
  // seen again.
  EXPECT_EQ(shown.serial, before + 1);
  EXPECT_EQ(shown.width, kW);
  EXPECT_EQ(shown.height, kH);
  EXPECT_EQ(shown.pixels, back);
  EXPECT_EQ(shown.pixel(10, 20), 0xFF8000u);
  EXPECT_EQ(last_presented_frame().pixels, back);
  // The back buffer stays for the next frame.
  EXPECT_EQ(frame(), back);
}

TEST_F(SdlDevice, CallsAreCheckedAndCanBeFailed) {
  DeviceCaps caps;
  ASSERT_EQ(device_->get_caps(caps), D3D_OK);
  // The limit depends on SDL's renderer, so only a lower bound is asked for; the next check goes
  // one past whatever was reported.
  EXPECT_GE(caps.max_texture_width, 2048);
  std::unique_ptr<Texture3D> t;
  EXPECT_EQ(device_->create_texture(caps.max_texture_width + 1, 4, TextureFormat::A8R8G8B8, t),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->create_texture(0, 4, TextureFormat::A8R8G8B8, t), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->create_texture(4, 4, static_cast<TextureFormat>(22), t), D3DERR_INVALIDCALL);
  // After three refused creations the pointer must still be null, so a caller can test it as well
  // as the code.
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(device_->clear(kClearTarget | 2, 0, 1, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->end_scene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->draw_primitive_up(PrimitiveType::TriangleStrip, 0, quad(0, 0, 1, 1).data(),
                                       sizeof(ScreenVertex)),
            D3DERR_INVALIDCALL);
  std::unique_ptr<Device3D> other;
  PresentParameters no_window;
  // The window is left out of these parameters, and unlike the fake this device cannot do without
  // one.
  EXPECT_EQ(d3d_->create_device(no_window, other), D3DERR_INVALIDCALL);

  // A failed draw draws nothing; a failed bind keeps the old texture.
  auto red = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFFFF0000u));
  auto blue = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFF0000FFu));
  blend(false);
  device_->set_texture(0, red.get());
  Device3DFaults faults;
  // Four rules for four different calls, each good for one failure. They do not affect each other,
  // so the second call of each kind below goes through.
  faults.fail(Device3DCall::DrawPrimitive, D3DERR_DRIVERINTERNALERROR, 1);
  faults.fail(Device3DCall::SetTexture, E_FAIL, 1);
  faults.fail(Device3DCall::CreateTexture, D3DERR_OUTOFVIDEOMEMORY, 1);
  faults.fail(Device3DCall::LockTexture, E_FAIL, 1);
  set_device3d_fault_hook(&faults);
  clear(0);
  EXPECT_EQ(device_->draw_primitive_up(PrimitiveType::TriangleStrip, 2, quad(0, 0, 2, 2).data(),
                                       sizeof(ScreenVertex)),
            D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(at(frame(), 1, 1), 0u);
  EXPECT_EQ(device_->set_texture(0, blue.get()), E_FAIL);
  draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 2, 2));
  // The bind to blue failed, so the draw must still use the red texture from before the rules were
  // installed.
  EXPECT_EQ(at(frame(), 1, 1), kRed);
  EXPECT_EQ(device_->create_texture(4, 4, TextureFormat::A8R8G8B8, t), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(t, nullptr);
  LockedRect rect;
  EXPECT_EQ(red->lock(rect), E_FAIL);
  // A failed lock leaves the texture unlocked, so there is nothing to end, and the unlock is
  // refused.
  EXPECT_EQ(red->unlock(), D3DERR_INVALIDCALL);  // not locked
  set_device3d_fault_hook(nullptr);
}

// A texture keeps its texels in memory of its own, so it can be locked after its device is gone,
// and it must not reach back to the device when it is destroyed.
TEST_F(SdlDevice, TexturesMayOutliveTheirDeviceAndANewDeviceDrawsAgain) {
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
  device_.reset();
  LockedRect rect;
  EXPECT_EQ(tex->lock(rect), D3D_OK);
  EXPECT_EQ(tex->unlock(), D3D_OK);
  ASSERT_EQ(d3d_->create_device(parameters(), device_), D3D_OK);
  // Belonging is to one device and not to the kind of texture: the new device is made in the same
  // way on the same window and still refuses it.
  EXPECT_EQ(device_->set_texture(0, tex.get()), D3DERR_INVALIDCALL);  // another device's
  tex.reset();
  prepare();
  auto mine = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
  device_->set_texture(0, mine.get());
  // A texture and a draw of the new device show that nothing of the old one was left in its way.
  draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 2, 2));
  EXPECT_EQ(at(frame(), 0, 0), 0x00FF00u);
}

TEST_F(SdlDevice, AWindowGoneTakesTheDeviceWithItWithoutDanglingTextures) {
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
  device_->set_texture(0, tex.get());
  ASSERT_EQ(device_->begin_scene(), D3D_OK);
  // Ends the window before the device, the reverse of TearDown, in the middle of a scene and with
  // a texture bound. From here each call must answer without using what went with the window.
  window_.reset();  // its renderer, the target and the SDL textures go
  EXPECT_EQ(device_->test_cooperative_level(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->draw_primitive_up(PrimitiveType::TriangleStrip, 2, quad(0, 0, 2, 2).data(),
                                       sizeof(ScreenVertex)),
            D3D_OK);
  // Here the two answers differ: the question about the device's state gives DEVICENOTRESET while
  // a present gives DEVICELOST. A reset without a window then fails as not available.
  EXPECT_EQ(device_->present(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->reset(PresentParameters{}), D3DERR_NOTAVAILABLE);
  int w = -1, h = -1;
  EXPECT_TRUE(device_->read_back_buffer(w, h).empty());
  LockedRect rect;
  EXPECT_EQ(tex->lock(rect), D3D_OK);
  EXPECT_EQ(tex->unlock(), D3D_OK);
  // The texture goes after the window that held its SDL side, and before the device; neither may
  // touch the other's remains. TearDown finds both pointers empty already.
  tex.reset();
  device_.reset();
}

TEST_F(SdlDevice, ATwoDimensionalPresentInTheMiddleOfASceneLeavesTheBackBufferAlone) {
  blend(false);
  device_->set_texture(0, nullptr);
  ASSERT_EQ(device_->begin_scene(), D3D_OK);
  clear(0);
  draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, 4, 4, 0xFFFF0000u));
  // The cursor's or a dialog's 2D frame shown meanwhile.
  std::vector<uint32_t> white(static_cast<size_t>(kW * kH), 0xFFFFFFu);
  // Draws to the window from outside the device while its scene is open, through the same
  // renderer. The scene's target must be in place again for the next draw.
  window_->present_frame(white.data(), kW, kH);
  // Pixels 10 to 13 across: a draw after the interruption, so the picture proves that both the
  // earlier content and the later drawing went to the back buffer.
  draw(PrimitiveType::TriangleStrip, quad(9.5f, -0.5f, 4, 4, 0xFF0000FFu));
  ASSERT_EQ(device_->end_scene(), D3D_OK);
  const auto f = frame();
  EXPECT_EQ(mismatches(f,
                       [](int x, int y) -> uint32_t {
                         if (y >= 4) return 0;
                         if (x < 4) return kRed;
                         return x >= 10 && x < 14 ? kBlue : 0;
                       }),
            "");
  // The device's own present replaces the white frame with its back buffer, so nothing of the 2D
  // frame may remain.
  ASSERT_EQ(device_->present(), D3D_OK);
  EXPECT_EQ(presented_frame(window_.get()).pixels, f);
}

// Scenes that repeat the last one call for call: what is drawn is what
// drawing every one of them would give, though a repeat over a back buffer
// the last one left unchanged is not drawn again.
TEST_F(SdlDevice, RepeatedScenesShowWhatDrawingEachWouldShow) {
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFFFF0000u));
  device_->set_texture_stage_state(0, StageState::ColorArg1, kTextureArgTexture);
  device_->set_texture_stage_state(0, StageState::AlphaArg1, kTextureArgTexture);
  clear(0x000000);
  // White at alpha 0x40 adds a quarter of what is missing to white: over black the first frame
  // gives 0x40 in each channel.
  const auto translucent = quad(9.5f, 9.5f, 8, 8, 0x40FFFFFFu);
  const auto textured = quad(29.5f, 9.5f, 8, 8);
  // Contains no clear, so each scene is drawn over the one before. The translucent quad therefore
  // changes the picture even though the calls are the same, and skipping is right only once it no
  // longer does.
  auto scene = [&] {
    ASSERT_EQ(device_->begin_scene(), D3D_OK);
    blend(true);
    device_->set_texture(0, nullptr);
    draw(PrimitiveType::TriangleStrip, translucent);
    blend(false);
    device_->set_texture(0, tex.get());
    draw(PrimitiveType::TriangleStrip, textured);
    ASSERT_EQ(device_->end_scene(), D3D_OK);
    ASSERT_EQ(device_->present(), D3D_OK);
  };
  // A translucent quad drawn over itself brightens frame after frame until
  // rounding stops it; every present counts, skipped or not.
  const uint64_t serial = presented_frame(window_.get()).serial;
  // One sample a frame from inside the translucent quad. The second must be brighter than the
  // first, none may fall, and the last two must be equal, which shows that the brightening has
  // stopped.
  std::vector<uint32_t> shades;
  for (int i = 0; i < 40; ++i) {
    scene();
    shades.push_back(presented_frame(window_.get()).pixel(12, 12));
  }
  // All forty presents count, so code that waits for a new serial sees each frame, drawn again or
  // not.
  EXPECT_EQ(presented_frame(window_.get()).serial, serial + 40);
  EXPECT_EQ(shades[0], 0x404040u);
  EXPECT_GT(shades[1], shades[0]) << "a repeated scene over a changing back buffer was skipped";
  for (size_t i = 1; i < shades.size(); ++i) EXPECT_GE(shades[i], shades[i - 1]) << i;
  EXPECT_EQ(shades.back(), shades[shades.size() - 2]);
  EXPECT_EQ(frame()[12 * kW + 32], 0xFF0000u);

  // The same calls with the texture's texels changed show the new texels.
  LockedRect rect;
  ASSERT_EQ(tex->lock(rect), D3D_OK);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const uint32_t blue = 0xFF0000FFu;
      std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4, &blue, 4);
    }
  }
  ASSERT_EQ(tex->unlock(), D3D_OK);
  // The calls are the same as before but the texture was locked and changed in between, so
  // comparing calls is not enough to know that a scene repeats.
  scene();
  EXPECT_EQ(presented_frame(window_.get()).pixel(32, 12), 0x0000FFu);

  // A clear outside a scene between settled repeats: the next repeat draws
  // both quads again over it.
  for (int i = 0; i < 3; ++i) scene();
  // Changes the back buffer outside any scene. The next scene must notice, although its own calls
  // and textures are the same as in the scene before.
  clear(0x00FF00);
  scene();
  const PresentedFrame shown = presented_frame(window_.get());
  EXPECT_EQ(shown.pixel(2, 2), 0x00FF00u);
  EXPECT_EQ(shown.pixel(32, 12), 0x0000FFu);
  // The translucent quad must lie over the green, so its pixel cannot be the plain green of the
  // clear; if the scene were skipped it would be.
  EXPECT_NE(shown.pixel(12, 12), 0x00FF00u);
  EXPECT_EQ(shown.pixels, frame());
}

// A texture changed between two draws of one scene: the draw before the
// change shows the old texels, the one after the new.
TEST_F(SdlDevice, ATextureChangedInTheMiddleOfASceneKeepsEachDrawsTexels) {
  auto tex = texture(TextureFormat::A8R8G8B8, 2, 2, std::vector<uint32_t>(4, 0xFFFF0000u));
  device_->set_texture_stage_state(0, StageState::ColorArg1, kTextureArgTexture);
  device_->set_texture_stage_state(0, StageState::AlphaArg1, kTextureArgTexture);
  blend(false);
  clear(0x000000);
  // Two rounds with the same calls and exchanged colours: the first goes from red to green, the
  // second from green to red. The second also begins with the texture as the first round's last
  // draw saw it.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(device_->begin_scene(), D3D_OK);
    device_->set_texture(0, tex.get());
    draw(PrimitiveType::TriangleStrip, quad(9.5f, 9.5f, 8, 8));
    LockedRect rect;
    ASSERT_EQ(tex->lock(rect), D3D_OK);
    // Written while a draw with the old texels is already part of the open scene. That draw must
    // keep them, whether the device draws at once or puts draws off until the scene ends.
    const uint32_t colour = round == 0 ? 0xFF00FF00u : 0xFFFF0000u;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4, &colour, 4);
    }
    ASSERT_EQ(tex->unlock(), D3D_OK);
    draw(PrimitiveType::TriangleStrip, quad(29.5f, 9.5f, 8, 8));
    ASSERT_EQ(device_->end_scene(), D3D_OK);
    ASSERT_EQ(device_->present(), D3D_OK);
    const PresentedFrame shown = presented_frame(window_.get());
    EXPECT_EQ(shown.pixel(12, 12), round == 0 ? 0xFF0000u : 0x00FF00u) << round;
    EXPECT_EQ(shown.pixel(32, 12), round == 0 ? 0x00FF00u : 0xFF0000u) << round;
  }
  // A scene that destroys a texture it drew still shows that draw.
  ASSERT_EQ(device_->begin_scene(), D3D_OK);
  clear(0x000000);
  // The loop left the texture red and bound. It is destroyed before the scene ends, so the draw
  // must have what it needs by then.
  draw(PrimitiveType::TriangleStrip, quad(9.5f, 9.5f, 8, 8));
  tex.reset();
  ASSERT_EQ(device_->end_scene(), D3D_OK);
  ASSERT_EQ(device_->present(), D3D_OK);
  EXPECT_EQ(presented_frame(window_.get()).pixel(12, 12), 0xFF0000u);
}

// Scenes in which a few things move over still ones, drawn by the device as
// it does (only where a scene can differ from the last) and by a second
// device made to draw every scene whole (a read-back in the middle of each
// scene): every presented frame is the same. Covered: a stretched, filtered
// background, a rotated translucent quad, a stretched copy at fractional
// places, lines, a still translucent quad the others cross, and scenes
// without a background, whose translucent quads pile up frame after frame.
TEST_F(SdlDevice, ScenesDrawnInTheirChangedAreasShowWhatDrawingThemWholeWouldShow) {
  // The second device gets a window of its own, of the same size, so each has its own back buffer
  // and presented frames to compare.
  WindowConfig config;
  config.width = kW;
  config.height = kH;
  std::unique_ptr<Window> other_window = create_window(config);
  ASSERT_NE(other_window, nullptr) << last_error_text();
  std::unique_ptr<Device3D> other;
  PresentParameters p = parameters();
  p.window = other_window.get();
  ASSERT_EQ(d3d_->create_device(p, other), D3D_OK);

  struct Textures {
    std::unique_ptr<Texture3D> background, sprite;
  };
  // The helper texture() makes textures on device_, so this is run once for each device with the
  // two exchanged in between. A texture works only with the device that made it.
  auto make_textures = [&] {
    Textures t;
    std::vector<uint32_t> checks(16);
    for (size_t i = 0; i < checks.size(); ++i)
      checks[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0B07u);
    t.background = texture(TextureFormat::A8R8G8B8, 4, 4, checks);
    t.sprite = texture(TextureFormat::A8R8G8B8, 2, 2,
                       {0xFFFF0000u, 0x8000FF00u, 0xC00000FFu, 0xFFFFFF00u});
    return t;
  };
  prepare();
  Textures mine = make_textures();
  // The fixture's helpers all act on device_. Exchanging the pointers directs them to the other
  // device, and each exchange is undone at once so that device_ is the fixture's own again.
  std::swap(device_, other);
  prepare();
  Textures theirs = make_textures();
  std::swap(device_, other);

  // Draws scene number `n`; the positions depend on nothing else, so both devices get the same
  // calls. `whole` adds read-backs between the draws, whose results are thrown away: they force
  // what has been asked for so far to be drawn.
  auto scene = [&](const Textures& t, int n, bool with_background, bool whole) {
    ASSERT_EQ(device_->begin_scene(), D3D_OK);
    device_->set_texture_stage_state(0, StageState::ColorArg1, kTextureArgTexture);
    device_->set_texture_stage_state(0, StageState::AlphaArg1, kTextureArgTexture);
    if (with_background) {
      blend(false);
      filter(TextureFilter::Linear);
      device_->set_texture(0, t.background.get());
      draw(PrimitiveType::TriangleStrip, quad(-0.5f, -0.5f, kW, kH));
      if (whole) {
        int w = 0, h = 0;
        device_->read_back_buffer(w, h);
      }
    }
    blend(true);
    filter(TextureFilter::Point);
    device_->set_texture(0, nullptr);
    draw(PrimitiveType::TriangleStrip, quad(19.5f, 9.5f, 20, 20, 0x60FFFFFFu));
    if (whole) {
      int w = 0, h = 0;
      device_->read_back_buffer(w, h);
    }
    // A quad turning about a moving centre.
    const float a = 0.3f * static_cast<float>(n);
    const float cx = 12.0f + static_cast<float>(n % 7) * 1.5f, cy = 30.0f;
    const float c = std::cos(a) * 7, s = std::sin(a) * 7;
    device_->set_texture(0, t.sprite.get());
    draw(PrimitiveType::TriangleStrip, {vertex(cx - c + s, cy - s - c, 0xC0FFFFFFu, 0, 0),
                                        vertex(cx + c + s, cy + s - c, 0xC0FFFFFFu, 1, 0),
                                        vertex(cx - c - s, cy - s + c, 0xC0FFFFFFu, 0, 1),
                                        vertex(cx + c - s, cy + s + c, 0xC0FFFFFFu, 1, 1)});
    // A stretched copy sliding right at fractional places.
    filter(n % 2 ? TextureFilter::Linear : TextureFilter::Point);
    // Moves by three quarters of a pixel per scene number, so its edges and samples fall at
    // different fractions of a pixel while the filter changes with odd and even numbers.
    draw(PrimitiveType::TriangleStrip,
         quad(30.5f + static_cast<float>(n) * 0.75f, 20.25f, 10, 7, 0xFFFFFFFFu));
    // Lines moving down.
    device_->set_texture(0, nullptr);
    const float ly = 2.5f + static_cast<float>(n % 9);
    draw(PrimitiveType::LineStrip,
         {vertex(40.5f, ly, 0xFF00FFFFu), vertex(60.5f, ly + 5, 0xFF00FFFFu),
          vertex(50.5f, ly + 12, 0x80FF00FFu)});
    ASSERT_EQ(device_->end_scene(), D3D_OK);
    ASSERT_EQ(device_->present(), D3D_OK);
  };

  for (bool with_background : {true, false}) {
    clear(0x102030);
    // Both back buffers are cleared to the same colour before each run, since the scenes without a
    // background build on what is already there.
    std::swap(device_, other);
    clear(0x102030);
    std::swap(device_, other);
    for (int n = 0; n < 24; ++n) {
      // Some scenes repeat the one before.
      const int step = (n / 3) * 2 + (n % 3 == 2 ? 1 : 0);
      // The step goes 0, 0, 1, 2, 2, 3 and so on, so in each group of three the second scene
      // repeats the first call for call and the third moves on. Both skipped and changed scenes
      // are covered.
      scene(mine, step, with_background, false);
      std::swap(device_, other);
      scene(theirs, step, with_background, true);
      std::swap(device_, other);
      const PresentedFrame drawn = presented_frame(window_.get());
      const PresentedFrame whole = presented_frame(other_window.get());
      // The sizes are checked before the pixels, because whole.pixel is asked for every place of
      // the frame.
      ASSERT_EQ(drawn.pixels.size(), whole.pixels.size());
      ASSERT_EQ(drawn.pixels.size(), static_cast<size_t>(kW * kH)) << "no frame presented";
      EXPECT_EQ(mismatches(drawn.pixels, [&](int x, int y) { return whole.pixel(x, y); }), "")
          << (with_background ? "over the background" : "without background") << ", scene " << n;
      // The frame kept for the window must also equal the device's own back buffer, so an area
      // copied too small is found even where the two devices agree.
      EXPECT_EQ(drawn.pixels, frame()) << n;
      // The window's surface, of which only the changed part was copied,
      // shows the same (an OpenGL renderer shows the whole back buffer
      // through GL at every present, and has no surface of the window).
      if (shown_through_surface()) {
        // Compares the window itself with the frame drawn whole. A changed area that was drawn but
        // not copied to the window would leave an old picture there, which the presented frame
        // alone would not show.
        const auto shown = [&](int x, int y) { return whole.pixel(x, y); };
        EXPECT_EQ(mismatches(window_surface(), shown), "")
            << "the window, " << (with_background ? "over the background" : "without background")
            << ", scene " << n;
      }
    }
  }
}

}  // namespace
