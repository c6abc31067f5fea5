#include "shell/launch.h"

#include <iostream>

#include <QApplication>
#include <QSystemTrayIcon>

#include "editors/qt_dialogs.h"
#include "shell/admin_gate.h"
#include "shell/app.h"
#include "shell/platform_checks.h"

namespace mlv::shell {

int launch_main_app(char* program_name) {
    // Qt would read its own switches (-platform, -style, ...) from the arguments; no
    // argument but --background has a meaning here, so Qt sees only the program's name.
    int qt_argc = 1;
    char* qt_argv[] = {program_name, nullptr};
    QApplication application(qt_argc, qt_argv);
    // The window hides instead of closing and the tray menu is the way out: closing
    // a dialog or the menu while the window is hidden must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    std::cout << (QSystemTrayIcon::isSystemTrayAvailable() ? "Tray support available." : "Tray support not available.")
              << std::endl;

    editors::QtDialogs dialogs;
    PlatformChecks checks = system_checks();
    if (!pass_admin_gate(checks, dialogs)) return 0;
    App app(dialogs, std::move(checks));
    app.show();
    return application.exec();
}

}  // namespace mlv::shell
