#include "platform/file_lock.h"

#include <stdexcept>

#include "platform/windows_support.h"

namespace mlv::platform {
namespace {

// Windows locks keep others from reading the bytes they cover, so the lock covers
// one byte far beyond the process id that others read.
constexpr DWORD lock_offset_high = 0x7fffffff;

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, DWORD error) {
    return std::runtime_error(what + " " + path.string() + ": " + system_error_text(error));
}

std::string read_holder(HANDLE file) {
    char text[32] = {};
    DWORD got = 0;
    OVERLAPPED at{};
    if (!ReadFile(file, text, sizeof text - 1, &got, &at) || got == 0) return {};
    std::string holder(text, got);
    return holder.substr(0, holder.find_first_not_of("0123456789"));
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw failure("Cannot open the lock file", path, GetLastError());
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        throw failure("Cannot lock", path, error);
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}

SyncLock::~SyncLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::variant<std::unique_ptr<SyncLock>, std::string> SyncLock::try_take(const std::filesystem::path& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        throw failure("Cannot open the lock file", path, GetLastError());
    }
    OVERLAPPED range{};
    range.OffsetHigh = lock_offset_high;
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return read_holder(file.get());
        throw failure("Cannot lock", path, error);
    }
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    OVERLAPPED at{};
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(pid.size());
    if (!WriteFile(file.get(), pid.data(), static_cast<DWORD>(pid.size()), &written, &at) ||
        !SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
        throw failure("Cannot write", path, GetLastError());
    }
    return std::unique_ptr<SyncLock>(new SyncLock(reinterpret_cast<std::intptr_t>(file.release())));
}

}  // namespace mlv::platform
