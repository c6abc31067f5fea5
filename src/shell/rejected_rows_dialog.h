#pragma once
// "Rejected rows": the rows a service refused of one configuration, with Retry and
// Discard. The list is read from the delivery ledger when the dialog opens and after
// each action; the actions run on a sync thread, never the window's.

#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "config/json_file.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace mlv::shell {

struct RejectedRowsActions {
    using Done = std::function<void(const QString& outcome)>;
    // Each starts the work and calls `done` on the UI thread with a line saying how it went.
    std::function<void(const config::Json& api_conf, Done done)> retry;
    std::function<void(const config::Json& api_conf, std::vector<long long> ids, Done done)> discard;
    QString refusal;  // why this window may not send or remove rows; empty when it may
};

class RejectedRowsDialog : public QDialog {
    Q_OBJECT
public:
    RejectedRowsDialog(config::Json api_conf, RejectedRowsActions actions, QWidget* parent = nullptr);

    QTreeWidget* table() const { return table_; }
    QPushButton* retry_button() const { return retry_button_; }
    QPushButton* discard_button() const { return discard_button_; }
    QLabel* outcome_line() const { return outcome_; }

    void reload();
    void _retry();
    void _discard();

private:
    void working(bool busy);
    void finished(const QString& outcome);

    config::Json api_conf_;
    RejectedRowsActions actions_;
    QTreeWidget* table_;
    QPushButton* retry_button_;
    QPushButton* discard_button_;
    QLabel* outcome_;
};

}  // namespace mlv::shell
