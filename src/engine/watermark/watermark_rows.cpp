/*
 * Decides which rows may move the watermark. The constructor fixes the future limit and the stored
 * position; counting, logging and filtering then share one test against that limit.
 * delivered_prefix stands apart and turns a count of accepted rows back into a stretch of the
 * fetched list.
 */
#include "engine/watermark/watermark_rows.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "engine/watermark/cursor_position.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::engine {

WatermarkRows::WatermarkRows(std::optional<CursorState> cursor, bool guarded, double now, long tolerance_seconds)
    : cursor_(std::move(cursor)),
      guarded_(guarded),
      latest_(now + static_cast<double>(tolerance_seconds)),
      tolerance_seconds_(tolerance_seconds) {
    // With an empty stored value the position stays unset, and `of` then drops no row for being
    // behind.
    if (cursor_ && !cursor_->value.empty()) watermark_at_ = stored_position(cursor_->value, cursor_->kind);
}

bool WatermarkRows::is_future(const Row& row) const {
    if (!cursor_) return false;
    const Value* value = column_value(row, cursor_->column);
    return value != nullptr && dated_after(*value, latest_);
}

std::size_t WatermarkRows::future_dated(const Rows& rows) const {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [this](const Row& row) { return is_future(row); }));
}

void WatermarkRows::name_future_dated(const Rows& rows, Logger& log) const {
    for (const Row& row : rows) {
        if (!is_future(row)) continue;
        // is_future was true, so the cursor and the column both exist and can be dereferenced.
        log.log("Row dated in the future (" + cursor_->column + " = '" +
                watermark_text(*column_value(row, cursor_->column)) + "', more than " +
                std::to_string(tolerance_seconds_) + " s after now): it is delivered once, " +
                (guarded_ ? "but the watermark does not move to it" : "and the watermark moves to it") +
                ": check the terminal's clock.");
    }
}

Rows WatermarkRows::of(const Rows& rows) const {
    // Unguarded, even future rows are returned, which matches the log's "and the watermark moves
    // to it".
    if (!guarded_ || !cursor_) return rows;
    Rows kept;
    for (const Row& row : rows) {
        if (is_future(row)) continue;
        const Value* value = column_value(row, cursor_->column);
        const auto at = value != nullptr ? cursor_position(*value) : std::nullopt;
        // Only rows strictly behind are dropped; one equal to the watermark, or without a
        // position, is kept.
        if (watermark_at_ && at && *at < *watermark_at_) continue;
        kept.push_back(row);
    }
    return kept;
}

Rows delivered_prefix(const Rows& fetched, const Rows& waiting, std::size_t accepted) {
    std::size_t matched = 0;
    for (std::size_t i = 0; i < fetched.size() && matched < accepted; ++i) {
        // With fetched A B C D, waiting A C D and two accepted, A matches first and C second, so A
        // B C is returned, including the left-out B.
        if (fetched[i] == waiting[matched] && ++matched == accepted)
            return Rows(fetched.begin(), fetched.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    // With `accepted` zero the loop never runs and this gives no rows.
    return Rows(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(std::min(accepted, waiting.size())));
}

}  // namespace mlv::engine
