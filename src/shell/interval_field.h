#pragma once
// The bottom bar's interval field and the interval_min it is stored as.

#include <QString>

#include "config/json_file.h"

namespace mlv::shell {

// The field's text for a stored interval_min: a whole number without a fraction (5),
// a number with one as written (5.0, 7.5).
QString interval_field_text(const config::Json& interval_min);

// The number stored for the field's text; 5 for an empty field and for a text that
// is not a finite number.
double interval_min_from_field(const QString& text);

}  // namespace mlv::shell
