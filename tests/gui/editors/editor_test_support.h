#pragma once
// Shared pieces of the editor tests.

#include <string>

#include <QDate>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>

#include "config/json_file.h"
#include "editors/month_choices.h"
#include "support/qt_gtest_print.h"
#include "support/recording_dialogs.h"

namespace mlv::test {

using config::Json;

inline editors::Today fixed_today(int year = 2024, int month = 3, int day = 15) {
    return [=] { return QDate(year, month, day); };
}

// A fresh configuration identity: a version-4 UUID in its 36-character form.
inline bool is_fresh_id(const Json& id) {
    static const QRegularExpression uuid4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return id.is_string() && uuid4.match(QString::fromStdString(id.get<std::string>())).hasMatch();
}

inline QString cell(const QTreeWidget& table, int row, int column) { return table.topLevelItem(row)->text(column); }

}  // namespace mlv::test
