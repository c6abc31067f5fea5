/*
 * Checks the encoding, the tokens and the key derivation against fixed expected values, then
 * checks that damaged input is refused with std::nullopt. The token tests change decoded bytes and
 * encode them again, so they rely on the base64url functions tested first.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/base64url.h"
#include "config/fernet.h"
#include "config/protection.h"

namespace {

using mlv::config::base64url_decode;
using mlv::config::base64url_encode;

TEST(Base64url, EncodesWithPaddingAndTheUrlAlphabet) {
    EXPECT_EQ(base64url_encode(""), "");
    EXPECT_EQ(base64url_encode("a"), "YQ==");
    EXPECT_EQ(base64url_encode("ab"), "YWI=");
    EXPECT_EQ(base64url_encode("abc"), "YWJj");
    // These bytes split into the six-bit values 62, 63, 62, 63, the two places where the URL
    // alphabet has - and _ instead of + and /.
    EXPECT_EQ(base64url_encode("\xfb\xff\xbf"), "-_-_");
    EXPECT_EQ(base64url_decode("-_-_"), "\xfb\xff\xbf");
    EXPECT_EQ(base64url_decode("YQ=="), "a");
    EXPECT_EQ(base64url_decode(""), "");
}

TEST(Base64url, RejectsAllButCanonicalText) {
    // YR== and YWJ= have correct padding but leave non-zero bits after the last whole byte; the
    // canonical forms are YQ== and YWI=.
    for (const char* text :
         {"YQ", "YQ=", "YQ===", "Y===", "====", "+/+/", "YW I", "YW\nJ", "Y=Q=", "YR==", "YWJ=", "YWI=YWI="}) {
        EXPECT_EQ(base64url_decode(text), std::nullopt) << text;
    }
}

// The example token published with the Fernet format.
const std::string spec_key = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
const std::string spec_token =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";

TEST(Fernet, MatchesThePublishedExample) {
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    const std::string iv("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    EXPECT_EQ(mlv::config::fernet::encrypt_with(spec_key, "hello", 499162800, iv), spec_token);
    EXPECT_EQ(mlv::config::fernet::decrypt(spec_key, spec_token), "hello");
}

TEST(Fernet, AnyChangeOrAnotherKeyFailsToOpen) {
    const std::string key = mlv::config::fernet::generate_key();
    const std::string token = mlv::config::fernet::encrypt(key, "secret");
    // Fatal on failure, since the refusals below prove nothing unless the untouched token opens.
    ASSERT_EQ(mlv::config::fernet::decrypt(key, token), "secret");
    EXPECT_EQ(mlv::config::fernet::decrypt(mlv::config::fernet::generate_key(), token), std::nullopt);
    EXPECT_EQ(mlv::config::fernet::decrypt("not a key", token), std::nullopt);
    const auto bytes = base64url_decode(token);
    ASSERT_TRUE(bytes);
    // Flip one bit in every byte position in turn: version, stamp, IV, ciphertext, MAC.
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        // Changing the bytes rather than the text keeps the base64url valid, so the refusal has to
        // come from the token check itself.
        std::string altered = *bytes;
        altered[i] = static_cast<char>(altered[i] ^ 0x01);
        EXPECT_EQ(mlv::config::fernet::decrypt(key, base64url_encode(altered)), std::nullopt) << "byte " << i;
    }
    // Cuts from the end: one byte, half of the 32-byte MAC, all of it, and everything but the
    // first byte.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{16}, std::size_t{32}, bytes->size() - 1}) {
        EXPECT_EQ(mlv::config::fernet::decrypt(key, base64url_encode(bytes->substr(0, bytes->size() - cut))),
                  std::nullopt)
            << "cut " << cut;
    }
    EXPECT_EQ(mlv::config::fernet::decrypt(key, ""), std::nullopt);
}

TEST(DeriveKey, IsScryptOfRfc7914) {
    // RFC 7914 section 12, fourth vector, first 32 of its 64 bytes.
    EXPECT_EQ(mlvutil::derive_key("pleaseletmein", "SodiumChloride"), "cCO9yzr9c0hGHAbNgf046_2o-7qQT44-qbVD9lRdofI=");
}

}  // namespace
