/*
 * Turns each entry into UTF-16, flattens its line breaks and reports it as the single string of a
 * Windows event. The handle to the event source is shared by all writers under the mutex and lives
 * until the destructor gives it back.
 */
#include "platform/system_log.h"

#include <exception>
#include <mutex>

#include "platform/windows_support.h"

namespace mlv::platform {
namespace {

constexpr const wchar_t* event_source = L"Marlevo Sync";

WORD event_type(SystemLogLevel level) {
    switch (level) {
        case SystemLogLevel::error: return EVENTLOG_ERROR_TYPE;
        case SystemLogLevel::warning: return EVENTLOG_WARNING_TYPE;
        case SystemLogLevel::information: break;
    }
    return EVENTLOG_INFORMATION_TYPE;
}

}  // namespace

// The event source is opened at the first entry; the installer registers it, and an
// unregistered source still reaches the Application log.
struct SystemLog::Target {
    std::mutex mutex;
    HANDLE source = nullptr;
};

SystemLog::SystemLog(std::string, std::string) : target_(std::make_unique<Target>()) {}

SystemLog::~SystemLog() {
    if (target_->source != nullptr) DeregisterEventSource(target_->source);
}

void SystemLog::write(SystemLogLevel level, int event_id, std::string_view message) {
    std::wstring text;
    try {
        // Text that cannot be converted is replaced by a fixed note, so the entry still appears
        // with its level and event id.
        text = widen(message);
    } catch (const std::exception&) {
        text = L"(message not valid UTF-8)";
    }
    for (wchar_t& c : text)
        if (c == L'\n' || c == L'\r') c = L' ';
    const std::lock_guard lock(target_->mutex);
    // A failed registration leaves the handle null: this entry is dropped and the next write tries
    // again.
    if (target_->source == nullptr) target_->source = RegisterEventSourceW(nullptr, event_source);
    if (target_->source == nullptr) return;
    // The array holds one string, matching the count of 1 passed below; the 0 after it says that
    // no raw data follows.
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(target_->source, event_type(level), 0, static_cast<DWORD>(event_id), nullptr, 1, 0, strings,
                 nullptr);
}

}  // namespace mlv::platform
