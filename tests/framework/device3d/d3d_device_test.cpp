// The 3D device through the back-end, against the recording fake: creation
// and its failures, the texture limits taken from the caps, the states every
// frame starts with, the frame while minimised, presents with a lost device,
// and the record a failed call leaves.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "d3d_test_support.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/device3d/TextureGrid.h"
#include "platform/fake_device3d.h"

namespace {

using Kovra::MemoryImage;
using platform::Device3DCall;
using platform::RenderState;
using platform::StageState;
namespace d3d = platform::d3d;

// The back-end before its device is made.
class DeviceCreation : public ::testing::Test {
 protected:
  // The hook is a raw pointer to this fixture's own member, which is why TearDown has to take it
  // out again. While it is set, a test makes a device call fail just by adding to `faults`.
  void SetUp() override { platform::set_device3d_fault_hook(&faults); }
  void TearDown() override {
    platform::set_device3d_fault_hook(nullptr);
    // The error text is a global that outlives each test. Tests here compare it whole or expect it
    // empty, so a leftover would reach the next one.
    Kovra::gD3DErrorText.clear();
  }

  platform::Device3DFaults faults;
  d3d_test::TestDisplay display;
  d3d_test::TestHost host;
};

// Each row pairs the caps the fake reports with the limits expected after initialisation. In the
// last row, caps of 1024 by 512 with aspect 0 must give minimum sides of 2, those same maximums
// and an aspect of 65536.
TEST_F(DeviceCreation, CapsBecomeTheTextureLimits) {
  const struct {
    const char* name;
    platform::DeviceCaps caps;
    Kovra::TextureLimits limits;
  } cases[] = {
      {"no limit reported: 64 everywhere, aspect 1", {0, 0, 0}, {64, 64, 64, 64, 1}},
      {"4096 is cut to 2048", {4096, 4096, 8}, {2, 2, 2048, 2048, 8}},
      {"aspect 0: any aspect", {1024, 512, 0}, {2, 2, 1024, 512, 65536}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row gets a fake of its own. It is declared before the interface, so it is destroyed
    // after it, and its caps are set before InitFromDisplay turns them into limits.
    platform::ScopedFakeDirect3D fake;
    fake->caps = c.caps;
    Kovra::D3DInterface d3d;
    // The limits are global. In the third row the row before had reached 2048, so reading 64 here
    // shows that a new interface does not start with an earlier device's limits.
    EXPECT_EQ(Kovra::gTextureLimits.maxWidth, 64) << "the constructor's limits";
    ASSERT_TRUE(d3d.InitFromDisplay(&display));
    const Kovra::TextureLimits& got = Kovra::gTextureLimits;
    EXPECT_EQ(got.minWidth, c.limits.minWidth);
    EXPECT_EQ(got.minHeight, c.limits.minHeight);
    EXPECT_EQ(got.maxWidth, c.limits.maxWidth);
    EXPECT_EQ(got.maxHeight, c.limits.maxHeight);
    EXPECT_EQ(got.maxAspect, c.limits.maxAspect);
    // The allowed formats come out the same in all three rows: they do not follow the caps varied
    // here.
    EXPECT_EQ(Kovra::gAllowedTextureFormats, 7);
  }
}

TEST_F(DeviceCreation, WithoutLimitsEveryTileIs64Square) {
  platform::ScopedFakeDirect3D fake;
  fake->caps = platform::DeviceCaps{0, 0, 0};
  // Held by pointer so that the test can choose the moment of destruction: after the image, but
  // before the fake and while the host still exists.
  auto d3d = std::make_unique<Kovra::D3DInterface>();
  host.d3d = d3d.get();
  ASSERT_TRUE(d3d->InitFromDisplay(&display));
  {
    // The inner block ends the image's life while the interface it was prepared with is still
    // there.
    Kovra::MemoryImage image(&host);
    // With 64 as the only side allowed, the width of 100 takes two tiles (64 + 36) and the height
    // of 50 fits in one, which makes the two textures counted below. The partly filled tiles are
    // full size too.
    image.Create(100, 50);
    image.ClearPixels();
    ASSERT_TRUE(d3d->PrepareImage(&image));
    for (const auto& made : fake->calls_of(Device3DCall::CreateTexture)) {
      EXPECT_EQ(made.width, 64);
      EXPECT_EQ(made.height, 64);
    }
    // Without this count the loop above would also pass if no texture had been made at all.
    EXPECT_EQ(fake->calls_of(Device3DCall::CreateTexture).size(), 2u);
  }
  d3d.reset();
  // The host is a fixture member and outlives the interface, so its plain pointer must not be left
  // pointing at the destroyed object.
  host.d3d = nullptr;
}

TEST_F(DeviceCreation, TheDeviceIsMadeForTheDisplayAndClearedToBlack) {
  platform::ScopedFakeDirect3D fake;
  display.width = 800;
  display.height = 600;
  display.windowed = false;
  display.refreshRate = 75;
  Kovra::D3DInterface d3d;
  ASSERT_TRUE(d3d.InitFromDisplay(&display));
  const auto created = fake->calls_of(Device3DCall::CreateDevice);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].parameters.back_buffer_width, 800);
  EXPECT_EQ(created[0].parameters.back_buffer_height, 600);
  EXPECT_FALSE(created[0].parameters.windowed);
  EXPECT_EQ(created[0].parameters.refresh_rate, 75) << "full screen keeps the rate";
  const auto viewports = fake->calls_of(Device3DCall::SetViewport);
  // Exactly one viewport is expected; the ASSERT also stops the test before the indexing below
  // could run past an empty list.
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0].viewport.width, 800);
  EXPECT_EQ(viewports[0].viewport.height, 600);
  EXPECT_EQ(viewports[0].viewport.max_z, 1.0f);
  const auto clears = fake->calls_of(Device3DCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  // Opaque black: the top byte is alpha, FF, and the three colour bytes are zero.
  EXPECT_EQ(clears[0].color, 0xFF000000u);
  EXPECT_EQ(clears[0].flags, d3d::kClearTarget);
  EXPECT_TRUE(d3d.HasDevice());

  // Windowed, the rate is left to the system.
  display.windowed = true;
  Kovra::D3DInterface windowed;
  ASSERT_TRUE(windowed.InitFromDisplay(&display));
  // Both interfaces used the same fake, so the newest creation is the last in the list. The
  // display still asks for 75; the 0 comes from the windowed mode alone.
  EXPECT_EQ(fake->calls_of(Device3DCall::CreateDevice).back().parameters.refresh_rate, 0);
}

TEST_F(DeviceCreation, FailuresMakeInitialisationFalseWithTheirText) {
  const struct {
    const char* name;
    Device3DCall call;  // failed with D3DERR_NOTAVAILABLE
    bool noDirect3D;
    std::string text;
  } cases[] = {
      {"no Direct3D object at all", Device3DCall::CreateDevice, true,
       "Direct3DCreate8: D3DERR_NOTAVAILABLE"},
      {"the device refused", Device3DCall::CreateDevice, false,
       "CreateDevice: D3DERR_NOTAVAILABLE"},
      {"the caps unread: an empty call name", Device3DCall::GetCaps, false,
       ": D3DERR_NOTAVAILABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The host serves all the rows. If `erased` were kept, the second row would find "Is3D" twice
    // and the comparison with a single entry would fail.
    host.registry.clear();
    host.erased.clear();
    platform::ScopedFakeDirect3D fake;
    // In this row the maker returns an empty pointer, so there is no object to ask for a device.
    // The expected text therefore names Direct3DCreate8 and not CreateDevice, although a
    // CreateDevice fault is set as well.
    if (c.noDirect3D)
      platform::set_direct3d_maker([] { return std::unique_ptr<platform::Direct3D>(); });
    // Faults stay from one row to the next unless cleared; each row is to meet only the one it
    // names.
    faults.clear();
    faults.fail(c.call, d3d::D3DERR_NOTAVAILABLE);
    Kovra::D3DInterface d3d;
    EXPECT_FALSE(d3d.InitFromDisplay(&display));
    EXPECT_EQ(Kovra::gD3DErrorText, c.text);
    EXPECT_EQ(host.registry["Test3D\\RuntimeError"], c.text);
    // Comparing the whole list checks that one failure erases this one setting, once, and nothing
    // else.
    EXPECT_EQ(host.erased, std::vector<std::string>{"Is3D"});
    // The maker is not tied to the row's scope. Left in place, it would deny the following rows
    // their Direct3D object too.
    if (c.noDirect3D) platform::set_direct3d_maker(nullptr);
  }
  // The next initialisation starts without the old text.
  faults.clear();
  platform::ScopedFakeDirect3D fake;
  Kovra::D3DInterface d3d;
  EXPECT_TRUE(d3d.InitFromDisplay(&display));
  // The last row left its text in the global, so an empty string here means that it was cleared on
  // the way to a successful initialisation.
  EXPECT_TRUE(Kovra::gD3DErrorText.empty());
}

TEST(RecordD3DFailure, OnlyFailuresAreRecorded) {
  // Nothing hands this host to RecordD3DFailure. That it exists is enough for the record to arrive
  // in its registry.
  d3d_test::TestHost host;
  EXPECT_FALSE(Kovra::RecordD3DFailure(d3d::D3D_OK, "Present"));
  // A result code is a failure only when its top bit is set, so 1 counts as success although it is
  // not D3D_OK.
  EXPECT_FALSE(Kovra::RecordD3DFailure(0x00000001u, "Present")) << "a success code";
  EXPECT_TRUE(Kovra::gD3DErrorText.empty());
  EXPECT_TRUE(host.registry.empty());
  // The result tells the caller whether the code was a failure. The record joins the call's name
  // and the code's name with a colon and a space.
  EXPECT_TRUE(Kovra::RecordD3DFailure(d3d::D3DERR_DEVICELOST, "Lock Texture"));
  EXPECT_EQ(Kovra::gD3DErrorText, "Lock Texture: D3DERR_DEVICELOST");
  EXPECT_EQ(host.registry["Test3D\\RuntimeError"], "Lock Texture: D3DERR_DEVICELOST");
  // Success never clears the record.
  EXPECT_FALSE(Kovra::RecordD3DFailure(d3d::D3D_OK, "Texture Unlock"));
  EXPECT_EQ(Kovra::gD3DErrorText, "Lock Texture: D3DERR_DEVICELOST");
  // This test has no fixture to tidy up after it, so it empties the global itself.
  Kovra::gD3DErrorText.clear();
}

// ---- Frames -----------------------------------------------------------------------

using Frames = d3d_test::D3DWorld;

TEST_F(Frames, TheFirstDrawOpensTheSceneWithTheFixedStatesInOrder) {
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  EXPECT_EQ(fake->calls_of(Device3DCall::BeginScene).size(), 1u) << "one scene a frame";

  using RS = std::pair<RenderState, uint32_t>;
  const auto blend = [](platform::Blend b) { return static_cast<uint32_t>(b); };
  const std::vector<RS> opening = {
      {RenderState::AlphaBlendEnable, 1},
      {RenderState::SrcBlend, blend(platform::Blend::SrcAlpha)},
      {RenderState::DestBlend, blend(platform::Blend::InvSrcAlpha)},
      {RenderState::Lighting, 0},
      {RenderState::DitherEnable, 1},
      {RenderState::SpecularEnable, 0},
      {RenderState::ZWriteEnable, 0},
      {RenderState::ZEnable, platform::kZBufferFalse},
      {RenderState::CullMode, platform::kCullNone},
  };
  // Only the start of the list is compared, as the draws may add states of their own. The size
  // check keeps the end iterator below within the list.
  const auto states = fake->render_states();
  ASSERT_GE(states.size(), opening.size());
  EXPECT_EQ(std::vector<RS>(states.begin(), states.begin() + opening.size()), opening);

  using SS = std::pair<StageState, uint32_t>;
  const uint32_t point = static_cast<uint32_t>(platform::TextureFilter::Point);
  const uint32_t wrap = static_cast<uint32_t>(platform::TextureAddress::Wrap);
  const uint32_t clamp = static_cast<uint32_t>(platform::TextureAddress::Clamp);
  const std::vector<SS> stage = {
      {StageState::MinFilter, point},
      {StageState::MagFilter, point},
      {StageState::MipFilter, point},
      {StageState::ColorArg2, platform::kTextureArgDiffuse},
      {StageState::AlphaArg2, platform::kTextureArgDiffuse},
      {StageState::ColorArg1, platform::kTextureArgTexture},
      {StageState::AlphaArg1, platform::kTextureArgTexture},
      {StageState::ColorOp, platform::kTextureOpModulate},
      {StageState::AlphaOp, platform::kTextureOpModulate},
      {StageState::AddressU, wrap},
      {StageState::AddressV, wrap},
      {StageState::AddressU, clamp},
      {StageState::AddressV, clamp},
  };
  // Here the whole list must match, so the two plain fills add no stage states of their own. Both
  // address modes are set twice, wrap and then clamp, and clamp is what stays in force.
  EXPECT_EQ(fake->stage_states(0), stage);

  // The scene's calls come in order: begin, the render states up to the
  // stage states, the stage states, the rest.
  const auto& calls = fake->calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].kind, Device3DCall::BeginScene);
}

TEST_F(Frames, MinimisedNothingIsOpenedOrDrawn) {
  host.minimized = true;
  MemoryImage* image = Filled(8, 8, 0xFFFFFFFFu);
  d3d->DrawImage(image, 0, 0, Kovra::Rect(0, 0, 8, 8), Kovra::Color::White, 0, false);
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  d3d->DrawLineSegment(0, 0, 5, 5, Kovra::Color(1, 2, 3), 0);
  EXPECT_FALSE(d3d->DrawTexturedTriangles(nullptr, 0, 0, 0, image, 0, 0, false, 0, 0, 1, 1));
  // No call of any kind, so the image was not turned into a texture either.
  EXPECT_TRUE(fake->calls.empty());
  host.minimized = false;
  // The same interface opens a frame as soon as the flag is off: being minimised is looked up anew
  // and leaves nothing to undo.
  EXPECT_TRUE(d3d->BeginFrame());
}

TEST_F(Frames, PresentClosesTheSceneAndShowsIt) {
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  // Written by hand in place of a real failure, so that the clearing below has something to clear.
  Kovra::gD3DErrorText = "Lock Texture: D3DERR_INVALIDCALL";  // recorded while the cursor drew
  EXPECT_TRUE(d3d->PresentScene());
  EXPECT_TRUE(Kovra::gD3DErrorText.empty()) << "closing the scene clears the record";
  EXPECT_EQ(fake->calls_of(Device3DCall::EndScene).size(), 1u);
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 1u);
  // A frame without drawing presents without a scene.
  EXPECT_TRUE(d3d->PresentScene());
  EXPECT_EQ(fake->calls_of(Device3DCall::EndScene).size(), 1u);
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 2u);
}

TEST_F(Frames, ALostDeviceIsResetAndKeepsItsTextures) {
  MemoryImage* image = Filled(64, 64, 0xFF112233u);
  d3d->DrawImage(image, 0, 0, Kovra::Rect(0, 0, 64, 64), Kovra::Color::White, 0, false);
  ASSERT_EQ(TexturesMade().size(), 1u);
  ASSERT_TRUE(d3d->PresentScene());

  fake->lose_device();
  d3d->DrawImage(image, 0, 0, Kovra::Rect(0, 0, 64, 64), Kovra::Color::White, 0, false);
  EXPECT_TRUE(d3d->PresentScene()) << "reset at once";
  EXPECT_EQ(fake->calls_of(Device3DCall::Reset).size(), 1u);
  // The one present counted is that of the frame before the loss. PresentScene returns true for
  // the reset, even though this frame never reaches the screen.
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 1u) << "nothing shown this time";
  EXPECT_EQ(fake->calls_of(Device3DCall::Reset)[0].parameters.back_buffer_width, 1024);

  // The next frame draws with the same texture, made once.
  fake->clear_calls();
  d3d->DrawImage(image, 0, 0, Kovra::Rect(0, 0, 64, 64), Kovra::Color::White, 0, false);
  EXPECT_TRUE(TexturesMade().empty());
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_NE(Draws()[0].texture, 0);
  EXPECT_TRUE(d3d->PresentScene());
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 1u);

  // A reset that fails, and a device not yet ready to be reset, present
  // nothing and say so.
  fake->lose_device();
  // The last argument limits the fault to a single Reset call.
  faults.fail(Device3DCall::Reset, d3d::D3DERR_DEVICELOST, 1);
  EXPECT_FALSE(d3d->PresentScene());
  fake->cooperative_level = d3d::D3DERR_DEVICENOTRESET;
  EXPECT_FALSE(d3d->PresentScene());
  // The calls were cleared after the first reset, so this one is the good frame just above;
  // neither of the two refusals added another.
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 1u);
}

TEST_F(Frames, ReleaseClosesTheSceneAndLeavesNoDevice) {
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  d3d->ReleaseDevice();
  EXPECT_EQ(fake->calls_of(Device3DCall::EndScene).size(), 1u);
  EXPECT_FALSE(d3d->HasDevice());
  EXPECT_EQ(fake->device(), nullptr);
  // Without a device nothing draws and a present has nothing to show.
  fake->clear_calls();
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  // Having no device counts as success, unlike a lost device that cannot be reset, for which
  // PresentScene returns false.
  EXPECT_TRUE(d3d->PresentScene());
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(Frames, AFailedDrawIsRecordedAndDrawingGoesOn) {
  // Only the first draw fails. The line after it succeeds, and the text must still name the
  // rectangle because a success does not clear the record.
  faults.fail(Device3DCall::DrawPrimitive, d3d::D3DERR_INVALIDCALL, 1);
  // Set beforehand so that its absence below proves an erasure.
  host.registry["Is3D"] = "1";
  d3d->FillRectangle(Kovra::Rect(0, 0, 4, 4), Kovra::Color(1, 2, 3), 0);
  d3d->DrawLineSegment(0, 0, 4, 4, Kovra::Color(1, 2, 3), 0);
  EXPECT_EQ(Kovra::gD3DErrorText, "DrawPrimitive (Rect): D3DERR_INVALIDCALL");
  EXPECT_EQ(host.registry["Test3D\\RuntimeError"], "DrawPrimitive (Rect): D3DERR_INVALIDCALL");
  EXPECT_EQ(host.registry.count("Is3D"), 0u) << "the 3D setting is erased";
  // The fake lists the failed draw as well, hence two.
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(Frames, FiltersAreSetOnlyWhenTheyChange) {
  MemoryImage* image = Filled(8, 8, 0xFFFFFFFFu);
  const Kovra::Rect all(0, 0, 8, 8);
  d3d->DrawImage(image, 0, 0, all, Kovra::Color::White, 0, false);  // point, as opened
  // Counted after the first draw, so the opening states are included and whatever follows this
  // index comes from the later draws.
  const size_t opened = fake->stage_states(0).size();
  d3d->DrawImage(image, 0, 0, all, Kovra::Color::White, 0, true);
  d3d->DrawImage(image, 0, 0, all, Kovra::Color::White, 0, true);
  auto states = fake->stage_states(0);
  // Two smooth draws would give six states if each set its filters again; three means that the
  // second found them already set.
  ASSERT_EQ(states.size(), opened + 3) << "three filters once";
  const uint32_t linear = static_cast<uint32_t>(platform::TextureFilter::Linear);
  EXPECT_EQ(states[opened], std::make_pair(StageState::MinFilter, linear));
  EXPECT_EQ(states[opened + 1], std::make_pair(StageState::MagFilter, linear));
  EXPECT_EQ(states[opened + 2], std::make_pair(StageState::MipFilter, linear));

  // A failed filter state is recorded by its name.
  faults.fail(Device3DCall::SetTextureStageState, d3d::D3DERR_INVALIDCALL, 1);
  d3d->DrawImage(image, 0, 0, all, Kovra::Color::White, 0, false);
  EXPECT_EQ(Kovra::gD3DErrorText, "SetTextureStageState Point: D3DERR_INVALIDCALL");

  // A new frame starts with point filtering again.
  d3d->PresentScene();
  fake->clear_calls();
  d3d->DrawImage(image, 0, 0, all, Kovra::Color::White, 0, true);
  // This reads the filter in force at the draw itself. The reopened scene sets point first, so
  // linear has to be set after that and before the draw.
  EXPECT_EQ(Draws()[0].draw.min_filter, linear);
}

}  // namespace
