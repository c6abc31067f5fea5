#pragma once
// What an administrator must hear of beyond sync.log, from the layers below the
// alerts: a stored file found damaged, a save that failed. The syncing process's alerts
// listen; nothing is said when none does.

#include <functional>
#include <string>

namespace mlv::config {

enum class AdminNotice { damaged_file, failed_save };

// `subject` names the file; `message` is the line sync.log got.
using AdminNoticeListener = std::function<void(AdminNotice, const std::string& subject, const std::string& message)>;

// Replaces the listener; an empty one stops the notices.
void set_admin_notice_listener(AdminNoticeListener listener);

// Hands the notice to the listener, on the caller's thread. Never throws.
void admin_notice(AdminNotice notice, const std::string& subject, const std::string& message);

}  // namespace mlv::config
