/*
 * Lists the refused rows of one configuration and passes Retry and Discard on to the functions it
 * was given. An action disables both buttons and hands over the work; when the work reports back,
 * finished() enables them again, shows the outcome line and reads the list anew. The dialog may be
 * closed in the meantime, so the callbacks hold a guarded pointer and do nothing once it is gone.
 */
#include "shell/rejected_rows_dialog.h"

#include <exception>
#include <utility>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/wall_clock.h"
#include "engine/delivery/row_refusals.h"
#include "engine/sync/rejected_rows.h"

namespace mlv::shell {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

RejectedRowsDialog::RejectedRowsDialog(config::Json api_conf, RejectedRowsActions actions, QWidget* parent)
    : QDialog(parent),
      api_conf_(std::move(api_conf)),
      actions_(std::move(actions)),
      table_(new QTreeWidget),
      retry_button_(new QPushButton(QStringLiteral("Retry"))),
      discard_button_(new QPushButton(QStringLiteral("Discard"))),
      outcome_(new QLabel) {
    setWindowTitle(QStringLiteral("Rejected rows"));
    // Closing deletes the dialog, so it has to be created with new and a pointer to it is no
    // longer valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    table_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("When"), QStringLiteral("Status"),
                             QStringLiteral("Answer"), QStringLiteral("Cursor"), QStringLiteral("Key columns")});
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outcome_->setTextFormat(Qt::PlainText);
    outcome_->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(retry_button_);
    buttons->addWidget(discard_button_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(table_, 1);
    column->addWidget(outcome_);
    column->addLayout(buttons);
    connect(retry_button_, &QPushButton::clicked, this, [this] { _retry(); });
    connect(discard_button_, &QPushButton::clicked, this, [this] { _discard(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(820, 360);
    reload();
    // Comes after reload() so that the refusal takes the outcome line even when reading the list
    // failed. The rows stay visible; only the actions are off.
    if (!actions_.refusal.isEmpty()) {
        retry_button_->setEnabled(false);
        discard_button_->setEnabled(false);
        outcome_->setText(actions_.refusal);
    }
}

void RejectedRowsDialog::reload() {
    table_->clear();
    // A read error becomes the outcome line. finished() calls this from a callback, where an
    // exception would pass into Qt's event loop.
    try {
        for (const config::RejectedRow& row : engine::list_rejected(api_conf_)) {
            const engine::RowRefusal answer{row.status, std::string(), row.body, row.answer};
            auto* item = new QTreeWidgetItem(
                {QString::number(row.id), text(config::local_time_text(row.rejected_at, "%Y-%m-%d %H:%M:%S")),
                 QString::number(row.status), text(engine::refusal_line(answer)),
                 row.cursor_column.empty() ? QString() : text(row.cursor_column + "=" + row.cursor),
                 text(row.key_columns)});
            // The numeric id is kept as data of the first column, where _discard reads it back
            // without parsing the visible text.
            item->setData(0, Qt::UserRole, QVariant::fromValue(row.id));
            table_->addTopLevelItem(item);
        }
    } catch (const std::exception& error) {
        outcome_->setText(text(error.what()));
    }
    for (int column = 0; column < table_->columnCount(); ++column) table_->resizeColumnToContents(column);
}

void RejectedRowsDialog::working(bool busy) {
    retry_button_->setEnabled(!busy);
    discard_button_->setEnabled(!busy);
    if (busy) outcome_->setText(QStringLiteral("Working..."));
}

void RejectedRowsDialog::finished(const QString& outcome) {
    working(false);
    outcome_->setText(outcome);
    // Comes last: a good read leaves the outcome standing, while a read error replaces it.
    reload();
}

void RejectedRowsDialog::_retry() {
    // Leaves before working(true): with no action to call `done`, the buttons would stay disabled.
    if (table_->topLevelItemCount() == 0 || !actions_.retry) return;
    working(true);
    QPointer<RejectedRowsDialog> self(this);
    actions_.retry(api_conf_, [self](const QString& outcome) {
        if (self) self->finished(outcome);
    });
}

void RejectedRowsDialog::_discard() {
    std::vector<long long> ids;
    for (const QTreeWidgetItem* item : table_->selectedItems()) ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    // The ids are collected before the question, so its number matches what is passed on: three
    // selected rows ask "Discard 3 rejected rows?". With no selection there is no question.
    if (ids.empty() || !actions_.discard) return;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Discard"),
        QStringLiteral("Discard %1 rejected rows? They will never be sent.").arg(ids.size()));
    if (answer != QMessageBox::Yes) return;
    working(true);
    QPointer<RejectedRowsDialog> self(this);
    actions_.discard(api_conf_, std::move(ids), [self](const QString& outcome) {
        if (self) self->finished(outcome);
    });
}

}  // namespace mlv::shell
