/*
 * Puts one ConfigEditor into a window of its own and reports the user's wishes as signals; it
 * stores nothing itself. Apply and Preview hand this window to the receiver and leave it open,
 * while Cancel closes it. The preview button exists only after offer_preview, and
 * show_preview_working does nothing until then.
 */
#include "editors/edit_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/config_editor.h"
#include "editors/work_off_ui.h"

namespace mlv::editors {
namespace {

constexpr int window_width = 800;
constexpr int window_height = 620;
constexpr int editor_margin_x = 10;
constexpr int buttons_margin = 12;
constexpr int button_gap = 5;

const QString preview_text = QStringLiteral("🔍 Preview");

}  // namespace

EditWindow::EditWindow(Dialogs& dialogs, const Today& today, std::optional<std::string> id, const config::Json& record,
                       QWidget* owner)
    : QWidget(owner, Qt::Window), id_(std::move(id)) {
    // Closing deletes the window together with its editor, so a pointer received through a signal
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Asks id_, because the parameter `id` has already been moved from.
    setWindowTitle(id_ ? QStringLiteral("Edit API Configuration") : QStringLiteral("Add New API Configuration"));
    resize(window_width, window_height);

    editor_ = new ConfigEditor(dialogs, today);
    editor_->load(record);
    // Read back from the editor after load, not from the record, so that a later comparison sets
    // form value against form value.
    shown_run_values_ = {{"last_run_filters", editor_->last_run_filters()}};
    // "&&" shows one ampersand rather than marking a shortcut key.
    apply_button_ = new QPushButton(QStringLiteral("✅ Apply && Close"));
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"));

    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(buttons_margin, buttons_margin, buttons_margin, buttons_margin);
    buttons_->setSpacing(button_gap);
    buttons_->addWidget(apply_button_);
    buttons_->addWidget(cancel_button_);
    buttons_->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* editor_row = new QHBoxLayout;
    editor_row->setContentsMargins(editor_margin_x, 0, editor_margin_x, 0);
    editor_row->addWidget(editor_);
    column->addLayout(editor_row, 1);
    column->addLayout(buttons_);

    connect(apply_button_, &QPushButton::clicked, this, [this] { emit apply_requested(this); });
    connect(cancel_button_, &QPushButton::clicked, this, &QWidget::close);
}

void EditWindow::offer_preview() {
    // A second call would otherwise add a second button and lose track of the first.
    if (preview_button_ != nullptr) return;
    preview_button_ = new QPushButton(preview_text);
    // After Apply and Cancel, before the stretch.
    buttons_->insertWidget(2, preview_button_);
    connect(preview_button_, &QPushButton::clicked, this, [this] { emit preview_requested(this); });
}

void EditWindow::show_preview_working(bool working) {
    if (preview_button_ != nullptr) show_working(*preview_button_, working, preview_text);
}

}  // namespace mlv::editors
