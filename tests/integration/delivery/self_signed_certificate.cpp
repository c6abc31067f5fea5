#include "self_signed_certificate.h"

#include <stdexcept>

#include <openssl/x509v3.h>

namespace mlv::test {

SelfSignedCertificate make_self_signed_certificate() {
    SelfSignedCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    if (!made.key || !made.certificate) throw std::runtime_error("OpenSSL could not make a key or certificate");
    X509* cert = made.certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, made.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    if (san == nullptr) throw std::runtime_error("OpenSSL could not make the subjectAltName");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    if (X509_sign(cert, made.key.get(), EVP_sha256()) == 0) throw std::runtime_error("OpenSSL could not sign");
    return made;
}

}  // namespace mlv::test
