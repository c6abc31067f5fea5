#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_writes.h"

namespace mlv::platform {
namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, DWORD error) {
    return std::runtime_error(what + " " + path.string() + ": " +
                              std::system_category().message(static_cast<int>(error)));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes and flushes a new temporary file beside `target`; returns its path.
// Files inherit the folder's access rules on Windows whatever `access` says.
std::filesystem::path write_temp(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path temp = target.parent_path() / temp_file_name(target.filename().string());
    Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw failure("Cannot write", target, ::GetLastError());
    }
    bool written = write_all(file.get(), bytes) && ::FlushFileBuffers(file.get());
    DWORD error = written ? 0 : ::GetLastError();
    if (!file.close() && written) {
        written = false;
        error = ::GetLastError();
    }
    if (!written) {
        ::DeleteFileW(temp.c_str());
        throw failure("Cannot write", target, error);
    }
    return temp;
}

}  // namespace

std::string_view line_ending() { return "\r\n"; }

void write_replacing(const std::filesystem::path& target, std::string_view bytes, FileAccess) {
    const std::filesystem::path temp = write_temp(target, bytes);
    // A scanner, the indexer or another instance reading the file holds it for a moment
    // without delete sharing; the replace waits for that rather than failing the save.
    constexpr int attempts = 20;
    constexpr DWORD pause_ms = 50;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
        const DWORD error = ::GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!held || attempt == attempts) {
            ::DeleteFileW(temp.c_str());
            throw failure("Cannot write", target, error);
        }
        ::Sleep(pause_ms);
    }
}

bool write_if_absent(const std::filesystem::path& target, std::string_view bytes, FileAccess) {
    const std::filesystem::path temp = write_temp(target, bytes);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    throw failure("Cannot write", target, error);
}

// Files inherit the access of the configuration folder, which the installation sets.
void restrict_to_owner(const std::filesystem::path&) {}

// Folders inherit their access from their parent; the installation sets it.
void create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("Cannot create " + folder.string() + ": " + error.message());
    }
}

void append(const std::filesystem::path& target, std::string_view bytes, FileAccess) {
    Handle file(::CreateFileW(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw failure("Cannot append to", target, ::GetLastError());
    }
    if (!write_all(file.get(), bytes)) {
        throw failure("Cannot append to", target, ::GetLastError());
    }
}

AppendFile::AppendFile(std::filesystem::path path) : path_(std::move(path)) {
    // Written at its end through the file pointer: a handle opened for appending only
    // could not be emptied.
    const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw failure("Cannot open", path_, ::GetLastError());
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

AppendFile::~AppendFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void AppendFile::append(std::string_view bytes) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (::SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        throw failure("Cannot append to", path_, ::GetLastError());
    if (!write_all(file, bytes)) throw failure("Cannot append to", path_, ::GetLastError());
}

void AppendFile::clear() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !::SetEndOfFile(file))
        throw failure("Cannot empty", path_, ::GetLastError());
}

// A writer holds its temporary file open without sharing until just before the
// rename, so only the age tells an abandoned one from one about to be renamed.
bool remove_if_abandoned(const std::filesystem::path& temp) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(temp.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    constexpr std::uint64_t ticks_per_second = 10'000'000;
    const std::uint64_t written = ticks(data.ftLastWriteTime);
    const std::uint64_t current = ticks(now);
    if (current < written || current - written <= abandoned_temp_age_seconds * ticks_per_second) {
        return false;
    }
    return ::DeleteFileW(temp.c_str()) != 0;
}

}  // namespace mlv::platform
