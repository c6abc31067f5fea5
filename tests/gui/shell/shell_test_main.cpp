// Every test process gets its own configuration folder with loopback probe endpoints
// and its own start-at-logon folder, and a QApplication on the offscreen platform.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QApplication>

#include "config/json_file.h"

namespace {

std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mlv-gui-shell-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Connectivity fails at once on loopback: nothing listens on port 53 or 9 there, and
// there is no host name to resolve.
void write_offline_installation(const std::filesystem::path& dir) {
    const mlv::config::Json settings = {
        {"key_passphrase", "GUITESTPASSPHRASE"},
        {"resolver_endpoints", {"127.0.0.1", "127.0.0.2", "127.0.0.3"}},
        {"resolution_host", ""},
        {"probe_url", "http://127.0.0.1:9/"},
    };
    std::ofstream(dir / "installation.json") << settings.dump(2);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = make_temp_dir();
    const std::filesystem::path config_dir = root / "config";
    std::filesystem::create_directories(config_dir);
    write_offline_installation(config_dir);
    setenv("MARLEVO_CONFIG_DIR", config_dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(root);
    return status;
}
