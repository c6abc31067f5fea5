#pragma once
// The check that a configuration's custom SQL is one read-only SELECT.

#include <QString>

namespace mlvutil {

struct SqlCheck {
    bool accepted;
    QString message;  // "OK" when accepted
};

SqlCheck is_safe_select_query(const QString& sql);

}  // namespace mlvutil
