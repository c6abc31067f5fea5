#pragma once
// Which delivered rows may move a watermark. With a delivery ledger keeping what went
// past the watermark, a row dated beyond now and the future tolerance (a terminal
// whose clock lost its date) never moves it, and rows read again behind it by the
// look back never move it back.

#include <cstddef>
#include <optional>

#include "engine/logger.h"
#include "engine/values/value.h"
#include "engine/watermark/cursor_state.h"

namespace mlv::engine {

class WatermarkRows {
public:
    // `now`: the local wall-clock time as a position; `tolerance_seconds`: how far past
    // it a date still counts as now. `guarded`: a ledger keeps the rows.
    WatermarkRows(std::optional<CursorState> cursor, bool guarded, double now, long tolerance_seconds);

    // How many of `rows` are dated beyond the tolerance.
    std::size_t future_dated(const Rows& rows) const;

    // Names each row of `rows` dated beyond the tolerance.
    void name_future_dated(const Rows& rows, Logger& log) const;

    // The rows that may move the watermark.
    Rows of(const Rows& rows) const;

private:
    bool is_future(const Row& row) const;

    std::optional<CursorState> cursor_;
    bool guarded_;
    double latest_;
    long tolerance_seconds_;
    std::optional<double> watermark_at_;
};

// The rows of `fetched` up to the one where the first `accepted` rows of `waiting` (the
// rows of `fetched` in the same order, some left out) end.
Rows delivered_prefix(const Rows& fetched, const Rows& waiting, std::size_t accepted);

}  // namespace mlv::engine
