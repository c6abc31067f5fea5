#include "config/admin_notice.h"

#include <exception>
#include <mutex>
#include <utility>

namespace mlv::config {
namespace {

struct Registry {
    std::mutex mutex;
    AdminNoticeListener listener;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void set_admin_notice_listener(AdminNoticeListener listener) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.listener = std::move(listener);
}

void admin_notice(AdminNotice notice, const std::string& subject, const std::string& message) {
    AdminNoticeListener listener;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        listener = r.listener;
    }
    if (!listener) return;
    try {
        listener(notice, subject, message);
    } catch (const std::exception&) {
        // A notice is said besides the log line; it never fails what it reports.
    }
}

}  // namespace mlv::config
