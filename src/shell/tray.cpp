#include "shell/tray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "config/app_title.h"

namespace mlv::shell {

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
    connect(menu_, &QMenu::aboutToShow, this, &Tray::refresh_menu);
    refresh_menu();

    icon_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(image)), this);
    icon_->setObjectName(QStringLiteral("MarlevoSync"));
    icon_->setToolTip(QString::fromUtf8(config::app_title) + QStringLiteral(" - Running"));
    icon_->setContextMenu(menu_);
}

Tray::~Tray() {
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

}  // namespace mlv::shell
