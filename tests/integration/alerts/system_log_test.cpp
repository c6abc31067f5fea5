// The POSIX system log writer against a datagram socket of the test's own, standing
// in for /dev/log.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/system_log.h"
#include "system_log_socket.h"

namespace mlv::platform {
namespace {

// One socket serves all three levels, and each datagram is read before the next write, so an
// answer cannot be taken for another level's.
TEST(SystemLog, WritesOneSyslogDatagramPerEntryWithItsLevel) {
    test::SystemLogSocket socket;
    SystemLog log("marlevo-sync", socket.path());
    const std::string tag = "marlevo-sync[" + std::to_string(::getpid()) + "]: ";
    struct Case {
        SystemLogLevel level;
        const char* priority;  // facility user (1) * 8 + severity
    };
    for (const Case& c : {Case{SystemLogLevel::error, "<11>"}, Case{SystemLogLevel::warning, "<12>"},
                          Case{SystemLogLevel::information, "<14>"}}) {
        // Each line-break character becomes one space, so "\n" gives one and "\r\n" gives two, as
        // the expected text shows. An entry thus stays on one line.
        log.write(c.level, 100, "Sync stalled:\nfirst\r\nsecond");
        const std::string datagram = socket.receive();
        EXPECT_EQ(datagram.rfind(c.priority, 0), 0u) << datagram;
        EXPECT_NE(datagram.find(tag + "Sync stalled: first  second"), std::string::npos) << datagram;
    }
}

// Passes if write() returns without throwing, as there is no receiver in which a result could be
// seen.
TEST(SystemLog, AMissingSocketLosesTheLineQuietly) {
    SystemLog log("marlevo-sync", (std::filesystem::temp_directory_path() / "mlv-no-such-log-socket").string());
    log.write(SystemLogLevel::warning, 1, "nobody listens");
}

}  // namespace
}  // namespace mlv::platform
