#include "platform/service.h"

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "platform/windows_support.h"

namespace mlv::platform {
namespace {

// How long the manager is told a stop may take: the request in flight ends first.
constexpr DWORD stop_wait_hint_ms = 30000;

// The one service of the process; StartServiceCtrlDispatcherW takes no context.
struct Service {
    std::wstring name;
    const std::function<int()>* run = nullptr;
    const std::function<void()>* stop = nullptr;
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex mutex;
    DWORD check_point = 0;
    // Stays 1 when `run` throws, so the service is then reported stopped as failed.
    int status = 1;
    std::string failure;
};

Service* service = nullptr;

struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const noexcept { CloseServiceHandle(handle); }
};
using UniqueServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

void report(DWORD state, int exit_status = 0) {
    // service_main and on_control report from different threads; the lock covers both the check
    // point and the call that sends it.
    const std::lock_guard lock(service->mutex);
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // A status of 3 is sent as ERROR_SERVICE_SPECIFIC_ERROR with 3 in the specific code; 0 is sent
    // as NO_ERROR.
    status.dwWin32ExitCode = exit_status == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = static_cast<DWORD>(exit_status);
    status.dwCheckPoint = state == SERVICE_STOP_PENDING ? ++service->check_point : 0;
    status.dwWaitHint = state == SERVICE_STOP_PENDING ? stop_wait_hint_ms : 0;
    SetServiceStatus(service->handle, &status);
}

DWORD WINAPI on_control(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // Reported before `stop` is called, so the manager has the wait hint while `run` is still
        // ending.
        report(SERVICE_STOP_PENDING);
        (*service->stop)();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
    default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI service_main(DWORD, LPWSTR*) {
    service->handle = RegisterServiceCtrlHandlerExW(service->name.c_str(), on_control, nullptr);
    if (service->handle == nullptr) {
        service->failure = "The service control handler was refused: " + system_error_text(GetLastError());
        return;
    }
    report(SERVICE_RUNNING);
    try {
        service->status = (*service->run)();
    } catch (const std::exception& e) {
        // Kept as text because the exception must not leave a system callback; run_as_service
        // throws it again on the caller's thread.
        service->failure = e.what();
    }
    report(SERVICE_STOPPED, service->status);
}

}  // namespace

int run_as_service(const std::string& name, const std::function<int()>& run, const std::function<void()>& stop) {
    Service own;
    own.name = widen(name);
    own.run = &run;
    own.stop = &stop;
    service = &own;
    SERVICE_TABLE_ENTRYW table[] = {{own.name.data(), service_main}, {nullptr, nullptr}};
    const bool dispatched = StartServiceCtrlDispatcherW(table) != 0;
    // Read at once, before another call can change it; it is used only when the dispatcher failed.
    const DWORD error = GetLastError();
    service = nullptr;
    if (!dispatched) {
        throw std::runtime_error("Not started by the Service Control Manager: " + system_error_text(error));
    }
    if (!own.failure.empty()) throw std::runtime_error(own.failure);
    return own.status;
}

std::optional<unsigned long> service_process_id(const std::string& name) {
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return std::nullopt;
    const UniqueServiceHandle handle(OpenServiceW(manager.get(), widen(name).c_str(), SERVICE_QUERY_STATUS));
    if (!handle) return std::nullopt;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(handle.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                             &needed) == 0 ||
        status.dwCurrentState == SERVICE_STOPPED || status.dwProcessId == 0) {
        return std::nullopt;
    }
    return status.dwProcessId;
}

}  // namespace mlv::platform
