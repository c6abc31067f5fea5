#pragma once
// The bar of controls under the tabs. Its buttons' actions are the window's.

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace mlv::shell {

class BottomBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomBar(const QString& running_as, QWidget* parent = nullptr);

    QLineEdit* interval() const { return interval_; }
    QCheckBox* autostart() const { return autostart_; }
    QPushButton* run_once() const { return run_once_; }
    QPushButton* check_all() const { return check_all_; }
    QPushButton* start() const { return start_; }
    QPushButton* stop() const { return stop_; }
    QPushButton* clear_logs() const { return clear_logs_; }
    QPushButton* save_all() const { return save_all_; }

    // Continuous sync on: Start disabled and Stop enabled; off: the reverse.
    void show_auto_sync(bool running);

private:
    QLineEdit* interval_;
    QCheckBox* autostart_;
    QPushButton* run_once_;
    QPushButton* check_all_;
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* clear_logs_;
    QPushButton* save_all_;
};

}  // namespace mlv::shell
