/*
 * Builds the login form and reports its submission, leaving the check of the credentials to the
 * window. The Login button and the Return key both end in the submitted signal, after which the
 * window reads the fields and answers through set_message. Before the page is shown again, reset
 * fills in the name and empties the password and the message.
 */
#include "shell/login_page.h"

#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mlv::shell {
namespace {

// Masks with "*" instead of the style's bullet.
const QString star_mask = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");

}  // namespace

LoginPage::LoginPage(const QString& username, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Windows Login"), this);
    QFont heading_font(QStringLiteral("Segoe UI"));
    heading_font.setPointSize(12);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    layout->addWidget(heading);
    layout->addSpacing(15);

    layout->addWidget(new QLabel(QStringLiteral("Username"), this), 0, Qt::AlignLeft);
    username_ = new QLineEdit(username, this);
    layout->addSpacing(5);
    layout->addWidget(username_);
    layout->addSpacing(5);

    layout->addWidget(new QLabel(QStringLiteral("Password"), this), 0, Qt::AlignLeft);
    password_ = new QLineEdit(this);
    // Starts masked to match the unticked Show Password box.
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(star_mask);
    layout->addSpacing(5);
    layout->addWidget(password_);
    layout->addSpacing(5);

    show_password_ = new QCheckBox(QStringLiteral("Show Password"), this);
    layout->addWidget(show_password_, 0, Qt::AlignLeft);
    layout->addSpacing(10);

    message_ = new QLabel(this);
    message_->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(message_, 0, Qt::AlignLeft);

    login_button_ = new QPushButton(QStringLiteral("Login"), this);
    // Five pixels taller than the style asks for: a hint of 24 gives a minimum of 29.
    login_button_->setMinimumHeight(login_button_->sizeHint().height() + 5);
    layout->addSpacing(15);
    layout->addWidget(login_button_);
    layout->addSpacing(5);
    // Absorbs the spare height, so the form stays at the top of a tall window.
    layout->addStretch(1);

    connect(show_password_, &QCheckBox::toggled, this, &LoginPage::_toggle_password);
    // Signal to signal: the click is passed on as submitted, without its checked argument.
    connect(login_button_, &QPushButton::clicked, this, &LoginPage::submitted);
}

// The page's fields pass Return on to it; widgets outside the page, those of the
// main view included, never reach here.
void LoginPage::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit submitted();
        return;
    }
    // The base class ignores keys it does not handle, so that they travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void LoginPage::set_message(const QString& text) { message_->setText(text); }

void LoginPage::reset(const QString& username) {
    username_->setText(username);
    // setText also drops the undo history, which would otherwise keep the secret.
    password_->setText(QString());
    message_->clear();
}

void LoginPage::_toggle_password() {
    // Only the display changes; the typed text stays in the field.
    password_->setEchoMode(show_password_->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

}  // namespace mlv::shell
