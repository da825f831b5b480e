// The renderer an SDL window draws with: OpenGL drivers that rasterise on the
// CPU are told from GPUs by the name they report.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_renderer.h"

namespace {

TEST(SdlRenderer, SoftwareRasterisersAreToldByTheirOpenGlRendererName) {
  struct Case {
    const char* name;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
      {"Apple Software Renderer", true},
      {"GDI Generic", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 620)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::sdl::names_software_rasteriser(c.name), c.software) << c.name;
  }
}

}  // namespace
