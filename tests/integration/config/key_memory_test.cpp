// The data key and the wrapping key leave no copy in this process's memory outside the
// one page kept for the data key, which core dumps leave out: no cache in the heap, no
// freed temporary still holding key bytes for a dump, a swap file or a later reader.
#ifdef __linux__

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/base64url.h"
#include "config/json_file.h"
#include "config/protection.h"
#include "config_folder.h"

// A sanitizer keeps freed blocks unchanged in quarantine and maps terabytes of shadow
// memory: nothing this scan could read through.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MLV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MLV_SANITIZED 1
#endif
#endif

namespace {

constexpr char mask = 0x5a;
// A freed block's first 16 bytes go to the allocator's own links; its tail keeps its
// bytes, so the needles are the keys' last bytes.
constexpr std::size_t needle_size = 16;

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    bool dumped = true;
    std::string name;
};

std::vector<Mapping> mappings() {
    std::vector<Mapping> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        Mapping mapping;
        char perms[5] = {};
        unsigned long begin = 0, end = 0;
        if (line.starts_with("VmFlags:")) {
            if (!found.empty()) found.back().dumped = (line + " ").find(" dd ") == std::string::npos;
        } else if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) == 3) {
            mapping.begin = begin;
            mapping.end = end;
            mapping.readable = perms[0] == 'r';
            const auto path = line.find_first_of("/[");
            mapping.name = path == std::string::npos ? "anonymous" : line.substr(path);
            found.push_back(mapping);
        }
    }
    return found;
}

// The last bytes of a secret, masked so that the test keeps no clear copy of its own.
std::string masked_tail(std::string& secret) {
    std::string tail = secret.substr(secret.size() - needle_size);
    for (char& c : tail) c ^= mask;
    for (char& c : secret) c ^= mask;
    return tail;
}

// Where the needles occur in memory that a core dump would hold.
std::vector<std::string> dumped_copies(const std::vector<std::string>& needles) {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    const std::size_t span = chunk + needle_size;
    auto* buffer = static_cast<char*>(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    const int memory = open("/proc/self/mem", O_RDONLY);
    std::vector<std::string> copies;
    for (const Mapping& mapping : mappings()) {
        if (!mapping.readable || !mapping.dumped || mapping.name == "[vvar]" || mapping.name == "[vsyscall]" ||
            reinterpret_cast<std::uintptr_t>(buffer) == mapping.begin) {
            continue;
        }
        for (std::uintptr_t at = mapping.begin; at < mapping.end; at += chunk) {
            const ssize_t got = pread(memory, buffer, std::min<std::uintptr_t>(span, mapping.end - at),
                                      static_cast<off_t>(at));
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) buffer[i] ^= mask;
            for (std::size_t n = 0; n < needles.size(); ++n) {
                if (memmem(buffer, static_cast<std::size_t>(got), needles[n].data(), needles[n].size()) != nullptr) {
                    copies.push_back("needle " + std::to_string(n) + " in " + mapping.name);
                }
            }
        }
    }
    close(memory);
    std::memset(buffer, 0, span);
    munmap(buffer, span);
    return copies;
}

using KeyMemory = ConfigFolderTest;

TEST_F(KeyMemory, KeysLeaveNoCopyOutsideTheKeptPage) {
#ifdef MLV_SANITIZED
    GTEST_SKIP() << "built with a sanitizer";
#endif
    const std::string stored = mlvutil::encrypt_value("credential");
    std::vector<std::string> needles;
    std::string data_key = mlvutil::generate_or_load_key();
    std::string data_bytes = *mlv::config::base64url_decode(data_key);
    const std::string key_file = read("key.dat");
    std::string wrapping_key = mlvutil::derive_key(
        mlv::config::load_json(file("installation.json"), {}).at("key_passphrase").get<std::string>(),
        key_file.substr(0, 16));
    std::string wrapping_bytes = *mlv::config::base64url_decode(wrapping_key);
    for (std::string* secret : {&data_key, &data_bytes, &wrapping_key, &wrapping_bytes}) {
        needles.push_back(masked_tail(*secret));
    }

    // Forgotten, opened again from key.dat and used both ways: every path a key takes
    // after its creation, with nothing of the test's own in between.
    mlvutil::forget_key();
    ASSERT_EQ(mlvutil::decrypt_value(stored), "credential");
    ASSERT_EQ(mlvutil::decrypt_value(mlvutil::encrypt_value("other")), "other");

    EXPECT_EQ(dumped_copies(needles), std::vector<std::string>{})
        << "needles: 0 data key, 1 its bytes, 2 wrapping key, 3 its bytes";
    // The scan finds a copy where there is one: the test's own, unmasked.
    for (char& c : data_key) c ^= mask;
    EXPECT_FALSE(dumped_copies({needles[0]}).empty());
    for (char& c : data_key) c ^= mask;
}

}  // namespace

#endif
