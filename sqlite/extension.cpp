// The SQLite extension morvel.so: the seven styles as SQL functions
// morvel_lower(x) ... morvel_title(x), and morvel_version(), over the
// conversion core, which is linked in. Its one export is the entry point that
// SQLite derives from the file's name, sqlite3_morvel_init, so that
// `.load ./morvel` and load_extension('./morvel') find it.
//
// A function takes its argument as SQLite's own upper() does: NULL gives NULL,
// a number converts as its text, and text is read as UTF-8 (SQLite converts a
// UTF-16 database's text both ways). A BLOB converts as its bytes and gives a
// BLOB. The result is converted straight into the block that SQLite takes
// over. A text or BLOB that holds a NUL is an error that names the function
// and the NUL's byte index, as the Python and Node modules say it.
#include <sqlite3ext.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "morvel.h"

namespace {

// The table of SQLite's functions that the host hands to the entry point.
// The macros of sqlite3ext.h call through it by this name (sqlite3_api->f).
// The entry point sets it, before it registers any function, each time a
// connection loads the extension: the same table every time for the one
// SQLite of a process, but connections of other threads may load it at the
// same time as functions are called, so the pointer is atomic (a plain load
// and store on the machines the library runs on).
class api_table {
public:
    const sqlite3_api_routines* operator->() const noexcept { return table_.load(std::memory_order_relaxed); }
    void operator=(const sqlite3_api_routines* table) noexcept { table_.store(table, std::memory_order_relaxed); }

private:
    std::atomic<const sqlite3_api_routines*> table_{nullptr};
};
api_table sqlite3_api;

using morvel::byte;
using morvel::style;

constexpr const char* sql_names[morvel::style_count] = {
#define MORVEL_SQL_NAME(name, kind) "morvel_" #name,
    MORVEL_STYLES(MORVEL_SQL_NAME)
#undef MORVEL_SQL_NAME
};

// The style rides as the function's user data: a pointer to its entry of
// this table.
constexpr style styles[morvel::style_count] = {
#define MORVEL_SQL_STYLE(name, kind) style::name,
    MORVEL_STYLES(MORVEL_SQL_STYLE)
#undef MORVEL_SQL_STYLE
};

void nul_at(sqlite3_context* context, style s, size_t index) {
    char message[96];
    std::snprintf(message, sizeof message, "%s() argument holds a NUL at index %zu",
                  sql_names[static_cast<int>(s)], index);
    sqlite3_result_error(context, message, -1);
}

void convert(sqlite3_context* context, int, sqlite3_value** argv) {
    const style s = *static_cast<const style*>(sqlite3_user_data(context));
    sqlite3_value* value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) return;  // the result is NULL until set
    const bool blob = type == SQLITE_BLOB;
    // The pointer before the length: reading a number as text makes its text.
    const void* data = blob ? sqlite3_value_blob(value) : sqlite3_value_text(value);
    const size_t n = static_cast<size_t>(sqlite3_value_bytes(value));
    if (n == 0) {
        if (blob) {
            sqlite3_result_zeroblob(context, 0);
        } else if (data == nullptr) {
            sqlite3_result_error_nomem(context);
        } else {
            sqlite3_result_text(context, "", 0, SQLITE_STATIC);
        }
        return;
    }
    if (data == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    auto in = static_cast<const byte*>(data);
    if (auto nul = static_cast<const byte*>(std::memchr(in, 0, n))) {
        nul_at(context, s, static_cast<size_t>(nul - in));
        return;
    }
    // One byte more for the NUL that SQLite's own texts end with. The block
    // is the C library's, handed to SQLite with std::free as its destructor:
    // sqlite3_malloc64 and sqlite3_free take SQLite's memory-statistics mutex
    // on each call (on by default), which costs about 25 ns a row, a third
    // of what `s || ''` costs on 55-byte rows.
    auto out = static_cast<byte*>(std::malloc(n + 1));
    if (out == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    morvel::convert_text(s, in, out, n);
    out[n] = 0;
    if (blob) {
        sqlite3_result_blob64(context, out, n, std::free);
    } else {
        // A length of -1 marks the text as ended by its NUL (SQLite counts
        // it; n is within SQLite's int limit). A text given with its length
        // is copied again, to end it so, the first time it is read as text
        // (by length(), a comparison, another function), which costs more
        // than the count: another 25 ns on a 55-byte row.
        sqlite3_result_text(context, reinterpret_cast<char*>(out), -1, std::free);
    }
}

void version(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_text(context, MORVEL_VERSION, -1, SQLITE_STATIC);
}

}  // namespace

// The value of each function depends on its argument alone and it has no
// side effect, so it may stand in indexes, generated columns, CHECK
// constraints, views and triggers, also where the schema is not trusted.
#ifdef _WIN32
#define MORVEL_SQLITE_EXPORT __declspec(dllexport)
#else
#define MORVEL_SQLITE_EXPORT __attribute__((visibility("default")))
#endif
extern "C" MORVEL_SQLITE_EXPORT int sqlite3_morvel_init(sqlite3* db, char**, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (int k = 0; k < morvel::style_count; ++k) {
        int rc = sqlite3_create_function_v2(db, sql_names[k], 1, flags, const_cast<style*>(&styles[k]), convert,
                                            nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return sqlite3_create_function_v2(db, "morvel_version", 0, flags, nullptr, version, nullptr, nullptr, nullptr);
}
