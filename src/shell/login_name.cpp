#include "shell/login_name.h"

#include <QtGlobal>

namespace mlv::shell {

QString running_login_name() {
    for (const char* variable : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) return value;
    }
    return {};
}

QString running_as_name() {
    return qEnvironmentVariableIsSet("USERNAME") ? qEnvironmentVariable("USERNAME") : QStringLiteral("Unknown");
}

}  // namespace mlv::shell
