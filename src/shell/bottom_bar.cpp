/*
 * Lays the controls out in one row and keeps Start and Stop from being enabled together. The bar
 * connects no signals; its owner reaches the buttons through the getters and calls show_auto_sync
 * when the state of continuous sync changes.
 */
#include "shell/bottom_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editors/widget_size.h"

namespace mlv::shell {
namespace {

// Adds `widget` with `before` and `after` pixels of space around it.
template <typename Widget>
Widget* place(QHBoxLayout* layout, Widget* widget, int before, int after) {
    layout->addSpacing(before);
    layout->addWidget(widget);
    layout->addSpacing(after);
    // Returning the widget with its own type lets the constructor store the pointer in the same
    // statement.
    return widget;
}

}  // namespace

BottomBar::BottomBar(const QString& running_as, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // With no default spacing only the gaps given to place count: 5 after one button and 5 before
    // the next make 10 pixels.
    layout->setSpacing(0);

    layout->addWidget(new QLabel(QStringLiteral("Interval (minutes):"), this));
    interval_ = place(layout, new QLineEdit(QStringLiteral("5"), this), 4, 12);
    editors::set_width_chars(*interval_, 6);
    autostart_ = place(layout, new QCheckBox(QStringLiteral("Auto-start with Windows"), this), 0, 0);
    auto* running_as_label = place(layout, new QLabel(QStringLiteral("Running as: ") + running_as, this), 20, 20);
    running_as_label->setStyleSheet(QStringLiteral("color: blue;"));
    run_once_ = place(layout, new QPushButton(QStringLiteral("Run Once Now"), this), 5, 5);
    start_ = place(layout, new QPushButton(QStringLiteral("Start Auto Sync"), this), 5, 5);
    stop_ = place(layout, new QPushButton(QStringLiteral("Stop"), this), 5, 5);
    check_all_ = place(layout, new QPushButton(QStringLiteral("Check all"), this), 5, 5);
    // Takes up the spare width, which pushes Clear Logs and Save All to the right edge.
    layout->addStretch(1);
    clear_logs_ = place(layout, new QPushButton(QStringLiteral("Clear Logs"), this), 0, 0);
    save_all_ = place(layout, new QPushButton(QStringLiteral("Save All"), this), 0, 0);

    show_auto_sync(false);
}

void BottomBar::show_auto_sync(bool running) {
    start_->setEnabled(!running);
    stop_->setEnabled(running);
}

}  // namespace mlv::shell
