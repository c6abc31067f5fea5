/*
 * Lists, resends or discards the rows a service refused. The command line is matched against a
 * table of switches, and one shared path then checks the configuration number, the IDs and the _id
 * and, where the table asks for it, claims the folder before the command's function runs. Retry
 * and discard afterwards write the new count of rows into the run status. Exit status 2 stands for
 * wrong arguments, 1 for a refusal, a failure or an incomplete result.
 */
#include "background/rejected_mode.h"

#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_dir.h"
#include "config/installation.h"
#include "config/json_file.h"
#include "config/record_fields.h"
#include "config/records.h"
#include "config/sync_claim.h"
#include "config/sync_log.h"
#include "config/sync_status.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/http/url_mask.h"
#include "engine/sync/rejected_rows.h"
#include "engine/sync/status_recorder.h"
#include "engine/values/whole_number.h"

namespace mlv::background {
namespace {

using config::Json;

constexpr std::string_view confirmed_switch = "--yes";

struct Command {
    std::string_view option;
    // The command's arguments after its switch, --yes left out; a number of an existing configuration first.
    int (*run)(const Json& api_conf, const std::vector<std::string>& ids, bool confirmed);
    bool takes_ids;
    bool claims_sync;  // it sends or removes rows
};

// The lines go to sync.log as a run's do, and to standard output.
class PrintedLog final : public engine::Logger {
public:
    void log(const std::string& message) override {
        config::append_log(message, std::time(nullptr));
        std::cout << message << '\n';
    }
};

// `at` throws without an _id; `run` turns such configurations away before a command is called.
std::string config_id(const Json& api_conf) { return config::value_text(api_conf.at("_id")); }

// The configuration's count of rows set aside, into the run status the window shows.
void note_count(const Json& api_conf) {
    // Without a count the run status stays untouched, so an unknown number is not shown as zero.
    if (const auto count = engine::rejected_count(api_conf))
        engine::StatusRecorder(config::config_file(config::sync_status_file), {}).set_rows_rejected(config_id(api_conf),
                                                                                                   *count);
}

// The two unnamed parameters keep the signature the command table needs.
int list(const Json& api_conf, const std::vector<std::string>&, bool) {
    const auto rows = engine::list_rejected(api_conf);
    if (rows.empty()) {
        std::cout << "No rejected rows.\n";
        return 0;
    }
    std::cout << "ID  When  Status  Answer  Cursor  Key columns\n" << engine::rejected_list_text(rows);
    return 0;
}

int retry(const Json& api_conf, const std::vector<std::string>&, bool) {
    PrintedLog log;
    try {
        const auto outcome = engine::retry_rejected(
            api_conf, log, engine::delivery_limits(config::read_installation_settings()), std::time(nullptr));
        note_count(api_conf);
        // Rows refused again make the status 1, so a script can tell a partial retry from a
        // complete one.
        return outcome.rejected == 0 ? 0 : 1;
    } catch (const std::exception&) {
        // The attempt may have changed the stored rows before it failed, so they are counted again
        // before the exception goes on to `run`, which prints it.
        note_count(api_conf);
        throw;
    }
}

int discard(const Json& api_conf, const std::vector<std::string>& ids, bool confirmed) {
    std::vector<long long> numbers;
    // All IDs are read before anything is asked or removed: with "5 x" the command ends at "x" and
    // row 5 stays.
    for (const std::string& id : ids) {
        const auto number = engine::whole_number(Json(id));
        if (!number || *number < 1) {
            std::cerr << "'" << id << "' is not the ID of a rejected row (--rejected lists them).\n";
            return 2;
        }
        numbers.push_back(*number);
    }
    // Masked because the text goes to the screen and to sync.log.
    const std::string url = engine::masked_url(config::read_api_config(api_conf, config::Defaults::engine).url);
    if (!confirmed) {
        std::cout << "Discard " << numbers.size() << " rejected rows of " << url
                  << "? They will never be sent. Type yes to confirm: " << std::flush;
        std::string answer;
        // End of input counts as a no, so a script without --yes discards nothing. The answer must
        // be exactly "yes"; "Yes" or "y" does not do.
        if (!std::getline(std::cin, answer) || answer != "yes") {
            std::cout << "Nothing discarded.\n";
            return 1;
        }
    }
    const long long removed = engine::discard_rejected(api_conf, numbers);
    PrintedLog().log("Discarded " + std::to_string(removed) + " rejected rows of " + url + ".");
    note_count(api_conf);
    // Fewer rows removed than IDs given is reported as 1: three IDs with two rows removed, for
    // example.
    return removed == static_cast<long long>(numbers.size()) ? 0 : 1;
}

// Listing makes no claim, so it also works while another process syncs the folder.
constexpr Command commands[] = {
    {"--rejected", list, false, false},
    {"--retry-rejected", retry, false, true},
    {"--discard-rejected", discard, true, true},
};

int run(const Command& command, const std::vector<std::string>& arguments, bool confirmed) {
    const std::vector<Json> api_confs = config::read_api_config_sequence(
        config::load_json(config::config_file("api_config.json"), Json::object()));
    // Having no arguments gives no position, and the check below then returns; that is what makes
    // `begin() + 1` further down valid.
    const auto position = arguments.empty() ? std::nullopt : engine::whole_number(Json(arguments.front()));
    if (!position || *position < 1 || static_cast<std::size_t>(*position) > api_confs.size()) {
        std::cerr << command.option << " takes the number of an API configuration, 1 to " << api_confs.size()
                  << ".\n";
        return 2;
    }
    const std::vector<std::string> ids(arguments.begin() + 1, arguments.end());
    // Equal in both wrong cases: IDs are needed and none came, or none are taken and some came.
    if (command.takes_ids == ids.empty()) {
        std::cerr << command.option << (command.takes_ids ? " takes the IDs of the rows to discard after the number.\n"
                                                          : " takes only the number of an API configuration.\n");
        return 2;
    }
    const Json& api_conf = api_confs[static_cast<std::size_t>(*position - 1)];
    if (!api_conf.contains("_id")) {
        std::cerr << "Configuration " << *position << " has no _id yet: it keeps no rejected rows.\n";
        return 2;
    }
    // Sending or removing rows is syncing: never beside a run of the folder.
    config::SyncClaim claim;
    // The claim is declared outside this block so that it is held until the command has finished.
    if (command.claims_sync) {
        claim = config::claim_sync();
        if (!claim.lock) {
            std::cerr << claim.refusal << std::endl;
            return 1;
        }
    }
    try {
        return command.run(api_conf, ids, confirmed);
    } catch (const std::exception& e) {
        std::cerr << "Rejected rows: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace

// The first switch found decides, and what follows it belongs to it; arguments before it are
// ignored. "--discard-rejected 2 5 7 --yes" gives the arguments 2, 5, 7 with `confirmed` set, and
// `run` then takes configuration 2 and the IDs 5 and 7.
std::optional<int> run_rejected_command(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const Command& command : commands) {
            if (std::string_view(argv[i]) != command.option) continue;
            std::vector<std::string> arguments;
            bool confirmed = false;
            for (int j = i + 1; j < argc; ++j) {
                // --yes may stand anywhere after the switch, and taking it out here keeps it from
                // being read as a number or an ID.
                if (std::string_view(argv[j]) == confirmed_switch) confirmed = true;
                else arguments.emplace_back(argv[j]);
            }
            return run(command, arguments, confirmed);
        }
    }
    return std::nullopt;
}

}  // namespace mlv::background
