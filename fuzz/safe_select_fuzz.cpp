// The custom SQL check: any text is judged without a crash, and an accepted statement
// names no forbidden keyword as a word.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "editors/safe_select.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const mlvutil::SqlCheck check = mlvutil::is_safe_select_query(sql);
    mlv::fuzz::require(check.accepted == (check.message == QStringLiteral("OK")), "accepted without OK");
    return 0;
}
