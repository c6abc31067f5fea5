// Checks against an independent implementation: Debian's python3-cryptography
// (run with /usr/bin/python3, which sees Debian's packages) and Python's float repr.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/float_text.h"
#include "config/json_file.h"
#include "config/protection.h"
#include "config_folder.h"

namespace {

using mlv::config::Json;

// The Python half of the exchange. key.dat is read as 16 bytes of salt followed by a Fernet token
// that wraps the data key; scrypt over key_passphrase gives the 32 bytes that, in URL-safe base64,
// unwrap it. A stored value is a Fernet token put through URL-safe base64 once more, so the script
// removes and adds that outer layer itself. The parameters here have to change together with the
// program's own.
const char* const verify_script = R"PY(
import base64, json, sys
from cryptography.fernet import Fernet
from cryptography.hazmat.primitives.kdf.scrypt import Scrypt

folder, request_path, answer_path = sys.argv[1:4]
with open(folder + "/installation.json", encoding="utf-8") as f:
    passphrase = json.load(f)["key_passphrase"]
with open(folder + "/key.dat", "rb") as f:
    key_file = f.read()
salt, wrapped = key_file[:16], key_file[16:]
wrapping_key = base64.urlsafe_b64encode(
    Scrypt(salt=salt, length=32, n=16384, r=8, p=1).derive(passphrase.encode("utf-8")))
data_key = Fernet(wrapping_key).decrypt(wrapped)
fernet = Fernet(data_key)
with open(request_path, encoding="utf-8") as f:
    request = json.load(f)
opened = {plain: fernet.decrypt(base64.urlsafe_b64decode(value)).decode("utf-8")
          for plain, value in request["protected"].items()}
python_token = fernet.encrypt(request["for_us"].encode("utf-8"))
with open(answer_path, "w", encoding="utf-8") as f:
    json.dump({"key_file_size": len(key_file), "data_key": data_key.decode("ascii"), "opened": opened,
               "python_value": base64.urlsafe_b64encode(python_token).decode("ascii")}, f)
)PY";

// Each input line holds the eight bytes of a double in hex, lowest byte first, so the number
// reaches Python bit for bit and no decimal text is parsed on the way.
const char* const repr_script = R"PY(
import struct, sys
with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
    for line in source:
        out.write(repr(struct.unpack("<d", bytes.fromhex(line.strip()))[0]) + "\n")
)PY";

using PythonInterop = ConfigFolderTest;

// A failed assertion here returns only from this helper; the calling test runs on and has to check
// the script's output itself.
void run_python(const std::filesystem::path& script, const std::string& arguments) {
    const std::string command = "/usr/bin/python3 " + script.string() + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(PythonInterop, IndependentFernetAndScryptOpenOurKeyFileAndValues) {
    const std::string from_python = "from python \xc3\xa9 \xe2\x82\xac";
    Json protected_values = Json::object();
    const std::string credentials[] = {"abc", "p\xc3\xa4ss;w{o}rd \xf0\x9f\x94\x91", std::string(40, 'x')};
    for (const std::string& plain : credentials) {
        protected_values[plain] = mlvutil::encrypt_value(plain);
    }
    // The temporary streams are destroyed at the end of their statements, which flushes and closes
    // both files before Python opens them.
    std::ofstream(root_ / "script.py") << verify_script;
    std::ofstream(root_ / "request.json") << Json{{"protected", protected_values}, {"for_us", from_python}}.dump();
    run_python(root_ / "script.py",
               dir_.string() + " " + (root_ / "request.json").string() + " " + (root_ / "answer.json").string());

    const Json answer = mlv::config::load_json(root_ / "answer.json", Json());
    ASSERT_TRUE(answer.is_object());
    // 16 bytes of salt and 140 of token: the 44-character key is padded to 48 bytes, 57 bytes of
    // version, time, IV and HMAC make that 105, and base64 turns those into 140.
    EXPECT_EQ(answer.at("key_file_size"), 156);
    EXPECT_EQ(answer.at("data_key"), mlvutil::generate_or_load_key());
    for (auto it = protected_values.begin(); it != protected_values.end(); ++it) {
        EXPECT_EQ(answer.at("opened").at(it.key()), it.key());
    }
    EXPECT_EQ(mlvutil::decrypt_value(answer.at("python_value").get<std::string>()), from_python);
}

TEST_F(PythonInterop, FloatTextIsPythonsRepr) {
    std::mt19937_64 random(7);
    // Both sides of the points where repr changes form: 0.0001 and 1e15 print plainly, 1e-05 and
    // 1e16 with an exponent, and 9999999999999998.0 is the last double below 1e16.
    std::vector<double> numbers = {5.0, 7.5, 1e-05, 1e16, 1e15, 0.0001, 9999999999999998.0, 123456.789e-12};
    for (int i = 0; i < 20000; ++i) {
        // Random bits cover every exponent; random integers and decimals cover the plain forms.
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        numbers.push_back(value);
        numbers.push_back(static_cast<double>(bits % 100000000000000000ull));
        numbers.push_back(static_cast<double>(bits % 1000000) / 1000.0);
    }
    std::ofstream source(root_ / "numbers.txt");
    std::vector<double> finite;
    for (const double value : numbers) {
        // Random bits also give NaN and infinities. Leaving them out of both the file and `finite`
        // keeps line i paired with finite[i].
        if (!std::isfinite(value)) {
            continue;
        }
        finite.push_back(value);
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // 5.0, whose bits are 0x4014000000000000, becomes 0000000000001440, the order that "<d"
        // unpacks.
        for (int byte = 0; byte < 8; ++byte) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>((bits >> (8 * byte)) & 0xff));
            source << hex;
        }
        source << '\n';
    }
    source.close();
    std::ofstream(root_ / "repr.py") << repr_script;
    run_python(root_ / "repr.py", (root_ / "numbers.txt").string() + " " + (root_ / "reprs.txt").string());

    std::ifstream reprs(root_ / "reprs.txt");
    std::size_t index = 0;
    for (std::string expected; std::getline(reprs, expected); ++index) {
        ASSERT_LT(index, finite.size());
        ASSERT_EQ(mlv::config::float_text(finite[index]), expected);
    }
    // Too few lines end the loop without a failure, so the count is compared as well.
    EXPECT_EQ(index, finite.size());
}

}  // namespace
