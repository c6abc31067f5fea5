#pragma once
// Conversions between stored record values and the text the forms show.

#include <optional>

#include <QString>

#include "config/json_file.h"

namespace mlv::editors {

// A whole number as typed: decimal digits with an optional sign and blanks around
// them, read as the engine reads stored counts (beyond the range of long long it
// saturates). Anything else, a fraction included, is not a whole number.
std::optional<long long> read_whole_number(const QString& text);

// The text a form shows for a stored value: text as it is, numbers in decimal,
// booleans True/False, null as empty text, arrays and objects as JSON.
QString form_text(const config::Json& value);

QString to_qstring(const std::string& text);
std::string to_std(const QString& text);

}  // namespace mlv::editors
