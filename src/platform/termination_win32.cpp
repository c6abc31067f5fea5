#include "platform/termination.h"

#include "platform/windows_support.h"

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

// A program without a console (started at logon, say) hears of the end through a
// window: `taskkill` without /F closes it, and the end of the session reaches it before
// the process is ended.
LRESULT CALLBACK on_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        SetEvent(termination_event);
        return 0;
    case WM_ENDSESSION:
        if (wparam == FALSE) return 0;
        SetEvent(termination_event);
        Sleep(INFINITE);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

DWORD WINAPI run_end_window(void* created) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = on_window_message;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MarlevoSyncBackground";
    RegisterClassW(&window_class);
    // A top-level window, never shown: message-only windows get no session messages and
    // are not the ones taskkill closes.
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                        nullptr, window_class.hInstance, nullptr);
    SetEvent(created);
    if (window == nullptr) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace

void prepare_termination_wait() {
    termination_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // The window is there before the program says it runs, so a taskkill right after works.
    const UniqueHandle created(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (const UniqueHandle thread{CreateThread(nullptr, 0, run_end_window, created.get(), 0, nullptr)}) {
        const HANDLE waits[] = {created.get(), thread.get()};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
}

void wait_for_termination() { WaitForSingleObject(termination_event, INFINITE); }

}  // namespace mlv::platform
