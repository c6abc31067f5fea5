/*
 * Converts between form text and stored values; typed numbers are wrapped as a JSON string so that
 * the engine's own reader decides what counts as whole.
 */
#include "editors/form_text.h"

#include "engine/values/whole_number.h"

namespace mlv::editors {

std::optional<long long> read_whole_number(const QString& text) {
    return engine::whole_number(config::Json(to_std(text)));
}

QString form_text(const config::Json& value) {
    // Must come before dump(), which would put quotes around a string.
    if (value.is_string()) {
        return to_qstring(value.get_ref<const std::string&>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (value.is_null()) {
        return {};
    }
    return to_qstring(value.dump());
}

QString to_qstring(const std::string& text) { return QString::fromStdString(text); }

std::string to_std(const QString& text) { return text.toStdString(); }

}  // namespace mlv::editors
