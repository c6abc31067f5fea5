#pragma once
// The first step of the interactive start: only an administrator gets the window.

#include "shell/platform_checks.h"

namespace mlv::editors {
class Dialogs;
}

namespace mlv::shell {

// True for an administrator; otherwise shows "Access Denied" and gives false.
bool pass_admin_gate(const PlatformChecks& checks, editors::Dialogs& dialogs);

}  // namespace mlv::shell
