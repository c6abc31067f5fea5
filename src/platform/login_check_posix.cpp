#include "platform/login_check.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "platform/account_groups.h"

namespace {

void drop_replies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp != nullptr) {
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// Answers every hidden prompt with the password; PAM takes ownership of the replies
// (and wipes them). Informational messages need no answer; a visible prompt asks
// for something this program does not have.
int answer_password(int count, const pam_message** messages, pam_response** replies_out, void* password) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) {
        return PAM_CONV_ERR;
    }
    auto* replies = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (replies == nullptr) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF) {
            replies[i].resp = strdup(static_cast<const char*>(password));
            if (replies[i].resp == nullptr) {
                drop_replies(replies, count);
                return PAM_BUF_ERR;
            }
        } else if (style != PAM_ERROR_MSG && style != PAM_TEXT_INFO) {
            drop_replies(replies, count);
            return PAM_CONV_ERR;
        }
    }
    *replies_out = replies;
    return PAM_SUCCESS;
}

// One PAM transaction, ended on every path.
class PamTransaction {
public:
    PamTransaction(const char* service, const char* user, const pam_conv* conversation)
        : status_(pam_start(service, user, conversation, &handle_)) {}
    ~PamTransaction() {
        if (handle_ != nullptr) {
            pam_end(handle_, status_);
        }
    }
    PamTransaction(const PamTransaction&) = delete;
    PamTransaction& operator=(const PamTransaction&) = delete;

    // Authenticates and checks the account (disabled, expired, not allowed here).
    bool login() {
        if (status_ == PAM_SUCCESS) {
            status_ = pam_authenticate(handle_, PAM_DISALLOW_NULL_AUTHTOK);
        }
        if (status_ == PAM_SUCCESS) {
            status_ = pam_acct_mgmt(handle_, PAM_DISALLOW_NULL_AUTHTOK);
        }
        return status_ == PAM_SUCCESS;
    }

    const char* error_text() const { return pam_strerror(handle_, status_); }

    // The account PAM authenticated, which a module may have renamed.
    std::string user() const {
        const void* item = nullptr;
        pam_get_item(handle_, PAM_USER, &item);
        return item == nullptr ? std::string() : static_cast<const char*>(item);
    }

private:
    pam_handle_t* handle_ = nullptr;
    int status_;
};

}  // namespace

namespace mlvutil {

// The password is handed to PAM by pointer: no copy of it is made here.
LoginOutcome verify_windows_login(const std::string& username, const std::string& password,
                                  const std::string& /*domain*/, const AccountRules& rules) {
    try {
        const pam_conv conversation{&answer_password, const_cast<char*>(password.c_str())};
        PamTransaction transaction(rules.pam_service.c_str(), username.c_str(), &conversation);
        if (!transaction.login()) {
            std::cout << "[AUTH ERROR] " << transaction.error_text() << std::endl;
            return LoginOutcome::invalid_credentials;
        }
        return mlv::platform::account_in_group_or_root(transaction.user(), rules.admin_group)
                   ? LoginOutcome::administrator
                   : LoginOutcome::not_administrator;
    } catch (const std::exception& error) {
        std::cout << "[AUTH ERROR] " << error.what() << std::endl;
        return LoginOutcome::invalid_credentials;
    }
}

}  // namespace mlvutil
