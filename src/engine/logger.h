#pragma once
// Where the engine's messages go. SyncEngine writes them to sync.log and the status
// sink; tests record them.

#include <string>

namespace mlv::engine {

class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(const std::string& message) = 0;
};

}  // namespace mlv::engine
