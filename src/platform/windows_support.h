#pragma once
// What the Windows implementations share. Included by *_win32.cpp files only.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace mlv::platform {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// UTF-8 to UTF-16. Throws std::runtime_error with the system's text on bad input.
std::wstring widen(std::string_view text);

// UTF-16 to UTF-8.
std::string narrow(std::wstring_view text);

// The system's text for an error code, without the trailing line break.
std::string system_error_text(DWORD code);

// A UTF-16 copy of a secret, overwritten when it goes out of scope.
class WideSecret {
public:
    explicit WideSecret(std::string_view text) : text_(widen(text)) {}
    ~WideSecret() { SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t)); }
    WideSecret(const WideSecret&) = delete;
    WideSecret& operator=(const WideSecret&) = delete;
    const wchar_t* c_str() const { return text_.c_str(); }

private:
    std::wstring text_;
};

// Whether `token` holds the Administrators group (S-1-5-32-544), enabled or for deny
// only: the state it has in an administrator's filtered token under User Account
// Control. Throws std::runtime_error when the token cannot be read.
bool holds_administrators_group(HANDLE token);

}  // namespace mlv::platform
