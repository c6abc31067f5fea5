// GoogleTest main with a QApplication on the offscreen platform and a private
// configuration folder for the credential key.

#include <optional>

#include <QApplication>

#include <gtest/gtest.h>

#include "support/temp_config_folder.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const mlv::test::TempConfigFolder config_dir({.installation = std::nullopt});
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
