// GoogleTest main with a QApplication on the offscreen platform and a private
// configuration folder for the credential key.

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir config_dir;
    if (!config_dir.isValid()) {
        return 1;
    }
    qputenv("MARLEVO_CONFIG_DIR", config_dir.path().toUtf8());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
