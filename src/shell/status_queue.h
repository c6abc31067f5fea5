#pragma once
// Status messages waiting for the status pane: any thread puts, the UI thread takes.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace mlv::shell {

class StatusQueue {
public:
    void put(std::string message);
    // Every waiting message, oldest first; the queue is empty afterwards.
    std::vector<std::string> take_all();

private:
    std::mutex mutex_;
    std::deque<std::string> messages_;
};

}  // namespace mlv::shell
