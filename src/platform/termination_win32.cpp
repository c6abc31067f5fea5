#include "platform/termination.h"

#include <windows.h>

namespace mlv::platform {
namespace {

HANDLE termination_event = nullptr;

// The waiting thread ends the process with status 0. After a console close, logoff or
// shutdown event the system ends the process, with another status, as soon as the
// handler returns: so it never does.
BOOL WINAPI on_console_event(DWORD) {
    SetEvent(termination_event);
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void prepare_termination_wait() {
    termination_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_termination() { WaitForSingleObject(termination_event, INFINITE); }

}  // namespace mlv::platform
