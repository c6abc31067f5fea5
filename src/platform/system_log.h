#pragma once
// The system's own log, where administrators look first: syslog on POSIX systems (journald
// takes it in), the Application event log on Windows. Writing never blocks and never throws;
// a log that cannot be reached loses the line.

#include <memory>
#include <string>
#include <string_view>

namespace mlv::platform {

enum class SystemLogLevel { information, warning, error };

class SystemLog {
public:
    // POSIX: RFC 3164 datagrams to the Unix socket at `target` (default /dev/log), facility
    // user, tagged `ident` and the process id. Windows: the event source named `ident`;
    // `target` is unused.
    explicit SystemLog(std::string ident, std::string target = {});
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    // One entry; `event_id` identifies the kind of event (Windows shows it, syslog has no
    // field for it). Line breaks in `message` become spaces. Safe from any thread.
    void write(SystemLogLevel level, int event_id, std::string_view message);

private:
    struct Target;
    std::unique_ptr<Target> target_;
};

}  // namespace mlv::platform
