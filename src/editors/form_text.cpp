#include "editors/form_text.h"

#include <charconv>

namespace mlv::editors {

std::optional<long long> read_whole_number(const QString& text) {
    const std::string digits = text.trimmed().toStdString();
    std::string_view view = digits;
    bool negative = false;
    if (!view.empty() && (view.front() == '+' || view.front() == '-')) {
        negative = view.front() == '-';
        view.remove_prefix(1);
    }
    if (view.empty() || view.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Parse with the sign so that the most negative value still fits.
    const std::string signed_digits = (negative ? "-" : "") + std::string(view);
    long long value = 0;
    const auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) {
        return std::nullopt;
    }
    return value;
}

QString form_text(const config::Json& value) {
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

bool is_truthy(const config::Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        return !value.get_ref<const std::string&>().empty();
    }
    return !value.empty();  // null, or an array or object without elements
}

QString to_qstring(const std::string& text) {
    return QString::fromStdString(text);
}

std::string to_std(const QString& text) {
    return text.toStdString();
}

}  // namespace mlv::editors
