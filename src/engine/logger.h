#pragma once
// Where the engine's messages go. SyncEngine writes them to sync.log and the status
// sink; tests record them. Logging is best effort: a message that cannot be kept never
// fails the step that reports it, so log never throws for a file it cannot write.

#include <string>

namespace mlv::engine {

class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(const std::string& message) = 0;
};

// Drops every message: for a statement built again whose lines were logged already.
class SilentLogger final : public Logger {
public:
    void log(const std::string&) override {}
};

}  // namespace mlv::engine
