/*
 * Supplies OpenSSL's memory and holds kept keys. Each block carries its requested size just before
 * the pointer handed out, and that size tells whether it came from mmap or malloc, so allocating,
 * resizing and releasing must apply the same threshold. KeyPage works apart from this, with one
 * mapped page of its own.
 */
#include "platform/crypto_memory.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mlv::platform {
namespace {

// Each block starts with its size, in a header that keeps malloc's alignment.
constexpr std::size_t header = 16;
// 4 MiB, compared with the requested size, without the header.
constexpr std::size_t large = std::size_t{4} << 20;

bool is_large(std::size_t size) { return size >= large; }

void* allocate(std::size_t size, const char*, int) {
    void* block = nullptr;
    if (is_large(size)) {
        block = mmap(nullptr, size + header, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not null, while the caller expects null.
        if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
        // Only advice: if it is refused, the block works with ordinary pages, so the result is
        // ignored.
        madvise(block, size + header, MADV_HUGEPAGE);
#endif
    } else {
        block = std::malloc(size + header);
        if (block == nullptr) return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return static_cast<char*>(block) + header;
}

std::size_t size_of(void* memory) {
    std::size_t size = 0;
    // Valid only for pointers that came from `allocate` or `reallocate`.
    std::memcpy(&size, static_cast<char*>(memory) - header, sizeof size);
    return size;
}

void release(void* memory, const char*, int) {
    if (memory == nullptr) return;
    const std::size_t size = size_of(memory);
    char* block = static_cast<char*>(memory) - header;
    // The stored size picks the matching way to free; munmap also needs the full length with the
    // header.
    if (is_large(size)) munmap(block, size + header);
    else std::free(block);
}

void* reallocate(void* memory, std::size_t size, const char* file, int line) {
    if (memory == nullptr) return allocate(size, file, line);
    const std::size_t old_size = size_of(memory);
    if (!is_large(old_size) && !is_large(size)) {
        void* block = std::realloc(static_cast<char*>(memory) - header, size + header);
        if (block == nullptr) return nullptr;
        // realloc carried the old header along; left as it was, a later copy or release would go
        // by the wrong size.
        std::memcpy(block, &size, sizeof size);
        return static_cast<char*>(block) + header;
    }
    // At least one side is a mapping, so the content moves: growing 3 MiB to 5 MiB copies 3 MiB.
    // If this fails, the old block stays valid, as with realloc.
    void* moved = allocate(size, file, line);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, memory, std::min(old_size, size));
    release(memory, file, line);
    return moved;
}

}  // namespace

// OpenSSL refuses the change once it has allocated, since older blocks would lack the header.
bool use_large_pages_for_crypto() { return CRYPTO_set_mem_functions(allocate, reallocate, release) == 1; }

void keep_memory_out_of_dumps() {
#ifdef __linux__
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#else
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
}

KeyPage::KeyPage() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* page = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) throw std::bad_alloc();
    // Anonymous mappings arrive filled with zeros, so no clearing is needed.
    data_ = static_cast<char*>(page);
#ifdef MADV_DONTDUMP
    madvise(page, size_, MADV_DONTDUMP);
#endif
    // Over the locked-memory limit the page may be swapped: still wiped, still not dumped.
    mlock(page, size_);
}

KeyPage::~KeyPage() {
    // Wiped while still locked, so the key cannot reach swap in between. A plain memset before
    // unmapping could be optimized away.
    OPENSSL_cleanse(data_, size_);
    munlock(data_, size_);
    munmap(data_, size_);
}

}  // namespace mlv::platform
