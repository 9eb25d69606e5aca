#include "SqlCaseFold.h"

#include <sqlite3.h>

#include <algorithm>

namespace sqlcasefold {
namespace {

// Texts of ASCII alone, most names and keywords, are folded byte by byte without decoding: their
// fold is their lower case, as QString::toCaseFolded gives it.
void caseFold(sqlite3_context *context, int, sqlite3_value **arguments)
{
    sqlite3_value *argument = arguments[0];
    if (sqlite3_value_type(argument) != SQLITE_TEXT) {
        sqlite3_result_value(context, argument);
        return;
    }
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argument));
    const int size = sqlite3_value_bytes(argument);
    if (!bytes) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (std::all_of(bytes, bytes + size, isAscii)) {
        if (std::none_of(bytes, bytes + size, isUpper)) {
            sqlite3_result_value(context, argument);
            return;
        }
        // Made in SQLite's own memory, which the result then owns: no second copy.
        auto *lower = static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(size) + 1));
        if (!lower) {
            sqlite3_result_error_nomem(context);
            return;
        }
        std::transform(bytes, bytes + size, lower, [&](char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; });
        lower[size] = 0;
        sqlite3_result_text(context, lower, size, sqlite3_free);
        return;
    }
    const QByteArray fold = folded(QString::fromUtf8(bytes, size)).toUtf8();
    sqlite3_result_text(context, fold.constData(), int(fold.size()), SQLITE_TRANSIENT);
}

} // namespace

QString folded(const QString &text)
{
    return text.toCaseFolded();
}

bool registerOn(sqlite3 *connection)
{
    return connection
           && sqlite3_create_function_v2(connection, kCaseFoldFunction, 1,
                                         SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, caseFold,
                                         nullptr, nullptr, nullptr)
                  == SQLITE_OK;
}

} // namespace sqlcasefold
