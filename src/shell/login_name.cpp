#include "shell/login_name.h"

#include <QtGlobal>

#include "platform/environment.h"

namespace mlv::shell {

QString running_login_name() {
    for (const char* variable : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) return value;
    }
    return {};
}

QString running_as_name() {
    if (qEnvironmentVariableIsSet("USERNAME")) return qEnvironmentVariable("USERNAME");
    // Windows sets USERNAME at logon; POSIX systems do not, but know the account.
    const QString account = QString::fromStdString(platform::account_name());
    return account.isEmpty() ? QStringLiteral("Unknown") : account;
}

}  // namespace mlv::shell
