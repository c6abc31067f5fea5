// One sync run from the configuration folder in use, as background mode would do it,
// timing the phases by the moment each phase's message is logged. Prints one line of
// key=value figures (seconds).
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "config/config_dir.h"
#include "config/filter_merge.h"
#include "config/json_file.h"
#include "config/protection.h"
#include "config/records.h"
#include "engine/sync/sync_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using mlv::config::Json;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    mlv::config::get_config_dir();
    const Json db = mlv::config::load_json(mlv::config::config_file("db_config.json"), Json::object());
    std::vector<Json> apis = mlv::config::read_api_config_sequence(
        mlv::config::load_json(mlv::config::config_file("api_config.json"), Json::object()));
    // --without-ledger: configurations without an _id keep no delivery ledger (the program
    // gives each one an _id, so only this harness can run without one), for the ledger's cost.
    if (argc > 1 && std::string(argv[1]) == "--without-ledger")
        for (Json& api : apis) api.erase("_id");

    std::mutex mutex;
    Clock::time_point fetched, built, delivered;
    mlv::engine::SyncEngine engine([&] { return db; }, [&] { return apis; },
                                   [&](const std::string& message) {
                                       const auto now = Clock::now();
                                       std::lock_guard lock(mutex);
                                       if (message.starts_with("Fetched ")) fetched = now;
                                       if (message.find("] Built ") != std::string::npos) built = now;
                                       if (message.starts_with("Successfully sent") || message.starts_with("Batch API"))
                                           delivered = now;
                                       if (message.starts_with("Sync error") || message.starts_with("API Error"))
                                           std::cerr << message << '\n';
                                   },
                                   [&](const std::vector<Json>& given, const std::vector<Json>& started) {
                                       mlv::config::merge_last_run_filters(apis, given, started);
                                   });

    // A continuously syncing process has opened the data key in its first run and keeps
    // it. One untimed pair brings this process there; the timed pair that follows costs
    // what a continuous run's own pair does.
    const auto unprotect_both = [&db] {
        mlvutil::decrypt_value(db.value("user", ""));
        mlvutil::decrypt_value(db.value("password", ""));
    };
    unprotect_both();
    const auto keys_start = Clock::now();
    unprotect_both();
    const auto keys_end = Clock::now();

    const auto start = Clock::now();
    engine.run_once();
    const auto end = Clock::now();

    std::cout << "run=" << seconds_between(start, end) << " fetch=" << seconds_between(start, fetched)
              << " build=" << seconds_between(fetched, built) << " deliver=" << seconds_between(built, delivered)
              << " keys=" << seconds_between(keys_start, keys_end) << '\n';
    return delivered == Clock::time_point{} ? 1 : 0;
}
