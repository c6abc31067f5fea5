// Every test process gets its own configuration folder with loopback probe endpoints
// and its own start-at-logon folder, and a QApplication on the offscreen platform.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

#include "support/temp_config_folder.h"

int main(int argc, char** argv) {
    // No host name to resolve, so connectivity fails at once.
    const mlv::test::TempConfigFolder config_dir(
        {.installation = nlohmann::ordered_json{{"key_passphrase", "GUITESTPASSPHRASE"}, {"resolution_host", ""}},
         .subfolder = "config"});
    setenv("XDG_CONFIG_HOME", (config_dir.root() / "xdg").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
