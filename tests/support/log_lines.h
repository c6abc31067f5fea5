#pragma once
// An engine logger that keeps the messages in order, for tests of log lines.

#include <mutex>
#include <string>
#include <vector>

#include "engine/logger.h"

namespace mlv::test {

class LogLines : public engine::Logger {
public:
    void log(const std::string& message) override {
        const std::lock_guard lock(mutex_);
        lines_.push_back(message);
    }

    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace mlv::test
