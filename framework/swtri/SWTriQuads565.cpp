// The quad walker instantiated for the Ops of the variant table's 0x565 group.
#include "framework/swtri/SWTriInstances.h"

namespace Kovra::swtri {

KOVRA_SWTRI_OPS_565(KOVRA_SWTRI_DEFINE_QUAD)

}  // namespace Kovra::swtri
