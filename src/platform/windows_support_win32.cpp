/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into readable text. Both
 * conversions call the system twice, first for the length and then to fill a string of that size.
 * A failed widen takes its message from system_error_text, which itself relies on narrow.
 */
#include "platform/windows_support.h"

#include <climits>
#include <stdexcept>

namespace mlv::platform {

namespace {

// The conversion calls take an int length; a larger size would turn negative or wrap in the cast.
int checked_length(size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) {
        throw std::runtime_error("text too long");
    }
    return static_cast<int>(size);
}

}  // namespace

std::wstring widen(std::string_view text) {
    // The system call rejects a length of 0, so empty text would otherwise end in the exception
    // below.
    if (text.empty()) {
        return {};
    }
    const int length = checked_length(text.size());
    // The length is passed explicitly, so the count has no terminator in it: the two bytes of "é"
    // give 1.
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (count == 0) {
        throw std::runtime_error(system_error_text(GetLastError()));
    }
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), count);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = checked_length(text.size());
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the address of the pointer and the LocalFree later.
    // Inserts are ignored because no arguments are passed for placeholders in the text.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code without a system text still gives something to show, such as "error 12345".
    if (length == 0) {
        return "error " + std::to_string(code);
    }
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return narrow(text);
}

}  // namespace mlv::platform
