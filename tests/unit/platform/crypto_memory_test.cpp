// OpenSSL's memory through our allocator: blocks keep their bytes as they move between
// malloc and the huge-page mappings, and a derivation through a 16 MiB table is exact.
// The kept key's page and the process stay out of core dumps.
#ifndef _WIN32

#include "platform/crypto_memory.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace mlv::platform {
namespace {

// Checks the bytes that write_pattern stores. Each value depends only on its index, so a block
// filled in two parts can be checked from 0 in one pass; index 37 holds 259 mod 256 = 3.
bool holds_pattern(const unsigned char* block, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (block[i] != static_cast<unsigned char>(i * 7)) return false;
    return true;
}

// Fills [from, to) by absolute index, which lets a grown block receive only its new tail.
void write_pattern(unsigned char* block, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) block[i] = static_cast<unsigned char>(i * 7);
}

TEST(CryptoMemory, BlocksKeepTheirBytesAndTheDerivationStaysExact) {
    // Has to come before anything in this process allocates through OpenSSL, which refuses new
    // memory functions after its first allocation.
    ASSERT_TRUE(use_large_pages_for_crypto()) << "OpenSSL allocated before the allocator was set";

    constexpr std::size_t small = 100, large = std::size_t{8} << 20;
    auto* block = static_cast<unsigned char*>(OPENSSL_malloc(small));
    ASSERT_NE(block, nullptr);
    write_pattern(block, 0, small);
    block = static_cast<unsigned char*>(OPENSSL_realloc(block, large));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holds_pattern(block, small)) << "small to large";
    // Only the tail is written, so the next check still depends on the 100 bytes carried over from
    // the small block.
    write_pattern(block, small, large);
    block = static_cast<unsigned char*>(OPENSSL_realloc(block, large + 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holds_pattern(block, large)) << "large to large";
    // Shrinks to 50 bytes: the copy must be bounded by the new size, not by the old one of more
    // than 8 MiB.
    block = static_cast<unsigned char*>(OPENSSL_realloc(block, small / 2));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holds_pattern(block, small / 2)) << "large to small";
    OPENSSL_free(block);

    // The scrypt test vector with N = 16384, r = 8, p = 1.
    const std::string password = "pleaseletmein", salt = "SodiumChloride";
    std::array<unsigned char, 64> key{};
    // The table takes 128 * N * r = 128 * 16384 * 8 bytes, which is 16 MiB. The 0 selects
    // OpenSSL's default memory limit.
    ASSERT_EQ(EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                             salt.size(), 16384, 8, 1, 0, key.data(), key.size()),
              1);
    constexpr std::array<unsigned char, 16> expected_start = {0x70, 0x23, 0xbd, 0xcb, 0x3a, 0xfd, 0x73, 0x48,
                                                              0x46, 0x1c, 0x06, 0xcd, 0x81, 0xfd, 0x38, 0xeb};
    // The first 16 of the 64 bytes are enough, because each output block of scrypt depends on the
    // whole mixed table.
    EXPECT_EQ(std::memcmp(key.data(), expected_start.data(), expected_start.size()), 0);
}

#ifdef __linux__
// The VmFlags of the mapping that holds `address`.
std::string flags_of_mapping_at(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    // smaps gives a range line for each mapping and then its fields, so inside remembers whether
    // the fields being read belong to the wanted mapping.
    while (std::getline(smaps, line)) {
        unsigned long begin = 0, end = 0;
        if (line.starts_with("VmFlags:")) {
            // The added space lets a search for " dd " match the last flag on the line too.
            if (inside) return line + " ";
        } else if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
            inside = at >= begin && at < end;
        }
    }
    return "";
}

TEST(CryptoMemory, KeptKeysAndTheProcessStayOutOfCoreDumps) {
    {
        const KeyPage page;
        ASSERT_GE(page.size(), 4096u);
        page.data()[page.size() - 1] = 'k';
        // dd is the kernel's mark for a mapping left out of core dumps.
        EXPECT_NE(flags_of_mapping_at(page.data()).find(" dd "), std::string::npos) << flags_of_mapping_at(page.data());
    }
    // The dumpable setting belongs to the whole process, so a child changes it and the test runner
    // keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        keep_memory_out_of_dumps();
        // _exit skips the exit handlers and the buffered output inherited from the parent; the
        // exit code carries the result.
        _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the process is still dumpable";
}
#endif

}  // namespace
}  // namespace mlv::platform

#endif
