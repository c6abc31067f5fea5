// A damaged settings file: said at start, and kept aside by the save that replaces it.
#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QPushButton>

#include "config/config_dir.h"
#include "shell/bottom_bar.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using DamagedFilesTest = ShellTest;

TEST_F(DamagedFilesTest, AreSaidAtStartAndKeptBySaveAll) {
    const std::string damaged = "[\n  {\"url\": \"http://127.0.0.1:1/a\",}\n]";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the window reads it.
    std::ofstream(config::config_file("api_config.json"), std::ios::binary) << damaged;
    const QString message = QStringLiteral(
        "api_config.json is not valid JSON (line 2, column 34: syntax error while parsing object key - "
        "unexpected '}'; expected string literal). The file is kept as it is.");

    auto& window = make_app();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "warning");
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(message + QStringLiteral("\n")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(pane().contains(message));

    window.bottom_bar()->save_all()->click();
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(config::get_config_dir())) {
        if (!entry.path().filename().string().starts_with("api_config.json.damaged-")) continue;
        ++kept;
        std::ifstream in(entry.path(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
        // The folder is shared by the tests of the process and SetUp does not remove these copies,
        // so one left here would spoil a later count.
        std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(read_config("api_config.json"), config::Json::array());
}

}  // namespace
}  // namespace mlv::test
