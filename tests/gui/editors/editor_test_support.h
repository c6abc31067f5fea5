#pragma once
// Shared pieces of the editor tests.

#include <string>

#include <QDate>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "config/json_file.h"
#include "editors/api_list.h"
#include "editors/month_choices.h"
#include "support/qt_gtest_print.h"
#include "support/recording_dialogs.h"

namespace mlv::test {

using config::Json;

inline editors::Today fixed_today(int year = 2024, int month = 3, int day = 15) {
    return [=] { return QDate(year, month, day); };
}

// Ids "id-1", "id-2", ... so that tests can name them.
inline editors::IdMaker counting_ids() {
    return [next = 0]() mutable { return "id-" + std::to_string(++next); };
}

inline QString cell(const QTreeWidget& table, int row, int column) {
    return table.topLevelItem(row)->text(column);
}

}  // namespace mlv::test
