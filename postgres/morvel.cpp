// The morvel extension for PostgreSQL: the seven styles as SQL functions on
// text over the conversion core, which is linked into the module.
//
// Each function converts the argument as the server hands it over (detoasted
// only where it was compressed or stored apart, otherwise read in place, short
// header and all) straight into the one result it allocates: no C string, no
// second copy. A text never holds a NUL, and the result, as long as the
// argument, is always of a size that palloc takes, so nothing here raises an
// error of its own; the server's detoasting and palloc may fail for want of
// memory.
//
// Every server encoding keeps the bytes below 0x80 as ASCII and uses bytes
// from 0x80 up for everything else (the second byte of an EUC or UTF-8
// character included; SJIS, Big5 and the others whose second bytes may fall
// below 0x80 are client encodings only), and the core changes only ASCII
// letters: the result is right whatever the database's encoding, and as valid
// as the argument.

// The server looks the module's magic and each function's record up by name,
// and the module is built with hidden visibility so that nothing of the core
// leaves it. Servers before 16 leave PGDLLEXPORT empty outside Windows.
#if defined(__GNUC__) && !defined(_WIN32) && !defined(PGDLLEXPORT)
#define PGDLLEXPORT __attribute__((visibility("default")))
#endif

extern "C" {
#include "postgres.h"

#include "fmgr.h"
#include "utils/builtins.h"
}

#include "core.h"
#include "morvel.h"

extern "C" {
PG_MODULE_MAGIC;

#define MORVEL_PG_DECLARE(name, kind)                    \
    PGDLLEXPORT Datum pg_morvel_##name(PG_FUNCTION_ARGS); \
    PG_FUNCTION_INFO_V1(pg_morvel_##name);
MORVEL_STYLES(MORVEL_PG_DECLARE)
#undef MORVEL_PG_DECLARE

PGDLLEXPORT Datum pg_morvel_version(PG_FUNCTION_ARGS);
PG_FUNCTION_INFO_V1(pg_morvel_version);
}

namespace {

template <morvel::style s>
Datum convert(PG_FUNCTION_ARGS) {
    // The functions are STRICT: the server never calls them with a NULL.
    text* in = PG_GETARG_TEXT_PP(0);
    const size_t n = VARSIZE_ANY_EXHDR(in);
    // As long as the argument, whose size the server allocated already: no
    // request here is one that palloc refuses (1 GB at most, header included).
    text* out = static_cast<text*>(palloc(n + VARHDRSZ));
    SET_VARSIZE(out, n + VARHDRSZ);
    morvel::convert_text(s, reinterpret_cast<const morvel::byte*>(VARDATA_ANY(in)),
                         reinterpret_cast<morvel::byte*>(VARDATA(out)), n);
    PG_FREE_IF_COPY(in, 0);
    PG_RETURN_TEXT_P(out);
}

}  // namespace

#define MORVEL_PG_DEFINE(name, kind) \
    Datum pg_morvel_##name(PG_FUNCTION_ARGS) { return convert<morvel::style::name>(fcinfo); }
MORVEL_STYLES(MORVEL_PG_DEFINE)
#undef MORVEL_PG_DEFINE

Datum pg_morvel_version(PG_FUNCTION_ARGS) {
    (void)fcinfo;
    PG_RETURN_TEXT_P(cstring_to_text(MORVEL_VERSION));
}
