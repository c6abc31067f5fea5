/*
 * Tests the protection of stored credentials: a value becomes a Fernet token under a data key,
 * encoded once more as base64url, and the data key lies in key.dat, wrapped under a key derived
 * from the passphrase in installation.json. Both files come into being at first use, so many tests
 * begin with an encrypt_value call and then change, swap or remove one of them. Decrypting answers
 * trouble with empty text, while encrypting throws, so that nothing is stored under a key that
 * cannot be opened again. The last tests let threads and then processes race for that first use.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/base64url.h"
#include "config/fernet.h"
#include "config/installation.h"
#include "config/json_file.h"
#include "config/protection.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;

using Protection = ConfigFolderTest;

TEST_F(Protection, EmptyTextStaysEmptyWithoutAKeyFile) {
    EXPECT_EQ(mlvutil::encrypt_value(""), "");
    EXPECT_EQ(mlvutil::decrypt_value(""), "");
    EXPECT_FALSE(fs::exists(file("key.dat")));
}

TEST_F(Protection, FirstUseMakesOneKeyFileOf156BytesAfterThePassphrase) {
    const std::string first = mlvutil::encrypt_value("abc");
    const std::string second = mlvutil::encrypt_value("abc");
    // Fernet adds 57 bytes of its own to the 16-byte block, 73 together or 100 characters in
    // base64; the second encoding turns 100 bytes into 136. The tokens differ because each takes a
    // fresh random start vector.
    EXPECT_EQ(first.size(), 136u);
    EXPECT_NE(first, second);
    EXPECT_EQ(mlvutil::decrypt_value(first), "abc");
    EXPECT_EQ(mlvutil::decrypt_value(second), "abc");

    const std::string key_file = read("key.dat");
    // 16 bytes of salt and a 140-character token, the size Fernet gives for contents of 32 to 47
    // bytes.
    EXPECT_EQ(key_file.size(), 156u);
    EXPECT_EQ(fs::status(file("key.dat")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mlv::config::load_json(file("installation.json"), Json()).at("key_passphrase").get<std::string>().size(),
              17u);

    // Another installation draws another salt.
    ::setenv("MARLEVO_CONFIG_DIR", (root_ / "other").c_str(), 1);
    mlvutil::encrypt_value("abc");
    std::ifstream in(root_ / "other" / "key.dat", std::ios::binary);
    const std::string other{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(other.size(), 156u);
    EXPECT_NE(other.substr(0, 16), key_file.substr(0, 16));
}

TEST_F(Protection, ValueSizesFollowTheTokenBlocks) {
    struct Case {
        std::string credential;
        std::size_t size;
    };
    // Padding adds at least one byte, so 15 bytes fill one block but 16 need two: 57 + 32 = 89
    // bytes, 120 characters, 160 after the second encoding. Three blocks give 105, 140 and 188.
    // The mixed text has 15 characters but 20 bytes and lands at 160, which shows that bytes are
    // counted.
    const Case cases[] = {
        {"u", 136},
        {std::string(15, 'x'), 136},
        {std::string(16, 'x'), 160},
        {"p\xc3\xa4ss;w{o}rd \xf0\x9f\x94\x91 \xc3\xa9", 160},
        {std::string(31, 'x'), 160},
        {std::string(32, 'x'), 188},
        {std::string(47, 'x'), 188},
    };
    for (const Case& c : cases) {
        const std::string value = mlvutil::encrypt_value(c.credential);
        EXPECT_EQ(value.size(), c.size) << c.credential.size() << " bytes";
        EXPECT_EQ(mlvutil::decrypt_value(value), c.credential);
    }
}

TEST_F(Protection, DamagedValuesUnprotectToEmptyText) {
    const std::string value = mlvutil::encrypt_value("secret");
    ASSERT_EQ(value.size(), 136u);
    const auto changed = [&](std::size_t at) {
        std::string altered = value;
        // The replacement always differs from the old character and stays in the base64url
        // alphabet, so decoding alone need not notice it.
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        return altered;
    };
    // Position 133 holds the last character before the padding, whose low bits are unused.
    const std::vector<std::string> damaged = {
        changed(0),
        changed(40),
        changed(100),
        changed(133),
        changed(135),
        value.substr(0, 132),
        value.substr(0, 135),
        value.substr(0, 68),
        value + "AAAA",
        "not base64url!",
        std::string("\xff\xfe", 2),
    };
    // The cuts at 132 and 68 leave whole groups of four, so their length looks right to the outer
    // decoder, and the damage has to show further in.
    for (const std::string& text : damaged) {
        EXPECT_EQ(mlvutil::decrypt_value(text), "") << text;
    }
    EXPECT_EQ(mlvutil::decrypt_value(value), "secret");
}

TEST_F(Protection, ContentThatIsNotUtf8UnprotectsToEmptyText) {
    // The token is genuine and its signature holds; only the decrypted bytes are wrong, as C3 must
    // be followed by a continuation byte and 28 is none.
    const std::string token = mlv::config::fernet::encrypt(mlvutil::generate_or_load_key(), "\xc3\x28");
    EXPECT_EQ(mlvutil::decrypt_value(mlv::config::base64url_encode(token)), "");
}

TEST_F(Protection, AKeyFileOfAnotherPassphraseFailsProtectionAndStaysInPlace) {
    const std::string stored = mlvutil::encrypt_value("secret");
    const std::string key_file = read("key.dat");
    write("installation.json", R"({"key_passphrase": "ZZZZZZZZZZZZZZZZZ"})");

    EXPECT_EQ(mlvutil::decrypt_value(stored), "");
    try {
        mlvutil::encrypt_value("new");
        FAIL() << "protection did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("key_passphrase"), std::string::npos) << e.what();
    }
    // Replacing key.dat would make the values stored under the old data key unreadable, even once
    // the right passphrase is back.
    EXPECT_EQ(read("key.dat"), key_file);
}

// A pass phrase removed from installation.json is not replaced while key.dat exists: the
// old one, restored, still opens every stored value.
TEST_F(Protection, ARemovedPassphraseIsNotReplacedWhileTheKeyFileExists) {
    const std::string stored = mlvutil::encrypt_value("secret");
    const std::string settings = read("installation.json");
    write("installation.json", R"({"probe_url": "http://127.0.0.1:9/"})");

    EXPECT_EQ(mlvutil::decrypt_value(stored), "");
    EXPECT_THROW(mlvutil::encrypt_value("new"), std::runtime_error);
    EXPECT_EQ(read("installation.json"), R"({"probe_url": "http://127.0.0.1:9/"})");
    EXPECT_TRUE(mlv::config::read_installation_settings().key_passphrase.empty());

    write("installation.json", settings);
    EXPECT_EQ(mlvutil::decrypt_value(stored), "secret");
}

// The data key is kept between calls, but a key.dat or pass phrase changed under a
// running process is used at its next call: here another installation's pair is moved
// in, edited in place as an administrator would, and then the own pair is put back.
TEST_F(Protection, AChangedKeyFileOrPassphraseIsUsedAtTheNextCall) {
    write("installation.json", R"({"key_passphrase": "AAAAAAAAAAAAAAAAA"})");
    const std::string own_value = mlvutil::encrypt_value("own");
    const std::string own_key = read("key.dat");
    const std::string own_settings = read("installation.json");

    ::setenv("MARLEVO_CONFIG_DIR", (root_ / "other").c_str(), 1);
    fs::create_directories(root_ / "other");
    std::ofstream(root_ / "other" / "installation.json") << R"({"key_passphrase": "BBBBBBBBBBBBBBBBB"})";
    const std::string other_value = mlvutil::encrypt_value("other");
    std::ifstream in(root_ / "other" / "key.dat", std::ios::binary);
    const std::string other_key{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::setenv("MARLEVO_CONFIG_DIR", dir_.c_str(), 1);

    struct Step {
        const char* what;
        std::string key_file;
        std::string settings;
        // Empty means the value must not open with the step's pair.
        std::string own_reads;
        std::string other_reads;
    };
    // In the second step key.dat was wrapped under the other passphrase, so neither value can be
    // read; a data key still held from the first step would wrongly read "own".
    const Step steps[] = {
        {"own pair", own_key, own_settings, "own", ""},
        {"other key file, own pass phrase", other_key, own_settings, "", ""},
        {"other pair", other_key, R"({"key_passphrase": "BBBBBBBBBBBBBBBBB"})", "", "other"},
        {"own pair again", own_key, own_settings, "own", ""},
    };
    for (const Step& step : steps) {
        write("key.dat", step.key_file);
        write("installation.json", step.settings);
        EXPECT_EQ(mlvutil::decrypt_value(own_value), step.own_reads) << step.what;
        EXPECT_EQ(mlvutil::decrypt_value(other_value), step.other_reads) << step.what;
        if (step.own_reads.empty() && step.other_reads.empty()) {
            EXPECT_THROW(mlvutil::encrypt_value("fresh"), std::runtime_error) << step.what;
        } else {
            EXPECT_EQ(mlvutil::decrypt_value(mlvutil::encrypt_value("fresh")), "fresh") << step.what;
        }
    }
}

TEST_F(Protection, AKeyFileThatCannotBeReadOrOpenedIsAnError) {
    write("key.dat", "too short");
    EXPECT_THROW(mlvutil::encrypt_value("x"), std::runtime_error);
    EXPECT_EQ(read("key.dat"), "too short");
    fs::remove(file("key.dat"));
    // A directory of that name exists but cannot be read as a file; it must not be taken for a
    // missing key and replaced.
    fs::create_directory(file("key.dat"));
    EXPECT_THROW(mlvutil::encrypt_value("x"), std::runtime_error);
    EXPECT_EQ(mlvutil::decrypt_value(std::string(136, 'A')), "");
}

TEST_F(Protection, ADamagedInstallationFileStopsKeyCreation) {
    write("installation.json", "{broken");
    EXPECT_THROW(mlvutil::encrypt_value("x"), std::runtime_error);
    // With the settings unreadable there is no passphrase to wrap a key under, so none is created.
    EXPECT_FALSE(fs::exists(file("key.dat")));
    EXPECT_EQ(read("installation.json"), "{broken");
}

TEST_F(Protection, ARemovedKeyFileIsReplacedByANewKey) {
    const std::string stored = mlvutil::encrypt_value("user");
    const std::string old_key = read("key.dat");
    fs::remove(file("key.dat"));
    // Decrypting a non-empty value needs the data key and so creates the missing file; the result
    // is empty because the token was made under the old key.
    EXPECT_EQ(mlvutil::decrypt_value(stored), "");
    EXPECT_TRUE(fs::exists(file("key.dat")));
    EXPECT_NE(read("key.dat"), old_key);
    const std::string again = mlvutil::encrypt_value("user");
    EXPECT_EQ(mlvutil::decrypt_value(again), "user");
}

TEST_F(Protection, DecryptDictUnprotectsOnlyNonEmptyCredentials) {
    const Json record = {{"db_type", "MySQL"}, {"user", ""}, {"password", mlvutil::encrypt_value("pw")}, {"own", 1}};
    const Json copy = mlvutil::decrypt_dict(record);
    EXPECT_EQ(copy, (Json{{"db_type", "MySQL"}, {"user", ""}, {"password", "pw"}, {"own", 1}}));
    EXPECT_NE(record.at("password"), "pw");

    // With key.dat gone, a request for the data key would bring it back, so its absence afterwards
    // proves that the empty user never led to one.
    fs::remove(file("key.dat"));
    EXPECT_EQ(mlvutil::decrypt_dict(Json{{"user", ""}, {"port", 3306}}), (Json{{"user", ""}, {"port", 3306}}));
    EXPECT_FALSE(fs::exists(file("key.dat")));
}

TEST_F(Protection, ThreadsRacingAtFirstUseShareOneKey) {
    constexpr int count = 4;
    std::vector<std::string> values(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&values, i] { values[i] = mlvutil::encrypt_value("v" + std::to_string(i)); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Had two threads made different keys, values under the one that lost would read as empty
    // text.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(mlvutil::decrypt_value(values[i]), "v" + std::to_string(i));
    }
}

// Each child waits for the start signal, takes the data key and reports it.
std::vector<std::string> keys_of_processes(int count) {
    // Nobody writes to this pipe: a read returns 0 only once all write ends are closed, which the
    // parent does after the last fork.
    int start[2];
    if (::pipe(start) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < count; ++i) {
        int result[2];
        if (::pipe(result) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(result[0]);
            char go;
            const bool started = ::read(start[0], &go, 1) == 0;
            std::string value;
            // The child is a copy of the test program, so an exception must not leave this branch;
            // its text goes to the parent and fails the comparison there.
            try {
                value = started ? mlvutil::generate_or_load_key() : "";
            } catch (const std::exception& e) {
                value = std::string("error: ") + e.what();
            }
            // _exit skips the exit handlers and buffered output copied from the parent.
            const bool sent = ::write(result[1], value.data(), value.size()) == static_cast<ssize_t>(value.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(result[1]);
        // The parent has closed its writing end before the next fork, so the child alone holds one
        // and its exit ends the reading loop below.
        children.emplace_back(pid, result[0]);
    }
    ::close(start[0]);
    ::close(start[1]);  // end of file on the pipe starts every child at once
    std::vector<std::string> values;
    for (const auto& [pid, fd] : children) {
        std::string value;
        char buffer[256];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            value.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        values.push_back(value);
    }
    return values;
}

TEST_F(Protection, ProcessesRacingAtFirstUseEndWithOneKey) {
    for (int round = 0; round < 3; ++round) {
        ::setenv("MARLEVO_CONFIG_DIR", (root_ / ("round" + std::to_string(round))).c_str(), 1);
        // Each round has a folder of its own, so the children start without a key; the parent asks
        // afterwards and gets what they left.
        const std::vector<std::string> keys = keys_of_processes(3);
        const std::string key = mlvutil::generate_or_load_key();
        EXPECT_EQ(key.size(), 44u);
        for (const std::string& child_key : keys) {
            EXPECT_EQ(child_key, key) << "round " << round;
        }
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(root_ / ("round" + std::to_string(round)))) {
            EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
            ++files;
        }
        EXPECT_EQ(files, 3u);  // installation.json, key.dat, setup.lock
    }
}

}  // namespace
