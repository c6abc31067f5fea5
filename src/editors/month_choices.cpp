/*
 * Builds the list of months to choose from out of a given day, so that the list depends on the
 * clock only through local_today.
 */
#include "editors/month_choices.h"

namespace mlv::editors {

namespace {
constexpr int listed_months = 24;
}

QDate local_today() { return QDate::currentDate(); }

QStringList month_choices(QDate today) {
    QStringList choices = {QStringLiteral("Current"), QStringLiteral("Last Month")};
    const QDate first_of_month(today.year(), today.month(), 1);
    // Crosses year ends: from January 2025, back = 1 gives 2024-12.
    for (int back = 0; back < listed_months; ++back) {
        choices << first_of_month.addMonths(-back).toString(QStringLiteral("yyyy-MM"));
    }
    return choices;
}

}  // namespace mlv::editors
