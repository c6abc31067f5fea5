#pragma once
// The tray icon: its picture, tooltip and menu, and its set-up once a tray host is
// there. The menu's actions are the window's; the enabled rules read the
// continuous-sync switch each time the menu opens.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace mlv::shell {

struct TrayActions {
    std::function<void()> show_window;
    std::function<void()> run_once;
    std::function<void()> start_auto;
    std::function<void()> stop_auto;
    std::function<void()> exit_application;
};

class Tray : public QObject {
    Q_OBJECT
public:
    Tray(const QImage& image, const std::atomic<bool>& auto_enabled, TrayActions actions, QObject* parent = nullptr);
    ~Tray() override;

    void show();
    void hide();
    // A balloon; ignored where the desktop shows none.
    void notify(const QString& title, const QString& text);

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }
    QAction* start_action() const { return start_; }
    QAction* stop_action() const { return stop_; }

    // The enabled rules, as applied when the menu opens.
    void refresh_menu();

private:
    const std::atomic<bool>& auto_enabled_;
    TrayActions actions_;
    QMenu* menu_;
    QSystemTrayIcon* icon_;
    QAction* start_;
    QAction* stop_;
};

// How the window's tray comes up.
struct TraySetUp {
    std::function<bool()> available;  // whether the desktop has a tray host now
    const std::atomic<bool>& auto_enabled;
    TrayActions actions;
    std::function<void(std::unique_ptr<Tray>)> ready;  // takes the shown tray
    std::function<void(const std::string&)> report;    // how the set-up went, for the status pane
};

// Shows the tray with the program's icon once a tray host is there. A host that
// starts after the program (a session still coming up) gets a few chances, a second
// apart, before the program goes on without an icon; the retries end with `context`.
void set_up_tray(QObject* context, TraySetUp set_up);

}  // namespace mlv::shell
