#pragma once
// A configuration folder, a receiver and the built program in background mode.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/json_file.h"
#include "recording_server.h"
#include "support/child_process.h"
#include "support/temp_config_folder.h"

namespace mlv::test {

class BackgroundFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Probe endpoints that pass at the name-resolution stage (localhost), or fail everywhere.
    // `extra` settings go in beside the loopback probes.
    void write_installation(bool online, const config::Json& extra = config::Json::object());
    void write_db_config();
    // The protected form of `secret` under the folder's key, as mlv-protect makes it.
    std::string protect(const std::string& secret) const;
    void write_api_configs(const config::Json& configs);
    void write_auto_config(const std::string& text);

    // The built program with `args` on the configuration folder, left running or run to its end.
    std::unique_ptr<ChildProcess> start_program() const;
    ChildResult run_program(const std::vector<std::string>& args) const;
    config::Json read_file_json(const std::string& name) const;
    std::string log_text() const;
    // Waits until sync.log holds `needle` at least `count` times.
    bool wait_for_log(const std::string& needle, std::size_t count, std::chrono::milliseconds timeout) const;
    std::string table_name(const std::string& stem) const;

    // Named to the program through its environment only.
    const TempConfigFolder folder_{{.installation = std::nullopt, .set_env = false}};
    const std::filesystem::path dir_ = folder_.path();
    RecordingServer server_;
};

std::size_t count_of(const std::string& text, const std::string& needle);

}  // namespace mlv::test
