#pragma once
// A throw-away key and self-signed certificate for 127.0.0.1, made at test time.

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace mlv::test {

struct SelfSignedCertificate {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, &X509_free};
};

SelfSignedCertificate make_self_signed_certificate();

}  // namespace mlv::test
