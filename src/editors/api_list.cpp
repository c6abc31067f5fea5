/*
 * Finds configuration records by _id and turns a record and its run status entry into the strings
 * of one table row. A row comes in two parts, the record's texts from table_row_texts and the
 * run's from status_texts, which ApiTab::refresh_tree joins in that order. Both return a fixed
 * number of texts, so the cells stay under their headings. No state is kept here; the current day
 * comes in as an argument.
 */
#include "editors/api_list.h"

#include <QDateTime>

#include "config/records.h"
#include "editors/form_text.h"

namespace mlv::editors {

config::Json configs_from_stored(const config::Json& data) {
    config::Json configs = config::Json::array();
    for (config::Json& record : config::read_api_config_sequence(data)) configs.push_back(std::move(record));
    return configs;
}

// A record without an _id, or with one that is not text, is passed over, so it can never match.
std::optional<std::size_t> find_index_by_id(const config::Json& configs, const std::string& id) {
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const auto found = configs[i].find("_id");
        if (found != configs[i].end() && found->is_string() && found->get<std::string>() == id) {
            return i;
        }
    }
    return std::nullopt;
}

namespace {

// No time gives an empty text. With today 2024-05-02, 14:03:10 of that day shows as "14:03:10" and
// the same time a day earlier as "2024-05-01 14:03".
QString local_time(const std::optional<config::Clock::time_point>& when, QDate today) {
    if (!when) return {};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(config::Clock::to_time_t(*when));
    return local.toString(local.date() == today ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString last_run_text(const config::SyncStatusEntry& entry, QDate today) {
    const QString when = local_time(entry.last_attempt, today);
    if (entry.outcome == config::outcome_success) return QStringLiteral("✅ ") + when;
    if (entry.outcome == config::outcome_skipped)
        return QStringLiteral("⏭️ ") + when + QStringLiteral(" (") + to_qstring(entry.skip_reason) + u')';
    // An unknown outcome shows the bare time. Only a failure gets as far as the stalled test
    // below, so a skipped run of a stalled configuration still reads as skipped here.
    if (entry.outcome != config::outcome_failure) return when;
    const QString since = local_time(entry.failing_since, today);
    return entry.stalled ? QStringLiteral("⚠️ ") + when + QStringLiteral(", stalled since ") + since
                         : QStringLiteral("❌ ") + when + QStringLiteral(", failing since ") + since;
}

// What the last run fetched but did not send, and the rows set aside: " (3 already delivered, 1 future-dated,
// 2 rejected)".
QString skipped_text(const config::SyncStatusEntry& entry) {
    QStringList parts;
    if (entry.rows_already_delivered > 0)
        parts << QString::number(entry.rows_already_delivered) + QStringLiteral(" already delivered");
    if (entry.rows_future_dated > 0)
        parts << QString::number(entry.rows_future_dated) + QStringLiteral(" future-dated");
    if (entry.rows_rejected > 0) parts << QString::number(entry.rows_rejected) + QStringLiteral(" rejected");
    return parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

}  // namespace

QStringList status_texts(const config::SyncStatusEntry& entry, QDate today) {
    // Six empty texts rather than an empty list: the row keeps its length, and a configuration
    // that never ran does not show "0 / 0".
    if (!entry.last_attempt) return {QString(), QString(), QString(), QString(), QString(), QString()};
    // rows_today counts only for the day it was stored with. An entry with 40 rows last run and
    // 120 on 2024-05-01 shows "40 / 120" that day and "40 / 0" the next.
    const bool counts_today = entry.rows_today_date == to_std(today.toString(Qt::ISODate));
    const bool failing = entry.outcome == config::outcome_failure || entry.stalled;
    return {last_run_text(entry, today),
            local_time(entry.last_success, today),
            QString::number(entry.rows_last_run) + QStringLiteral(" / ") +
                QString::number(counts_today ? entry.rows_today : 0) + skipped_text(entry),
            to_qstring(entry.watermark),
            local_time(entry.next_run, today),
            failing ? to_qstring(entry.last_error) : QString()};
}

QStringList table_row_texts(const config::Json& record) {
    const config::ApiConfig shown = config::read_api_config(record, config::Defaults::engine);
    // The order is that of the first eight headings in ApiTab's table.
    return {to_qstring(shown.url),
            to_qstring(shown.method),
            to_qstring(shown.content_type),
            shown.use_dynamic_table ? QString() : to_qstring(shown.table_name),
            form_text(shown.limit),
            to_qstring(shown.batch_mode),
            QString::number(shown.field_mapping.size()),
            form_text(shown.interval_time)};
}

}  // namespace mlv::editors
