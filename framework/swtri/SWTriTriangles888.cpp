// The triangle walker instantiated for the Ops of the variant table's 0x888 group.
#include "framework/swtri/SWTriInstances.h"

namespace Kovra::swtri {

KOVRA_SWTRI_OPS_888(KOVRA_SWTRI_DEFINE_TRIANGLE)

}  // namespace Kovra::swtri
