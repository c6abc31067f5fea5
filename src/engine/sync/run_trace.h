#pragma once
// The operation chain of a run, for the trace that follows "Sync error: ...".
// Frames are opened as the run descends; a frame that is left because an error is
// passing through records itself, so after the catch the trace names the chain from
// the run down to the failing operation.

#include <string>
#include <vector>

namespace mlv::engine {

class RunTrace {
public:
    class Frame {
    public:
        Frame(RunTrace& trace, std::string what);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        RunTrace& trace_;
        std::string what_;
        int exceptions_at_entry_;
    };

    // "Trace (outermost first):" and one indented line per frame the error left.
    std::string text() const;

    // An error handled within the run: the frames it left are no longer a trace.
    void forget_handled_error();

private:
    std::vector<std::string> unwound_;  // innermost first, as the frames were left
};

}  // namespace mlv::engine
