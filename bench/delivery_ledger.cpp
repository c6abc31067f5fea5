// The delivery ledger's own costs: recording one accepted row per transaction (what
// one-by-one delivery adds to each request), and the file's size after days of 40,000
// punches a day with a 3-day look back, pruned at each run as a run prunes it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/delivery_ledger.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::DeliveryLedger;
using mlv::config::LedgerEntry;

fs::path fresh_file(const char* name) {
    const fs::path folder = fs::temp_directory_path() / ("mlv-ledger-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / name;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    return file;
}

std::string fingerprint(long long n) {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", n * 0x9E3779B97F4A7C15ULL, n);
    return hex;
}

std::string punch_time(long long second) {
    char text[48];
    std::snprintf(text, sizeof text, "2024-05-%02lldT%02lld:%02lld:%02lld", 1 + second / 86400, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return text;
}

void RecordOneRowPerTransaction(benchmark::State& state) {
    DeliveryLedger ledger(fresh_file("record.db"));
    long long n = 0;
    for (auto _ : state) {
        ++n;
        ledger.record("c", "punches", {{fingerprint(n), punch_time(n), static_cast<double>(n)}}, 1000);
    }
}
BENCHMARK(RecordOneRowPerTransaction)->Iterations(2000);

// A backlog of 100,000 rows recorded in batches of 1,000, one transaction each, as one
// `--once` run with catch-up records it (nothing is pruned within a run).
void RecordBacklogInBatchesOfAThousand(benchmark::State& state) {
    constexpr long long rows = 100000;
    constexpr long long batch = 1000;
    for (auto _ : state) {
        DeliveryLedger ledger(fresh_file("backlog.db"));
        for (long long first = 0; first < rows; first += batch) {
            std::vector<LedgerEntry> entries;
            for (long long n = first; n < first + batch; ++n)
                entries.push_back({fingerprint(n), std::to_string(n), static_cast<double>(n)});
            ledger.record("c", "punches", entries, 1000);
        }
    }
}
BENCHMARK(RecordBacklogInBatchesOfAThousand)->Iterations(1)->Unit(benchmark::kMillisecond);

// Four days of 40,000 punches (one every 2.16 s), delivered in runs of 5,000 rows, each run
// pruning behind a 3-day window; reports the file's size at the end.
void SizeAfterDaysWithThreeDayLookBack(benchmark::State& state) {
    constexpr long long per_day = 40000;
    constexpr long long days = 4;
    constexpr double window = 3 * 86400.0;
    constexpr long long batch = 5000;
    for (auto _ : state) {
        const fs::path file = fresh_file("size.db");
        {
            DeliveryLedger ledger(file);
            for (long long first = 0; first < per_day * days; first += batch) {
                std::vector<LedgerEntry> entries;
                for (long long n = first; n < first + batch; ++n) {
                    const long long second = n * 86400 / per_day;
                    entries.push_back({fingerprint(n), punch_time(second), static_cast<double>(second)});
                }
                const double watermark = static_cast<double>((first + batch - 1) * 86400 / per_day);
                ledger.prune("c", "punches", watermark - window, "", 0);
                ledger.record("c", "punches", entries, 1000);
            }
        }
        state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
        state.counters["wal_MB"] = fs::exists(file.string() + "-wal")
                                       ? static_cast<double>(fs::file_size(file.string() + "-wal")) / 1e6
                                       : 0;
    }
}
BENCHMARK(SizeAfterDaysWithThreeDayLookBack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
