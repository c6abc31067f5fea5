/*
 * Sends one alert by e-mail or webhook over libcurl, blocking the calling thread until it is done.
 * Both senders fill a Transfer, apply the shared options, add those of their protocol and perform
 * the request. curl calls back into the Transfer for progress, upload and answer. Failure is
 * reported by std::runtime_error, whose text starts with the channel and its masked address; a
 * normal return means that the server took the alert.
 */
#include "engine/alerts/alert_senders.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <openssl/crypto.h>

#include "config/base64url.h"
#include "config/protection.h"
#include "engine/http/curl_easy.h"
#include "engine/http/url_mask.h"

namespace mlv::engine {
namespace {

// Indexed by weekday's C encoding, in which Sunday is 0.
constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// RFC 5322 date in UTC, free of the locale.
std::string mail_date(config::Clock::time_point when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    // What is left after the whole days is the time of day, cut to full seconds.
    const hh_mm_ss time{floor<seconds>(when - day)};
    char text[48];
    std::snprintf(text, sizeof text, "%s, %02u %s %d %02ld:%02ld:%02lld +0000",
                  day_names[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                  month_names[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

// Plain ASCII as it is; anything else as RFC 2047 encoded words, each whole UTF-8 sequences.
std::string header_text(const std::string& text) {
    // The cast keeps bytes from 0x80 up from counting as negative, and so as ASCII, where char is
    // signed.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    std::string encoded;
    std::size_t start = 0;
    while (start < text.size()) {
        // 45 bytes become 60 base64 characters, 72 with the 12 of the wrapping, which keeps within
        // the 75 that RFC 2047 allows for an encoded word. The next loop moves the cut back while
        // it falls on a UTF-8 continuation byte.
        std::size_t end = std::min(text.size(), start + 45);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // A line break followed by a space continues the header; readers drop this gap between two
        // encoded words.
        if (!encoded.empty()) encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + config::base64_encode(std::string_view(text).substr(start, end - start)) + "?=";
        start = end;
    }
    return encoded;
}

// Mail text needs CRLF line ends, so they are put in before encoding. The result is then cut into
// lines of 76 characters, the MIME limit: 100 bytes give 136 characters, in lines of 76 and 60.
std::string body_base64(const std::string& body) {
    std::string crlf;
    for (const char c : body) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::string encoded = config::base64_encode(crlf);
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 76) lines += encoded.substr(at, 76) + "\r\n";
    return lines;
}

// What the curl callbacks share during one request. `abort` and `upload` only refer to data of the
// caller, which must outlive the request.
struct Transfer {
    const std::atomic<bool>& abort;
    std::chrono::steady_clock::time_point deadline;
    std::string_view upload;
    std::string answer;
    std::size_t answer_max = 0;
    bool answer_too_large = false;
};

// curl calls this regularly during a transfer, also while no data moves; a return value other than
// 0 ends the transfer. That is how a stop request takes effect before the time limit.
int on_progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(data);
    return transfer->abort.load() || std::chrono::steady_clock::now() > transfer->deadline ? 1 : 0;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    // Hands out the next piece, at most what curl's buffer holds. Once `upload` is used up this is
    // 0, which tells curl that the message is complete.
    const std::size_t taken = std::min(size * count, transfer->upload.size());
    std::memcpy(buffer, transfer->upload.data(), taken);
    transfer->upload.remove_prefix(taken);
    return taken;
}

std::size_t on_answer(char* data, std::size_t size, std::size_t count, void* transfer_data) {
    auto* transfer = static_cast<Transfer*>(transfer_data);
    // Checked before appending, so `answer` never grows past the limit: with a limit of 10 and 8
    // bytes held, a piece of 3 is refused. Taking fewer bytes than offered makes curl fail the
    // transfer.
    if (transfer->answer.size() + size * count > transfer->answer_max) {
        transfer->answer_too_large = true;
        return 0;
    }
    transfer->answer.append(data, size * count);
    return size * count;
}

// The options both channels share: limits, progress watch, trust.
void set_common(CURL* handle, Transfer& transfer, const AlertLimits& limits, char* error_buffer) {
    // Keeps curl from using signals for its timeouts, which would not be safe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // curl writes here while the request runs, so the buffer must live as long as the handle uses
    // it.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, limits.deadline_seconds);
    // Progress reports are off by default; without this line on_progress would not be called.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
#ifdef _WIN32
    // Also trusts the certificates in the Windows store, where a company's own authorities are
    // usually installed.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
}

std::string failure_text(CURLcode code, const char* error_buffer, const Transfer& transfer) {
    // Our own reasons come first, because curl would only report an aborted callback or a failed
    // write for them.
    if (transfer.abort.load()) return "stopped";
    if (transfer.answer_too_large) return "the answer is larger than " + std::to_string(transfer.answer_max) + " bytes";
    // The buffer stays empty when curl has no details to give; the general text for the code is
    // used then.
    return *error_buffer != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

// Wipes the plain password when the send is over, however it ends.
struct PlainSecret {
    std::string text;
    // A plain memset just before the string is destroyed could be optimised away; OPENSSL_cleanse
    // is not.
    ~PlainSecret() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

// Builds the complete message: headers ended by CRLF, an empty line, then the encoded body. Only
// the subject is encoded among the headers; sender and recipients go in as configured.
std::string email_text(const config::EmailAlertSettings& email, const AlertEvent& event) {
    std::string to;
    for (const std::string& recipient : email.recipients) to += (to.empty() ? "" : ", ") + recipient;
    return "Date: " + mail_date(event.when) + "\r\nFrom: " + email.sender + "\r\nTo: " + to +
           "\r\nSubject: " + header_text(alert_subject(event)) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           body_base64(alert_body(event));
}

void send_email_alert(const config::EmailAlertSettings& email, const AlertEvent& event, const AlertLimits& limits,
                      const std::atomic<bool>& abort) {
    const std::string channel = "E-mail alert to " + masked_url(email.server_url);
    if (const auto problem = config::email_settings_problem(email))
        throw std::runtime_error(channel + " not sent: " + *problem);
    PlainSecret password{mlvutil::decrypt_value(email.password)};
    // A stored password that decrypts to nothing is treated as a failure here, so that no login is
    // tried with an empty one. No stored password at all is allowed.
    if (!email.password.empty() && password.text.empty())
        throw std::runtime_error(channel + " not sent: the stored password cannot be unprotected with key.dat");

    const std::string message = email_text(email, event);
    // `message` is a named variable because the Transfer only views it; a temporary would be gone
    // before curl reads it.
    Transfer transfer{abort, std::chrono::steady_clock::now() + std::chrono::seconds(limits.deadline_seconds),
                      message, {}, limits.answer_max_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {};
    CurlEasy easy = make_curl_easy();
    CURL* handle = easy.get();
    set_common(handle, transfer, limits, error_buffer);
    CurlList recipients;
    // The list is released before appending, as the longer list contains the old entries and reset
    // would otherwise free them. The envelope takes the addresses in angle brackets.
    for (const std::string& recipient : email.recipients)
        recipients.reset(curl_slist_append(recipients.release(), ("<" + recipient + ">").c_str()));
    const std::string from = "<" + email.sender + ">";
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_URL, email.server_url.c_str());
    // CURLUSESSL_ALL fails the send when the connection cannot be moved to TLS; CURLUSESSL_TRY
    // goes on without it.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(email.starttls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    if (!email.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, email.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.text.c_str());
    }
    // For SMTP, upload mode is what makes curl send a mail, with on_read supplying headers and
    // body.
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) throw std::runtime_error(channel + " not sent: " + failure_text(code, error_buffer, transfer));
}

void send_webhook_alert(const config::WebhookAlertSettings& webhook, const AlertEvent& event,
                        const AlertLimits& limits, const std::atomic<bool>& abort) {
    const std::string channel = "Webhook alert to " + masked_url(webhook.url);
    // Compact JSON on one line. Bytes that are not valid UTF-8, which an error text may contain,
    // are replaced; the default handler would throw and the alert would be lost.
    const std::string body = alert_json(event).dump(-1, ' ', false, config::Json::error_handler_t::replace);
    Transfer transfer{abort, std::chrono::steady_clock::now() + std::chrono::seconds(limits.deadline_seconds),
                      {}, {}, limits.answer_max_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {};
    CurlEasy easy = make_curl_easy();
    CURL* handle = easy.get();
    set_common(handle, transfer, limits, error_buffer);
    const long verify = webhook.verify_ssl ? 1L : 0L;
    CurlList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_URL, webhook.url.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify);
    // The host name check is switched on by 2, not 1, hence the doubling: true gives 2, false
    // gives 0.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify * 2);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // curl does not copy this data, so `body` has to stay alive and unchanged until the request is
    // over.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_answer);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) throw std::runtime_error(channel + " not sent: " + failure_text(code, error_buffer, transfer));
    // curl counts an answered request as a success whatever the status, so the status is checked
    // here: 204 passes, 302 and 500 throw.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw std::runtime_error(channel + " not sent: the server answered " + std::to_string(status));
}

}  // namespace mlv::engine
