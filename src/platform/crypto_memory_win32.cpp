#include "platform/crypto_memory.h"

namespace mlv::platform {

// Large pages need a privilege that a program started at logon does not hold.
bool use_large_pages_for_crypto() { return false; }

}  // namespace mlv::platform
