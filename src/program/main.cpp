/*
 * Prepares the process and the configuration folder, then hands over to one mode and returns its
 * status. The modes are tried in a fixed order: preview, check, the rejected command, a headless
 * start and last the window. Just a missing configuration folder ends the start early; failing to
 * restrict the folder or its files is printed and the start goes on.
 */
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "background/background_mode.h"
#include "background/check_mode.h"
#include "background/once_mode.h"
#include "background/preview_mode.h"
#include "background/rejected_mode.h"
#include "background/service_mode.h"
#include "config/config_dir.h"
#include "config/json_file.h"
#include "platform/console.h"
#include "platform/crypto_memory.h"
#include "platform/environment.h"
#include "platform/folder_access.h"
#include "program/window_start.h"

namespace {

// The starts without a window, by their switch; the first switch given decides.
struct HeadlessStart {
    std::string_view option;
    int (*run)();
    // Printed before the exception's text when the run throws.
    const char* failure;
};

constexpr HeadlessStart headless_starts[] = {
    {"--background", mlv::background::run_background_mode, "Background mode failed: "},
    {"--once", mlv::background::run_once_mode, "The sync run failed: "},
    {"--service", mlv::background::run_service_mode, "The service failed: "},
};

const HeadlessStart* chosen_start(int argc, char** argv) {
    // The arguments form the outer loop, so their order decides and not that of the table:
    // "--service --once" runs the service.
    for (int i = 1; i < argc; ++i) {
        for (const HeadlessStart& start : headless_starts) {
            if (std::string_view(argv[i]) == start.option) return &start;
        }
    }
    return nullptr;
}

// The value after --preview; empty text when it is the last argument.
std::optional<std::string> preview_switch(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // An empty text still counts as given and starts the preview; nullopt means that the
        // switch is absent. The next argument is taken as it is, even when it begins with a dash.
        if (std::string_view(argv[i]) == "--preview") return i + 1 < argc ? argv[i + 1] : "";
    }
    return std::nullopt;
}

// The configuration number after --check; empty text when none follows.
std::optional<std::string> check_switch(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--check") continue;
        // A following switch is not taken for the number: "--check 2" gives "2", while "--check
        // --once" gives empty text and still runs the check.
        return i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("-") ? argv[i + 1] : "";
    }
    return std::nullopt;
}

// The installed folder, %ProgramData%\MarlevoSync, holds the secrets of the machine's
// sync: the administrators' alone, also when an earlier start left it open.
void restrict_installed_folder() {
    const auto& folder = mlv::config::get_config_dir();
    // A configuration folder other than the one derived from ProgramData keeps its access rights.
    if (folder != mlv::config::choose_config_dir(std::nullopt, {}, mlv::platform::env_path("ProgramData"))) return;
    mlv::platform::restrict_folder_to_administrators(folder);
}

}  // namespace

int main(int argc, char** argv) {
    // These three calls come before the first use of the configuration folder and before anything
    // is printed.
    mlv::platform::keep_memory_out_of_dumps();
    mlv::platform::use_large_pages_for_crypto();
    mlv::platform::attach_parent_console();
    try {
        // Called for its failure alone: without a folder nothing below can work, so the start ends
        // here with status 1.
        mlv::config::get_config_dir();
    } catch (const std::exception& e) {
        std::cerr << "Cannot create the configuration folder: " << e.what() << '\n';
        return 1;
    }
    // This step and the next have a try block each, so that a failure in one does not skip the
    // other.
    try {
        restrict_installed_folder();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    }
    try {
        mlv::config::restrict_secret_files(mlv::config::get_config_dir());
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    }
    // Preview and check win over the headless switches wherever they stand: "--once --preview 1"
    // previews.
    if (const auto preview = preview_switch(argc, argv)) return mlv::background::run_preview_mode(*preview);
    if (const auto check = check_switch(argc, argv)) return mlv::background::run_check_mode(*check);
    // An empty result means that the command line was not one for this mode, and the start goes
    // on.
    if (const auto done = mlv::background::run_rejected_command(argc, argv)) return *done;
    const HeadlessStart* start = chosen_start(argc, argv);
    if (start == nullptr) return mlv::program::start_window(argv[0]);
    try {
        return start->run();
    } catch (const std::exception& e) {
        std::cerr << start->failure << e.what() << '\n';
        return 1;
    }
}
