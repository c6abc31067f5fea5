// Cost of one protection and one unprotection of a credential (each reads key.dat
// and runs scrypt); every engine run pays two of each.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "config/protection.h"

namespace {

// A private configuration folder whose key.dat exists before timing starts.
class KeyFolder {
public:
    KeyFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mlv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        ::setenv("MARLEVO_CONFIG_DIR", root_.c_str(), 1);
        protected_ = mlvutil::encrypt_value("db_user");
    }
    ~KeyFolder() { std::filesystem::remove_all(root_); }
    const std::string& protected_value() const { return protected_; }

private:
    std::filesystem::path root_;
    std::string protected_;
};

void BM_EncryptValue(benchmark::State& state) {
    const KeyFolder folder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mlvutil::encrypt_value("db_password"));
    }
}
BENCHMARK(BM_EncryptValue)->Unit(benchmark::kMillisecond);

void BM_DecryptValue(benchmark::State& state) {
    const KeyFolder folder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mlvutil::decrypt_value(folder.protected_value()));
    }
}
BENCHMARK(BM_DecryptValue)->Unit(benchmark::kMillisecond);

}  // namespace
