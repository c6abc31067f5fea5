// ConfigEditor::validate: every check runs; each failing one writes its red line,
// a later message on the same line replacing an earlier one.

#include <array>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "editors/auth_section.h"
#include "editors/config_editor.h"
#include "engine/delivery/status_handling.h"
#include "editors/form_text.h"
#include "editors/key_value_table.h"
#include "editors/safe_select.h"
#include "editors/url_check.h"

namespace mlv::editors {
namespace {

// Spelled exactly as the messages below quote them; the comparison is case-sensitive, so
// "{yyyymm}" does not count.
constexpr std::array month_placeholders = {u"{YYYY-MM}", u"{YYYY_MM}", u"{YYYYMM}"};

// One placeholder anywhere in the pattern is enough: "log_{YYYYMM}" passes, "log_202401" does not.
bool has_month_placeholder(const QString& pattern) {
    for (const char16_t* placeholder : month_placeholders) {
        if (pattern.contains(QString::fromUtf16(placeholder), Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

// The number an entry holds; an empty entry counts as `empty_value`.
std::optional<long long> entry_number(const QLineEdit& entry, long long empty_value) {
    // The text is not trimmed here, so only a truly empty entry takes `empty_value`; an entry of
    // blanks goes to read_whole_number and, having no digits, yields nothing.
    const QString text = entry.text();
    return text.isEmpty() ? std::optional<long long>(empty_value) : read_whole_number(text);
}

}  // namespace

bool ConfigEditor::validate() {
    bool passed = true;
    // Messages of an earlier run must go first, since a check that passes now writes nothing and
    // would leave its old line standing.
    for (QLabel* line : {form_.url_error, form_.timeout_error, form_.table_sql_error, form_.interval_error,
                         form_.mapping_error, form_.last_run_error, form_.answers_error}) {
        line->clear();
    }
    // Only ever turns `passed` to false, so a later check that succeeds cannot undo an earlier
    // failure.
    const auto fail = [&passed](QLabel* line, const QString& message) {
        line->setText(message);
        passed = false;
    };

    const QString url = form_.url->text().trimmed();
    if (url.isEmpty()) {
        fail(form_.url_error, QStringLiteral("URL is required."));
    } else if (!is_valid_url(url)) {
        fail(form_.url_error, QStringLiteral("Invalid URL."));
    }

    const QString pattern = form_.table_pattern->text().trimmed();
    const QString table_name = form_.table_name->text().trimmed();
    const QString custom_sql = form_.custom_sql->toPlainText();
    // The dynamic table needs only its pattern; the fixed name and the custom SQL are asked for,
    // one or the other, when the box is not checked.
    if (form_.use_dynamic_table->isChecked()) {
        if (pattern.isEmpty()) {
            fail(form_.table_sql_error, QStringLiteral("Table Pattern is required when using Dynamic Table."));
        } else if (!has_month_placeholder(pattern)) {
            fail(form_.table_sql_error,
                 QStringLiteral("Table Pattern must contain {YYYY-MM} or {YYYY_MM} or {YYYYMM}."));
        }
    } else if (table_name.isEmpty() && custom_sql.trimmed().isEmpty()) {
        fail(form_.table_sql_error, QStringLiteral("Either Fixed Table Name or Custom SQL must be provided."));
    }

    // Custom SQL is checked whenever there is any, even with the dynamic table or a fixed name in
    // use.
    if (!custom_sql.trimmed().isEmpty()) {
        const mlvutil::SqlCheck check = mlvutil::is_safe_select_query(custom_sql);
        if (!check.accepted) {
            fail(form_.table_sql_error, check.message);
        }
    }

    // An empty entry stands for empty_timeout and then passes through the same range check as a
    // typed number. Zero is refused here, but accepted for the limit and the interval.
    const auto timeout = entry_number(*form_.timeout, empty_timeout);
    if (!timeout) {
        fail(form_.timeout_error, QStringLiteral("Timeout must be a valid integer."));
    } else if (*timeout <= 0) {
        fail(form_.timeout_error, QStringLiteral("Timeout must be a positive integer."));
    }

    // Shares its line with the table and SQL checks: with no table name and a limit of "-5", only
    // "Limit cannot be negative." stays visible.
    const auto limit = entry_number(*form_.limit, empty_limit);
    if (!limit) {
        fail(form_.table_sql_error, QStringLiteral("Limit must be a valid integer."));
    } else if (*limit < 0) {
        fail(form_.table_sql_error, QStringLiteral("Limit cannot be negative."));
    }

    const auto interval = entry_number(*form_.interval_time, empty_interval);
    if (!interval) {
        fail(form_.interval_error, QStringLiteral("Interval must be a valid integer."));
    } else if (*interval < 0) {
        fail(form_.interval_error, QStringLiteral("Interval must be >= 0."));
    }

    // The section answers with a bare bool and no message, so `passed` is set directly instead of
    // through fail.
    if (!form_.auth->validate(form_.headers->toPlainText())) passed = false;
    // Both checks write to answers_error. The else keeps the first message: the idempotency header
    // is looked at only once the status handling is in order.
    if (const auto error = engine::status_handling_error(status_handling())) {
        fail(form_.answers_error, to_qstring(*error));
    } else if (const auto header_error = engine::idempotency_header_error(
                   to_std(form_.idempotency_header->text().trimmed()), to_std(form_.headers->toPlainText()))) {
        fail(form_.answers_error, to_qstring(*header_error));
    }

    // Blocks like the other checks, although its text is worded as a warning.
    if (form_.mapping->table()->topLevelItemCount() == 0) {
        fail(form_.mapping_error, QStringLiteral("Warning: No field mappings defined."));
    }
    return passed;
}

}  // namespace mlv::editors
