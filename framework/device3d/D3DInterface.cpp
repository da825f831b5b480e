// The Direct3D back-end as far as this build has one: no device can be made,
// so Init reports 3D unavailable and every drawing entry point draws
// nothing, exactly as each does without a device.
#include "framework/device3d/D3DInterface.h"

namespace Kovra {

bool D3DInterface::Init(DDInterface* /*display*/, bool /*isWindowed*/) {
  hasDevice = false;
  errorText = "Direct3D is not available";
  return false;
}

void D3DInterface::Cleanup() {
  hasDevice = false;
  transformStack.clear();
}

bool D3DInterface::Present() { return false; }

void D3DInterface::RemoveMemoryImage(MemoryImage* /*image*/) {}

bool D3DInterface::ReadTextureBits(MemoryImage* /*image*/) { return false; }

void D3DInterface::Blit(Image*, float, float, const Rect&, const Color&, int, bool) {}

void D3DInterface::BlitClipped(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}

void D3DInterface::BlitMirrored(Image*, float, float, const Rect&, const Color&, int, bool) {}

void D3DInterface::BlitRotated(Image*, float, float, const Rect&, const Color&, int, double, float,
                               float, const Rect&) {}

void D3DInterface::BlitStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int,
                                 bool, bool) {}

int D3DInterface::BlitTransformed(Image*, const Rect&, const Color&, int, const Rect&,
                                  const Matrix3x3&, bool, float, float, bool) {
  return 0;
}

int D3DInterface::DrawTexturedTriangles(const TexturedVertex*, int, uint32_t, int, Image*, float,
                                        float, bool, float, float, float, float) {
  return 0;
}

void D3DInterface::FillRect(const Rect&, const Color&, int) {}

void D3DInterface::DrawLine(double, double, double, double, const Color&, int) {}

void D3DInterface::FillPolygon(const int*, int, const Rect*, const Color&, int, int, int) {}

}  // namespace Kovra
