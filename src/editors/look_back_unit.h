#pragma once
// What a configuration's look back counts in, as the form can tell it: the kind the
// last run recorded for the cursor, or else how the cursor's stored value reads.

#include <string>

#include <QString>

namespace mlv::editors {

// `recorded_kind` is last_run_delivered's kind for the same column ("" when unknown);
// `watermark` is the cursor's stored value.
QString look_back_unit(const std::string& recorded_kind, const std::string& watermark);

}  // namespace mlv::editors
