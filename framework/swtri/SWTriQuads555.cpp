// The quad walker instantiated for the Ops of the variant table's 0x555 group.
#include "framework/swtri/SWTriInstances.h"

namespace Kovra::swtri {

KOVRA_SWTRI_OPS_555(KOVRA_SWTRI_DEFINE_QUAD)

}  // namespace Kovra::swtri
