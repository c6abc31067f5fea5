/*
 * Does nothing, because standard output needs no attaching here.
 */
#include "platform/console.h"

namespace mlv::platform {

void attach_parent_console() {}

}  // namespace mlv::platform
