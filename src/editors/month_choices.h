#pragma once
// The Target Month choices of the editor form, and the clock they come from.

#include <functional>

#include <QDate>
#include <QStringList>

namespace mlv::editors {

// Today's local date; tests give a fixed one.
using Today = std::function<QDate()>;

QDate local_today();

// "Current", "Last Month", then the month of `today` and the 23 before it as
// YYYY-MM, newest first.
QStringList month_choices(QDate today);

}  // namespace mlv::editors
