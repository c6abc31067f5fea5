// Alerts as the syncing process raises them: the status recorder's stalls and
// recoveries reach a loopback SMTP server (aiosmtpd, with a login), a loopback webhook
// receiver and the system log (a test socket), once each and within the rate limit,
// and a failing channel is logged without holding anything up or showing a secret.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/alert_settings.h"
#include "config/json_file.h"
#include "config/protection.h"
#include "engine/alerts/alerts.h"
#include "engine/sync/status_recorder.h"
#include "support/child_process.h"
#include "support/recording_http_server.h"
#include "support/temp_config_folder.h"
#include "system_log_socket.h"

namespace mlv::engine {
namespace {

using config::Json;
using namespace std::chrono_literals;

constexpr const char* smtp_user = "alerts@example.test";
// Given to the SMTP recorder as the password it accepts, and searched for later in everything that
// was logged or sent.
constexpr const char* smtp_password = "mail-Secret-42";
constexpr const char* passphrase = "ABCDEFGHJK2345678";

// One folder for the process: the configuration folder is chosen once.
test::TempConfigFolder& folder() {
    // Built at the first call and kept until the program ends. The tests therefore share its
    // files, and each one that needs installation.json writes it again.
    static test::TempConfigFolder instance;
    return instance;
}

// The loopback SMTP server: requires a login, records every accepted message.
class SmtpRecorder {
public:
    // Starts the server as a child process and waits for its "PORT " line, at most 200 times 50
    // ms, about 10 seconds. From "PORT 40123" the part after five characters, "40123", goes into
    // url(). Without a port there is nothing to connect to, so the constructor throws with the
    // child's output as the explanation.
    SmtpRecorder() : child_({"/usr/bin/python3", MLV_SMTP_RECORDER, smtp_user, smtp_password}) {
        for (int i = 0; i < 200 && port_.empty(); ++i) {
            for (const std::string& line : lines())
                if (line.rfind("PORT ", 0) == 0) port_ = line.substr(5);
            if (port_.empty()) std::this_thread::sleep_for(50ms);
        }
        if (port_.empty()) throw std::runtime_error("the SMTP recorder did not start: " + child_.output());
    }
    std::string url() const { return "smtp://127.0.0.1:" + port_; }
    // Reads the child's whole output again at each call, so the result holds all mails since the
    // start, in the order they were recorded.
    std::vector<Json> messages() const {
        std::vector<Json> found;
        for (const std::string& line : lines())
            if (line.rfind("MAIL ", 0) == 0) found.push_back(Json::parse(line.substr(5)));
        return found;
    }
    std::size_t refused_logins() const {
        const auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), "AUTH-FAILED"));
    }

private:
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::istringstream text(child_.output());
        for (std::string line; std::getline(text, line);) found.push_back(line);
        return found;
    }
    test::ChildProcess child_;
    std::string port_;
};

// Runs the path from a finished sync to the receivers: outcome() tells the recorder, the recorder
// finds stalls and recoveries and hands them to the alerts, and these write to the SMTP recorder,
// the webhook server and the log socket. Time is the member `now`, which the tests move by hand.
// Servers and socket are new for each test, while the configuration folder is shared.
class AlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a limit of one minute, the two-minute steps in the tests are enough to turn a
        // failure into a stall. write_alerts() adds to this file later, so it must exist first.
        folder().write_installation({{"key_passphrase", passphrase}, {"stall_warning_minutes", 1}});
        // The folder outlives the test, so a status file from an earlier one could bring its
        // failures along.
        std::filesystem::remove(status_file);
        // The handler reads webhook_status at each request, so a test can choose the answer after
        // the server has started.
        webhook.start([this](std::size_t, const httplib::Request&, httplib::Response& response) {
            response.status = webhook_status;
        });
    }

    // installation.json with these alerts; the password is stored protected.
    void write_alerts(const std::string& password, const std::string& webhook_url) {
        config::AlertSettings settings;
        settings.email = config::EmailAlertSettings{smtp.url(), false, "sync@example.test",
                                                    {"admin@example.test"}, smtp_user,
                                                    mlvutil::encrypt_value(password)};
        settings.webhook = config::WebhookAlertSettings{webhook_url, true};
        // Kept so that a test can look for the encrypted form as well as for the plain password.
        stored_password_token = settings.email->password;
        config::save_alert_settings(config::alert_settings_record(settings));
    }

    // Reports one finished run. The id stays the same, so successive calls form one history:
    // failures add up until a success ends them. The installation settings are read again each
    // time, and the URL already has its token masked.
    void outcome(Outcome result, std::optional<std::size_t> waiting = 5) {
        ConfigOutcome reported;
        reported.id = "cfg-1";
        reported.url = "https://hr.example.test/punches?token=***";
        reported.outcome = result;
        reported.detail = result == Outcome::failure ? "HTTP 500 from the service" : "";
        reported.rows_waiting = waiting;
        recorder.finished(reported, config::read_installation_settings());
    }

    std::vector<std::string> log_lines() {
        const std::lock_guard lock(log_mutex);
        return logged;
    }

    std::filesystem::path status_file = folder().file("sync_status.json");
    // A fixed moment, 20000 days after the clock's zero. It moves only when a test adds to it, so
    // no result depends on how long the test takes.
    config::Clock::time_point now = config::Clock::time_point{} + std::chrono::hours(24 * 20000);
    SmtpRecorder smtp;
    test::RecordingHttpServer webhook;
    int webhook_status = 200;
    std::string stored_password_token;
    test::SystemLogSocket system_log;
    // Guards `logged`, as the alerts may report a failure from another thread while the test reads
    // the lines.
    std::mutex log_mutex;
    std::vector<std::string> logged;
    // Declared after the socket, the mutex and the lines it uses. Members are built in this order
    // and destroyed in reverse, so all three are ready before the alerts and outlive them. The
    // same `now` serves the alerts and the recorder.
    Alerts alerts{[this](const std::string& line) {
                      const std::lock_guard lock(log_mutex);
                      logged.push_back(line);
                  },
                  std::make_unique<platform::SystemLog>(system_log_ident, system_log.path()), [this] { return now; }};
    StatusRecorder recorder{status_file, {}, [this] { return now; }};
};

// In minutes: failures at 0, 2 and 3, success at 4, then failures at 5 and 7 and success at 8. The
// stall at 2 and the recovery at 4 go out. The stall at 7 comes five minutes after the first one,
// so neither it nor its recovery reaches mail or webhook.
TEST_F(AlertsTest, AStallAndItsRecoveryGoOutOnceAndRepeatsWithinTheIntervalAreHeldBack) {
    write_alerts(smtp_password, webhook.url("/hook"));
    recorder.set_alerts(&alerts);

    outcome(Outcome::failure);
    now += 2min;
    outcome(Outcome::failure);  // stalled
    now += 1min;
    outcome(Outcome::failure);  // still stalled: said once
    now += 1min;
    outcome(Outcome::success);  // recovered
    // Waits for the sending to finish before the clock moves on, so that the first pair is dealt
    // with at its own time.
    alerts.drain(20s);

    // Flapping within the hour: the second stall is held back and its recovery ends it.
    now += 1min;
    outcome(Outcome::failure);
    now += 2min;
    outcome(Outcome::failure);
    now += 1min;
    outcome(Outcome::success);
    alerts.drain(20s);
    std::this_thread::sleep_for(1500ms);  // a held stall would be looked at again meanwhile

    const std::vector<Json> mails = smtp.messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["subject"], "Marlevo Sync: stalled: https://hr.example.test/punches?token=***");
    EXPECT_EQ(mails[1]["subject"], "Marlevo Sync: recovered: https://hr.example.test/punches?token=***");
    EXPECT_EQ(mails[0]["to"], Json::array({"admin@example.test"}));
    const std::string body = mails[0]["body"];
    for (const char* part : {"Configuration: https://hr.example.test/punches?token=***", "Failing since",
                             "Last error: HTTP 500 from the service", "Rows waiting: 5"})
        EXPECT_NE(body.find(part), std::string::npos) << part << " missing in\n" << body;

    const auto hooks = webhook.requests();
    ASSERT_EQ(hooks.size(), 2u);
    const Json stall = Json::parse(hooks[0].body);
    EXPECT_EQ(stall["event"], "stalled");
    EXPECT_EQ(stall["rows_waiting"], 5);
    EXPECT_EQ(stall["last_error"], "HTTP 500 from the service");
    EXPECT_TRUE(stall["since"].is_string());
    EXPECT_EQ(hooks[0].header("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(hooks[1].body)["event"], "recovered");

    // The system log hears every stall and recovery, held back or not.
    std::vector<std::string> syslog_lines;
    // An empty string means that a second passed without a datagram, which ends the reading.
    for (std::string line = system_log.receive(1); !line.empty(); line = system_log.receive(1))
        syslog_lines.push_back(line);
    ASSERT_EQ(syslog_lines.size(), 4u);
    // The number is the syslog priority, facility times 8 plus severity: 8 + 4 for a warning, 8 +
    // 6 for information.
    EXPECT_EQ(syslog_lines[0].rfind("<12>", 0), 0u);
    EXPECT_NE(syslog_lines[0].find("Sync stalled: https://hr.example.test/punches?token=*** has failed since"),
              std::string::npos);
    EXPECT_EQ(syslog_lines[1].rfind("<14>", 0), 0u);
    EXPECT_NE(syslog_lines[1].find("Sync recovered"), std::string::npos);
    // The log callback is for alerts that could not be sent, and here both channels worked.
    EXPECT_TRUE(log_lines().empty());
}

// The first series stalls at minute 2 and recovers at 3. The second fails from 3 and stalls at 5,
// inside the interval, and is left without a recovery so that it is still stalled when the
// interval ends.
TEST_F(AlertsTest, AStallHeldBackGoesOutWhenTheIntervalIsUpIfItLasts) {
    write_alerts(smtp_password, webhook.url("/hook"));
    recorder.set_alerts(&alerts);
    for (int series = 0; series < 2; ++series) {
        outcome(Outcome::failure);
        now += 2min;
        outcome(Outcome::failure);
        if (series == 0) {
            now += 1min;
            outcome(Outcome::success);
        }
        alerts.drain(20s);
    }
    EXPECT_EQ(smtp.messages().size(), 2u);  // the second stall waits
    // Now at minute 66, 64 after the first stall. No further run is reported, so the alerts must
    // look at the held stall again by themselves. The loop gives them about five seconds of real
    // time.
    now += 61min;
    for (int i = 0; i < 100 && smtp.messages().size() < 3; ++i) std::this_thread::sleep_for(50ms);
    const std::vector<Json> mails = smtp.messages();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[2]["subject"], "Marlevo Sync: stalled: https://hr.example.test/punches?token=***");
}

TEST_F(AlertsTest, AWrongPasswordIsLoggedOnceAndNoSecretShowsAnywhere) {
    webhook_status = 500;
    // The wrong password contains the right one, so the search for smtp_password at the end would
    // also find this one if it were shown.
    write_alerts("wrong-" + std::string(smtp_password), webhook.url("/hook?token=hook-Secret-7"));
    recorder.set_alerts(&alerts);
    outcome(Outcome::failure);
    now += 2min;
    outcome(Outcome::failure);  // stalled: both channels fail
    alerts.drain(20s);
    now += 1min;
    outcome(Outcome::success);  // the runs go on, and so do the alerts
    alerts.drain(20s);

    EXPECT_TRUE(smtp.messages().empty());
    // One refused login for each of the two alerts at least. A mail client may try more than once
    // per message, so the number is not exact.
    EXPECT_GE(smtp.refused_logins(), 2u);
    EXPECT_EQ(webhook.requests().size(), 2u);
    const std::vector<std::string> lines = log_lines();
    // Two alerts, the stall and the recovery, times two channels. The recovery is tried although
    // its stall was not delivered. For each alert the mail's line comes before the webhook's.
    ASSERT_EQ(lines.size(), 4u);  // each failed alert once per channel
    EXPECT_NE(lines[0].find("E-mail alert to " + smtp.url() + " not sent"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Webhook alert to " + webhook.url("/hook?token=***") + " not sent: the server answered 500"),
              std::string::npos)
        << lines[1];

    // Joins all that a reader could see: the log lines, the webhook bodies and the system log.
    // None of it may hold the password, the webhook's token or the stored encrypted password.
    std::string everything;
    for (const std::string& line : lines) everything += line + "\n";
    for (const auto& request : webhook.requests()) everything += request.body + "\n";
    for (std::string line = system_log.receive(1); !line.empty(); line = system_log.receive(1)) everything += line;
    for (const std::string& secret : {std::string(smtp_password), std::string("hook-Secret-7"), stored_password_token})
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

TEST_F(AlertsTest, DamagedFilesAreRaisedOncePerFileWithinTheInterval) {
    write_alerts(smtp_password, webhook.url("/hook"));
    // There is no status recorder in this test. The notice comes from load_json() when it meets
    // the damaged file.
    alerts.listen_to_admin_notices();
    const std::filesystem::path damaged = folder().file("api_config.json");
    // The two texts are damaged differently, so the second is new damage and not a repeat. That
    // still makes one mail, since the limit goes by file.
    for (const char* text : {"{\"a\": 1,}", "[1,,]"}) {
        {
            // The inner block closes the stream, which puts the text on disk before it is loaded.
            std::ofstream out(damaged, std::ios::trunc);
            out << text;
        }
        config::load_json(damaged, Json::array());
    }
    alerts.drain(20s);
    // Removed before the checks, as a failing ASSERT would leave the test and the damaged file
    // would stay in the shared folder.
    std::filesystem::remove(damaged);
    const std::vector<Json> mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["subject"], "Marlevo Sync: damaged file: api_config.json");
    EXPECT_EQ(system_log.receive().rfind("<11>", 0), 0u);
}

TEST(AlertSettings, AreStoredUnderTheirKeyAndKeepTheOtherSettings) {
    // probe_url is there as a bystander: saving the alerts must change their own key and leave the
    // others alone.
    folder().write_installation({{"key_passphrase", passphrase}, {"probe_url", "http://127.0.0.1:9/x"}});
    config::AlertSettings settings;
    settings.interval_minutes = 15;
    settings.webhook = config::WebhookAlertSettings{"https://chat.example.test/hook", false};
    config::save_alert_settings(config::alert_settings_record(settings));

    const Json stored = config::load_json(folder().file("installation.json"), Json());
    EXPECT_EQ(stored["key_passphrase"], passphrase);
    EXPECT_EQ(stored["probe_url"], "http://127.0.0.1:9/x");
    const config::AlertSettings read = config::read_alert_settings();
    EXPECT_EQ(read.interval_minutes, 15);
    EXPECT_FALSE(read.email.has_value());
    ASSERT_TRUE(read.webhook.has_value());
    EXPECT_FALSE(read.webhook->verify_ssl);

    // Saving nothing removes the key altogether instead of storing an empty value.
    config::save_alert_settings(std::nullopt);
    EXPECT_FALSE(config::load_json(folder().file("installation.json"), Json()).contains("alerts"));
}

TEST(AlertSettings, EmailSettingsThatCannotSendAreNamed) {
    const config::EmailAlertSettings good{"smtps://mail.example.test", true, "a@example.test", {"b@example.test"}, "", ""};
    // The unchanged settings must pass, or the cases below would prove nothing. They also show
    // that an empty user and password are accepted.
    EXPECT_FALSE(config::email_settings_problem(good));
    struct Case {
        const char* what;
        config::EmailAlertSettings email;
    };
    // Copies the good settings and changes one field, so a case can be refused for that field
    // alone. In the sender case the line break would end the header and begin a Bcc line of its
    // own.
    auto with = [&good](auto change) {
        config::EmailAlertSettings email = good;
        change(email);
        return email;
    };
    const Case cases[] = {
        {"http scheme", with([](auto& e) { e.server_url = "https://mail.example.test"; })},
        {"no sender", with([](auto& e) { e.sender.clear(); })},
        {"header injection", with([](auto& e) { e.sender = "a@example.test\r\nBcc: x@example.test"; })},
        {"no recipient", with([](auto& e) { e.recipients.clear(); })},
        {"angle bracket", with([](auto& e) { e.recipients = {"b@example.test>"}; })},
    };
    for (const Case& c : cases) EXPECT_TRUE(config::email_settings_problem(c.email)) << c.what;
}

}  // namespace
}  // namespace mlv::engine
