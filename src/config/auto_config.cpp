/*
 * Reads and builds the record that holds auto_enabled and interval_min. The reader goes through a
 * field table, so absent keys give false and 5.
 */
#include "config/record_fields.h"

namespace mlv::config {
namespace {

using C = AutoConfig;

// Both readers share these defaults.
const Field<C> auto_fields[] = {
    {"auto_enabled", Kind::flag, &C::auto_enabled, false, false},
    {"interval_min", Kind::number, &C::interval_min, 5, 5},
};

}  // namespace

AutoConfig read_auto_config(const Json& record) { return read_fields(record, auto_fields, Defaults::engine); }

Json make_auto_config(bool auto_enabled, double interval_min) {
    return {{"auto_enabled", auto_enabled}, {"interval_min", interval_min}};
}

}  // namespace mlv::config
