/*
 * Converts the interval between its JSON value and the field's text.
 */
#include "shell/interval_field.h"

#include <cmath>

namespace mlv::shell {

QString interval_field_text(const config::Json& interval_min) { return QString::fromStdString(interval_min.dump()); }

double interval_min_from_field(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 5.0;
}

}  // namespace mlv::shell
