/*
 * Puts the program's icon and menu into the system tray. set_up_tray checks whether a tray is
 * available and, while it is not, tries again by timer without blocking the event loop. Once there
 * is one, the finished Tray goes to the `ready` callback; success, failure and giving up are told
 * through `report`. The menu calls the given actions and reads the auto-sync flag each time it
 * opens.
 */
#include "shell/tray.h"

#include <exception>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include "config/app_title.h"
#include "shell/tray_icon_image.h"

namespace mlv::shell {
namespace {

constexpr int tray_setup_attempts = 5;
constexpr int tray_retry_ms = 1000;

// With 5 attempts spaced 1000 ms apart, the checks fall at about 0, 1, 2, 3 and 4 seconds, and the
// last one reports instead of waiting again. An exception during creation is reported at once and
// not retried.
void try_tray_setup(QObject* context, const std::shared_ptr<const TraySetUp>& set_up, int attempts_left) {
    if (!set_up->available()) {
        if (attempts_left > 1) {
            // `context` is the timer's receiver, so a pending retry is dropped when it is
            // destroyed. The shared pointer keeps the callbacks alive between attempts.
            QTimer::singleShot(tray_retry_ms, context, [context, set_up, attempts_left] {
                try_tray_setup(context, set_up, attempts_left - 1);
            });
            return;
        }
        set_up->report("Tray support not available (install a system tray host and the Qt 6 platform plugins).");
        return;
    }
    try {
        auto tray = std::make_unique<Tray>(create_tray_icon(system_font_folders()), set_up->auto_enabled,
                                           set_up->actions);
        tray->show();
        set_up->ready(std::move(tray));
        set_up->report("✅ System tray icon initialized successfully.");
    } catch (const std::exception& e) {
        set_up->report(std::string("Tray setup failed: ") + e.what());
    }
}

}  // namespace

Tray::Tray(const QImage& image, const std::atomic<bool>& auto_enabled, TrayActions actions, QObject* parent)
    : QObject(parent), auto_enabled_(auto_enabled), actions_(std::move(actions)), menu_(new QMenu()) {
    setObjectName(QStringLiteral("MarlevoSync"));
    const auto add = [this](const char* text, const std::function<void()>& action) {
        QAction* item = menu_->addAction(QString::fromUtf8(text));
        connect(item, &QAction::triggered, this, [action] { action(); });
        return item;
    };
    add("Show Window (Login Required)", actions_.show_window);
    add("Run Once Now", actions_.run_once);
    start_ = add("Start Auto Sync", actions_.start_auto);
    stop_ = add("Stop Auto Sync", actions_.stop_auto);
    menu_->addSeparator();
    add("Exit Application", actions_.exit_application);
    // Nothing tells the tray when the flag changes, so the Start and Stop items are brought up to
    // date just before the menu appears.
    connect(menu_, &QMenu::aboutToShow, this, &Tray::refresh_menu);
    refresh_menu();

    icon_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(image)), this);
    icon_->setObjectName(QStringLiteral("MarlevoSync"));
    icon_->setToolTip(QString::fromUtf8(config::app_title) + QStringLiteral(" - Running"));
    icon_->setContextMenu(menu_);
}

Tray::~Tray() {
    // The icon goes first because it still refers to the menu. QSystemTrayIcon does not own its
    // context menu, and this menu has no parent, so it is deleted here.
    delete icon_;
    delete menu_;
}

void Tray::show() { icon_->show(); }

void Tray::hide() { icon_->hide(); }

void Tray::notify(const QString& title, const QString& text) { icon_->showMessage(title, text); }

void Tray::refresh_menu() {
    const bool running = auto_enabled_.load();
    start_->setEnabled(!running);
    stop_->setEnabled(running);
}

void set_up_tray(QObject* context, TraySetUp set_up) {
    try_tray_setup(context, std::make_shared<const TraySetUp>(std::move(set_up)), tray_setup_attempts);
}

}  // namespace mlv::shell
