#pragma once
// Where the cryptography's memory comes from. The key derivation works through a 16 MiB
// table that a process touches once; in small pages that is thousands of page faults,
// a third of the derivation's time. A key kept for the life of the process lives on a
// page of its own that stays out of dumps and swap.

#include <cstddef>

namespace mlv::platform {

// Gives OpenSSL's large blocks huge pages where the system offers them. Call first in
// main, before anything uses OpenSSL; returns false (and changes nothing) when too late
// or where the system has no such pages.
bool use_large_pages_for_crypto();

// Keeps the process's memory out of core dumps and away from other processes of the
// same account (Linux: not dumpable, so no core file and no ptrace or /proc/PID/mem
// for them). Call first in main. Windows has no such switch for a whole process:
// there it does nothing, and KeyPage covers the kept key.
void keep_memory_out_of_dumps();

// One page of memory, zeroed, for a key that is kept: left out of core dumps (Linux)
// and of Windows Error Reporting's dumps, locked in memory (not swapped) where the
// system allows it, and wiped before it is given back. Throws std::bad_alloc.
class KeyPage {
public:
    KeyPage();
    ~KeyPage();
    KeyPage(const KeyPage&) = delete;
    KeyPage& operator=(const KeyPage&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_;
    std::size_t size_;
};

}  // namespace mlv::platform
