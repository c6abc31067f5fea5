// On Windows, TLS verification trusts what the system's certificate store trusts.

// Winsock first: windows.h would otherwise bring in the older socket header, which
// clashes with the one the HTTP server uses; wincrypt.h needs windows.h before it.
#include <winsock2.h>

#include <windows.h>

#include <wincrypt.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "engine/delivery/send_to_api.h"
#include "self_signed_certificate.h"
#include "support/engine_view.h"
#include "support/recording_http_server.h"
#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;

// The certificate as a trusted root of the current user for the life of the object
// (the test prefix has no one to confirm the prompt a desktop would show).
class TrustedRoot {
public:
    explicit TrustedRoot(X509* certificate) {
        std::vector<unsigned char> der(static_cast<std::size_t>(i2d_X509(certificate, nullptr)));
        unsigned char* end = der.data();
        i2d_X509(certificate, &end);
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        if (store_ != nullptr) {
            CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                             CERT_STORE_ADD_REPLACE_EXISTING, &added_);
        }
    }
    ~TrustedRoot() {
        if (added_ != nullptr) CertDeleteCertificateFromStore(added_);
        if (store_ != nullptr) CertCloseStore(store_, 0);
    }
    TrustedRoot(const TrustedRoot&) = delete;
    TrustedRoot& operator=(const TrustedRoot&) = delete;
    bool added() const { return added_ != nullptr; }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT added_ = nullptr;
};

TEST(SystemTrust, ACertificateTheSystemTrustsPassesVerification) {
    const auto made = test::make_self_signed_certificate();
    test::RecordingHttpServer server(std::make_unique<httplib::SSLServer>(made.certificate.get(), made.key.get()),
                                     "https");
    server.start();
    const std::vector<Payload> one_record{{{"id", std::int64_t{7}}}};
    const std::atomic<bool> go_on{false};
    const Json config{{"url", server.url("/api")}, {"batch_mode", "array"}, {"timeout", 5}};

    const TrustedRoot trusted(made.certificate.get());
    ASSERT_TRUE(trusted.added());
    test::RecordingLogger logger;
    EXPECT_TRUE(_send_to_api(one_record, test::engine_view(config), logger, go_on));
    EXPECT_EQ(logger.lines(), std::vector<std::string>{"Batch API POST " + server.url("/api") +
                                                       " \u2192 Status: 200 (SSL verify=True)"});
    ASSERT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace mlv::engine
