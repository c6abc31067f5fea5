// The program's message table, read as the Event Viewer reads it: every event id the
// program writes to the Application log shows its own text, not a notice that the
// description cannot be found.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alerts/alert_event.h"
#include "platform/executable_path.h"
#include "platform/windows_support.h"

namespace {

using mlv::engine::AlertKind;

struct LibraryFreer {
    void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};

// Every alert's id, and the service's failure beside the starts and stops (1 and 2).
std::vector<int> written_event_ids() {
    std::vector<int> ids{3};
    for (const AlertKind kind : {AlertKind::stalled, AlertKind::recovered, AlertKind::damaged_file,
                                 AlertKind::failed_save, AlertKind::background_started, AlertKind::background_stopped,
                                 AlertKind::test, AlertKind::rows_rejected}) {
        ids.push_back(mlv::engine::alert_kind_info(kind).event_id);
    }
    return ids;
}

TEST(EventMessages, EveryEventIdShowsTheEntrysOwnText) {
    const auto program = mlv::platform::executable_path().parent_path() / "marlevo-sync.exe";
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer> module(
        LoadLibraryExW(program.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << program << ": " << mlv::platform::system_error_text(GetLastError());
    const std::wstring text = L"⚠️ Sync stalled: https://hr.example.com/api/punches has failed since 09:00";
    for (const int id : written_event_ids()) {
        const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
        wchar_t shown[512] = {};
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module.get(),
                           static_cast<DWORD>(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), shown,
                           static_cast<DWORD>(std::size(shown)), reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
        ASSERT_NE(length, 0u) << "event id " << id << ": " << mlv::platform::system_error_text(GetLastError());
        EXPECT_EQ(std::wstring(shown, length), text) << "event id " << id;
    }
}

}  // namespace
