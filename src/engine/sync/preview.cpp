/*
 * Works out what a run would do by taking the run's own steps on a copy of the record and sending
 * nothing. The table's watermarks are selected first, then the cursor is read, the ledger is
 * opened for looking and the waiting rows are fetched. From those rows the payloads and planned
 * requests are built, counted in full, cut to a few and masked. Last, the watermark update is
 * applied to the copy to learn the value a run would reach. preview_text turns the result into the
 * text shown.
 */
#include "engine/sync/preview.h"

#include <algorithm>

#include "config/wall_clock.h"
#include "engine/delivery/payloads.h"
#include "engine/http/url_mask.h"
#include "engine/logger.h"
#include "engine/source/source_choice.h"
#include "engine/sync/pending_rows.h"
#include "engine/sync/run_trace.h"
#include "engine/values/text_form.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/last_run_filters.h"
#include "engine/watermark/row_fingerprint.h"
#include "engine/watermark/table_watermarks.h"

namespace mlv::engine {
namespace {

// Keeps the logged lines in order, so that the preview can show what a run would log while
// fetching.
class LineLogger final : public Logger {
public:
    void log(const std::string& message) override { lines.push_back(message); }
    std::vector<std::string> lines;
};

// No cursor and a cursor with a blank value both give empty text; watermark_column tells them
// apart.
std::string cursor_value(const std::optional<CursorState>& cursor) { return cursor ? cursor->value : std::string(); }

std::string shown_or_blank(const std::string& value) { return value.empty() ? "(blank)" : "'" + value + "'"; }

// A literal in the mapping under a secret name is a credential written into the
// configuration (an API key sent in every body); a column's value is the row's data.
void mask_secret_literals(std::vector<Payload>& payloads, const config::Json& field_mapping) {
    // Holds only fields the mapping fills with a literal, so a field of secret name that is filled
    // from a column keeps its value.
    std::vector<std::string> secret;
    for (std::string& field : literal_fields(field_mapping))
        if (is_secret_name(field)) secret.push_back(std::move(field));
    for (Payload& payload : payloads)
        for (auto& [field, value] : payload)
            if (std::find(secret.begin(), secret.end(), field) != secret.end()) value = Text{"***"};
}

}  // namespace

Preview preview_configuration(const config::Json& db_conf, const config::Json& api_conf,
                              const config::InstallationSettings& settings, Date today) {
    // Both the watermark selection and the update at the end write to this copy; api_conf stays as
    // the caller gave it.
    config::Json record = api_conf;
    const config::ApiConfig stored = config::read_api_config(api_conf, config::Defaults::engine);
    LineLogger lines;
    const std::string table = month_table(stored, today);
    // Has to come before read_cursor, which reads the watermarks this puts in the record.
    if (!table.empty()) select_table_watermarks(record, table, lines);

    const auto cursor = read_cursor(record);
    RunTrace trace;
    const auto history = DeliveryHistory::open(record, history_source(stored, today), DeliveryHistory::Use::look, lines,
                                               config::system_time());
    // Without a ledger history is null, and pending_rows falls back to the cursor's own delivered
    // list.
    const PendingRows pending = pending_rows(db_conf, stored, record, cursor, lines, settings, today, trace,
                                             history.get());
    Preview preview;
    preview.fetch_lines = std::move(lines.lines);
    preview.rows_waiting = pending.waiting().size();
    // The smaller of the two counts keeps the end iterator within the rows: 3 waiting rows give 3,
    // 8 give 5.
    preview.first_rows.assign(
        pending.waiting().begin(),
        pending.waiting().begin() + static_cast<std::ptrdiff_t>(std::min(preview_row_count, pending.waiting().size())));
    if (cursor) preview.watermark_column = cursor->column;
    preview.watermark_now = cursor_value(cursor);
    // Stands as the answer when nothing is waiting, which the text then shows as unchanged.
    preview.watermark_reached = preview.watermark_now;
    if (history && history->read_from() != preview.watermark_now) preview.look_back_from = history->read_from();
    if (pending.waiting().empty()) return preview;

    SilentLogger silent;
    // Built for all waiting rows, not just those shown, because request_count needs the full
    // number of requests.
    std::vector<Payload> payloads = _build_payloads(pending.waiting(), stored.field_mapping, silent);
    // Done before the requests are planned, so that their bodies are made from the masked values.
    mask_secret_literals(payloads, stored.field_mapping);
    // One per waiting row in the same order as the payloads, so that index i means the same row in
    // both.
    std::vector<std::string> fingerprints;
    for (const Row& row : pending.waiting()) fingerprints.push_back(row_fingerprint(row));
    std::vector<PlannedRequest> requests = planned_requests(payloads, stored, fingerprints);
    preview.request_count = requests.size();
    // Only shrinks the list, and comes after the count was taken; the masking below then touches
    // just the requests that are kept.
    requests.resize(std::min(preview_request_count, requests.size()));
    for (PlannedRequest& request : requests) {
        request.url = masked_url(request.url);
        for (auto& [name, value] : request.headers) value = masked_header_value(name, value);
    }
    preview.first_requests = std::move(requests);
    // Takes all fetched rows, including those delivered before, and no longer needs the old value,
    // which is already in watermark_now. Reading the cursor back gives the value reached.
    _update_last_run_filters(record, cursor, stored.url, pending.fetched, silent, {});
    preview.watermark_reached = cursor_value(read_cursor(record));
    return preview;
}

// Writes four parts in turn: the fetch lines, the rows, the requests and the watermark. The "...
// and N more" lines come from the full counts less what was kept, so 8 waiting rows with 5 shown
// end in "... and 3 more".
std::string preview_text(const Preview& preview) {
    std::string text = "Statement, as a run logs it\n";
    for (const std::string& line : preview.fetch_lines) text += "  " + line + "\n";
    text += "\nRows waiting: " + std::to_string(preview.rows_waiting) + "\n";
    for (std::size_t i = 0; i < preview.first_rows.size(); ++i) {
        std::string row;
        for (const auto& [column, value] : preview.first_rows[i])
            row += (row.empty() ? "" : ", ") + column + "=" + text_form(value);
        text += "  [" + std::to_string(i + 1) + "] " + row + "\n";
    }
    if (preview.rows_waiting > preview.first_rows.size())
        text += "  ... and " + std::to_string(preview.rows_waiting - preview.first_rows.size()) + " more\n";

    text += "\nRequests: " + std::to_string(preview.request_count) + " (nothing is sent)\n";
    for (std::size_t i = 0; i < preview.first_requests.size(); ++i) {
        const PlannedRequest& request = preview.first_requests[i];
        text += "  [" + std::to_string(i + 1) + "] " + request.method + " " + request.url + "\n";
        for (const auto& [name, value] : request.headers) text += "      " + name + ": " + value + "\n";
        text += "\n      " + request.body + "\n";
    }
    if (preview.request_count > preview.first_requests.size())
        text += "  ... and " + std::to_string(preview.request_count - preview.first_requests.size()) + " more\n";

    text += "\nWatermark";
    // Returns here without a cursor, so the look-back line appears only below a named watermark.
    if (preview.watermark_column.empty()) return text + ": none (no last_run_filters)\n";
    text += " '" + preview.watermark_column + "': " + shown_or_blank(preview.watermark_now);
    // A move from 100 to 250 on Id reads: Watermark 'Id': '100' -> '250'. A value that is still
    // empty shows as (blank).
    if (preview.watermark_reached != preview.watermark_now) text += " -> " + shown_or_blank(preview.watermark_reached);
    else text += " (unchanged)";
    text += "\n";
    if (!preview.look_back_from.empty())
        text += "Look back: reads again from " + shown_or_blank(preview.look_back_from) + "\n";
    return text;
}

}  // namespace mlv::engine
