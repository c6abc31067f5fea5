#pragma once
// Who runs the program, as the window shows it.

#include <QString>

namespace mlv::shell {

// The first non-empty of LOGNAME, USER, LNAME and USERNAME; empty when none is set.
QString running_login_name();

// USERNAME, or else the account the process runs as, or "Unknown" when neither is
// known, for "Running as: {user}".
QString running_as_name();

}  // namespace mlv::shell
