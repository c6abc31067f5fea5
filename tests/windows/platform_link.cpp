// Links every platform operation for Windows; scripts/check-platforms builds it with
// mingw-w64 and never runs it.
#include "platform/admin_check.h"
#include "platform/autostart.h"
#include "platform/console.h"
#include "platform/file_lock.h"
#include "platform/launch_target.h"
#include "platform/login_check.h"
#include "platform/system_log.h"
#include "platform/termination.h"

// The argument count picks the branch at run time, so the compiler has to keep every call and the
// linker must resolve each one.
int main(int argc, char** argv) {
    mlv::platform::attach_parent_console();
    if (argc < 2) {
        mlv::platform::prepare_termination_wait();
        mlv::platform::wait_for_termination();
    }
    if (argc == 2) {
        // The lock is a named object so that it is held until main returns, which includes the
        // attempt on the second lock file.
        const mlv::platform::FileLock lock(std::string(argv[1]) + "/write.lock", std::chrono::milliseconds(100));
        return mlv::platform::SyncLock::try_take(std::string(argv[1]) + "/sync.lock").index();
    }
    if (argc == 3) {
        mlv::platform::SystemLog("Marlevo Sync").write(mlv::platform::SystemLogLevel::warning, 1, argv[1]);
    }
    if (argc < 4) {
        return 0;
    }
    const bool admin = mlvutil::is_admin({});
    const auto outcome = mlvutil::verify_windows_login(argv[1], argv[2], argv[3], {});
    const auto result = mlvutil::set_autostart(admin);
    // Adding up the results uses each of them; the exit code has no meaning beyond that.
    return static_cast<int>(outcome) + result.success + mlvutil::autostart_enabled() +
           static_cast<int>(mlvutil::get_launch_target().size());
}
