#include "engine/sync/run_trace.h"

#include <exception>

namespace mlv::engine {

RunTrace::Frame::Frame(RunTrace& trace, std::string what)
    : trace_(trace), what_(std::move(what)), exceptions_at_entry_(std::uncaught_exceptions()) {}

RunTrace::Frame::~Frame() {
    if (std::uncaught_exceptions() > exceptions_at_entry_) {
        try {
            trace_.unwound_.push_back(std::move(what_));
        } catch (...) {
            // Out of memory while an error is passing through: the trace stays shorter.
        }
    }
}

std::string RunTrace::text() const {
    std::string out = "Trace (outermost first):";
    for (auto it = unwound_.rbegin(); it != unwound_.rend(); ++it) {
        out += "\n  in ";
        out += *it;
    }
    return out;
}

void RunTrace::forget_handled_error() { unwound_.clear(); }

}  // namespace mlv::engine
