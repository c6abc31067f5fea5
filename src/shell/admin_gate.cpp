/*
 * Asks the supplied checks rather than the system itself. A refusal is shown in a dialog without a
 * parent and returned as false, which leaves ending the start to the caller.
 */
#include "shell/admin_gate.h"

#include "editors/dialogs.h"

namespace mlv::shell {

bool pass_admin_gate(const PlatformChecks& checks, editors::Dialogs& dialogs) {
    if (checks.is_admin()) return true;
    dialogs.error(nullptr, QStringLiteral("Access Denied"),
                  QStringLiteral("Only Admin users can access this application."));
    return false;
}

}  // namespace mlv::shell
