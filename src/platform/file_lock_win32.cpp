/*
 * Implements both lock classes with LockFileEx on one byte of the lock file, while the holder's
 * process id stands as text at its start. Each taker opens the file, locks it and then writes its
 * id; those who fail to get the lock read that id instead. A UniqueHandle owns the file until the
 * lock object is complete, since a constructor that throws runs no destructor.
 */
#include "platform/file_lock.h"

#include <stdexcept>

#include "platform/windows_support.h"

namespace mlv::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD poll_interval_ms = 20;

// Windows locks keep others from reading the bytes they cover, so the lock covers
// one byte far beyond the process id that others read.
constexpr DWORD lock_offset_high = 0x7fffffff;

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, DWORD error) {
    return std::runtime_error(what + " " + path.string() + ": " + system_error_text(error));
}

OVERLAPPED lock_range() {
    OVERLAPPED range{};
    range.OffsetHigh = lock_offset_high;
    return range;
}

// Files inherit the access of the configuration folder, which the installation sets.
UniqueHandle open_lock_file(const std::filesystem::path& path) {
    // All sharing is allowed so that waiting processes can open the file too; exclusion comes from
    // the byte lock alone. OPEN_ALWAYS keeps existing content, so the holder's id survives another
    // process opening the file.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        throw failure("Cannot open the lock file", path, GetLastError());
    }
    return file;
}

// Whether the lock was taken: false when another holds it. Throws on any other failure.
bool lock(HANDLE file, const std::filesystem::path& path, bool wait) {
    OVERLAPPED range = lock_range();
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &range)) {
        return true;
    }
    const DWORD error = GetLastError();
    // Both codes mean that another holder has the byte. A waiting call blocks instead, so for it
    // any error is a real failure.
    if (!wait && (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)) return false;
    throw failure("Cannot lock", path, error);
}

// Writes the new id before cutting off the rest. Over "12345\r\n", the id 99 first gives
// "99\r\n5\r\n", of which read_holder takes just 99, and the cut then leaves 4 bytes.
bool write_holder(HANDLE file) {
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    OVERLAPPED at{};
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(pid.size());
    // SetEndOfFile cuts at the file pointer, so the pointer must be moved to the end of the id
    // first.
    return WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &at) &&
           SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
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
    UniqueHandle file = open_lock_file(path);
    lock(file.get(), path, true);
    // The process id only names the holder to those who give up waiting.
    write_holder(file.get());
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    UniqueHandle file = open_lock_file(path);
    const auto deadline = Clock::now() + wait;
    while (!lock(file.get(), path, false)) {
        // The deadline is checked after a failed attempt, so a wait of zero still tries once.
        if (Clock::now() >= deadline) throw LockBusy(path, read_holder(file.get()), wait);
        Sleep(poll_interval_ms);
    }
    write_holder(file.get());
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

FileLock::~FileLock() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Unlocking must name exactly the range that was locked, hence the shared lock_range().
    OVERLAPPED range = lock_range();
    UnlockFileEx(file, 0, 1, 0, &range);
    CloseHandle(file);
}

SyncLock::~SyncLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::variant<std::unique_ptr<SyncLock>, std::string> SyncLock::try_take(const std::filesystem::path& path) {
    UniqueHandle file = open_lock_file(path);
    if (!lock(file.get(), path, false)) return read_holder(file.get());
    // On this throw the UniqueHandle closes the file, which gives up the lock just taken.
    if (!write_holder(file.get())) throw failure("Cannot write", path, GetLastError());
    return std::unique_ptr<SyncLock>(new SyncLock(reinterpret_cast<std::intptr_t>(file.release())));
}

}  // namespace mlv::platform
