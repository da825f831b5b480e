#include "halvo/orlen_vale/dialogs/OVDialogControl.h"

namespace halvo::orlen_vale {

OVDialogControl::~OVDialogControl() = default;

}  // namespace halvo::orlen_vale
