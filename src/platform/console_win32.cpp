/*
 * Points the C output streams at the parent process's console, unless standard output already
 * leads somewhere or there is no such console.
 */
#include "platform/console.h"

#include <cstdio>

#include <windows.h>

namespace mlv::platform {
namespace {

bool redirected(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
    if (redirected(STD_OUTPUT_HANDLE) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Attaching alone does not rebind the C streams, so both are reopened on the console.
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

}  // namespace mlv::platform
