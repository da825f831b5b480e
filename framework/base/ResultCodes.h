#pragma once
// Result codes of the display and sound layers, with the numbers the
// system's COM, DirectDraw and Direct3D interfaces gave them. Several
// DirectDraw names share the number of a general COM code.
#include <cstdint>

namespace Kovra {

constexpr uint32_t S_OK = 0x00000000u;
constexpr uint32_t DD_OK = S_OK;
constexpr uint32_t D3D_OK = S_OK;

constexpr uint32_t E_NOTIMPL = 0x80004001u;
constexpr uint32_t E_NOINTERFACE = 0x80004002u;
constexpr uint32_t E_POINTER = 0x80004003u;
constexpr uint32_t E_FAIL = 0x80004005u;
constexpr uint32_t E_OUTOFMEMORY = 0x8007000Eu;
constexpr uint32_t E_INVALIDARG = 0x80070057u;

// DirectDraw: facility 0x876 with the DirectDraw code in the low word.
constexpr uint32_t DDERR_GENERIC = E_FAIL;
constexpr uint32_t DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr uint32_t DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr uint32_t DDERR_INVALIDMODE = 0x88760078u;              // 120
constexpr uint32_t DDERR_NOTFOUND = 0x887600FFu;                 // 255
constexpr uint32_t DDERR_OUTOFVIDEOMEMORY = 0x8876017Cu;         // 380
constexpr uint32_t DDERR_SURFACEBUSY = 0x887601AEu;              // 430
constexpr uint32_t DDERR_SURFACELOST = 0x887601C2u;              // 450
constexpr uint32_t DDERR_WASSTILLDRAWING = 0x8876021Cu;          // 540
constexpr uint32_t DDERR_EXCLUSIVEMODEALREADYSET = 0x88760245u;  // 581

// Direct3D 8: the same facility.
constexpr uint32_t D3DERR_OUTOFVIDEOMEMORY = DDERR_OUTOFVIDEOMEMORY;
constexpr uint32_t D3DERR_DRIVERINTERNALERROR = 0x88760827u;  // 2087
constexpr uint32_t D3DERR_DEVICELOST = 0x88760868u;           // 2152
constexpr uint32_t D3DERR_DEVICENOTRESET = 0x88760869u;       // 2153
constexpr uint32_t D3DERR_NOTAVAILABLE = 0x8876086Au;         // 2154
constexpr uint32_t D3DERR_INVALIDCALL = 0x8876086Cu;          // 2156

constexpr bool Succeeded(uint32_t result) { return (result & 0x80000000u) == 0; }
constexpr bool Failed(uint32_t result) { return (result & 0x80000000u) != 0; }

}  // namespace Kovra
