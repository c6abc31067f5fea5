#include "platform/crypto_memory.h"

#include <windows.h>

#include <new>

namespace mlv::platform {
namespace {

// Windows Error Reporting's exclusions exist from Windows 10 on; looked up so that the
// program still starts on older systems.
using ExcludeBlock = HRESULT(WINAPI*)(PVOID, DWORD);
using IncludeBlock = HRESULT(WINAPI*)(PVOID);

template <class Function>
Function kernel_function(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

// Large pages need a privilege that a program started at logon does not hold.
bool use_large_pages_for_crypto() { return false; }

void keep_memory_out_of_dumps() {}

KeyPage::KeyPage() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    size_ = system.dwPageSize;
    data_ = static_cast<char*>(VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (data_ == nullptr) throw std::bad_alloc();
    // Over the working-set limit the page may be paged out: still wiped.
    VirtualLock(data_, size_);
    if (const auto exclude = kernel_function<ExcludeBlock>("WerRegisterExcludedMemoryBlock")) {
        exclude(data_, static_cast<DWORD>(size_));
    }
}

KeyPage::~KeyPage() {
    SecureZeroMemory(data_, size_);
    if (const auto include = kernel_function<IncludeBlock>("WerUnregisterExcludedMemoryBlock")) include(data_);
    VirtualUnlock(data_, size_);
    VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace mlv::platform
