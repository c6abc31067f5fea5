#include "platform/termination.h"

#include <windows.h>

namespace mlv::platform {
namespace {

HANDLE termination_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
    SetEvent(termination_event);
    return TRUE;
}

}  // namespace

void prepare_termination_wait() {
    termination_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_termination() { WaitForSingleObject(termination_event, INFINITE); }

}  // namespace mlv::platform
