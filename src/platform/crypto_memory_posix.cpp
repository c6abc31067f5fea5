#include "platform/crypto_memory.h"

#include <openssl/crypto.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mlv::platform {
namespace {

// Each block starts with its size, in a header that keeps malloc's alignment.
constexpr std::size_t header = 16;
constexpr std::size_t large = std::size_t{4} << 20;

bool is_large(std::size_t size) { return size >= large; }

void* allocate(std::size_t size, const char*, int) {
    void* block = nullptr;
    if (is_large(size)) {
        block = mmap(nullptr, size + header, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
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
    std::memcpy(&size, static_cast<char*>(memory) - header, sizeof size);
    return size;
}

void release(void* memory, const char*, int) {
    if (memory == nullptr) return;
    const std::size_t size = size_of(memory);
    char* block = static_cast<char*>(memory) - header;
    if (is_large(size)) munmap(block, size + header);
    else std::free(block);
}

void* reallocate(void* memory, std::size_t size, const char* file, int line) {
    if (memory == nullptr) return allocate(size, file, line);
    const std::size_t old_size = size_of(memory);
    if (!is_large(old_size) && !is_large(size)) {
        void* block = std::realloc(static_cast<char*>(memory) - header, size + header);
        if (block == nullptr) return nullptr;
        std::memcpy(block, &size, sizeof size);
        return static_cast<char*>(block) + header;
    }
    void* moved = allocate(size, file, line);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, memory, std::min(old_size, size));
    release(memory, file, line);
    return moved;
}

}  // namespace

bool use_large_pages_for_crypto() { return CRYPTO_set_mem_functions(allocate, reallocate, release) == 1; }

}  // namespace mlv::platform
