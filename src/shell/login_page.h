#pragma once
// The login page: user name, password, "Show Password", a red message line and
// "Login". What a submission does is the window's business (App::handle_login).

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mlv::shell {

class LoginPage : public QWidget {
    Q_OBJECT
public:
    // `username`: the login name of the user running the program.
    explicit LoginPage(const QString& username, QWidget* parent = nullptr);

    QLineEdit* username() const { return username_; }
    QLineEdit* password() const { return password_; }
    QCheckBox* show_password() const { return show_password_; }
    QLabel* message() const { return message_; }
    QPushButton* login_button() const { return login_button_; }

    void set_message(const QString& text);
    // The page as after a restore from the tray: running user, no password, no message.
    void reset(const QString& username);

    void _toggle_password();

protected:
    void keyPressEvent(QKeyEvent* event) override;

signals:
    // "Login" clicked, or Return pressed anywhere on the page.
    void submitted();

private:
    QLineEdit* username_;
    QLineEdit* password_;
    QCheckBox* show_password_;
    QLabel* message_;
    QPushButton* login_button_;
};

}  // namespace mlv::shell
