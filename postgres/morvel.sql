-- The functions of the morvel extension: the seven styles on text and the
-- version of the library linked in. The Makefile installs this file as
-- morvel--VERSION.sql, VERSION being the library's.
\echo Use "CREATE EXTENSION morvel" to load this file. \quit

-- Each style gives a text of the argument's length in which only the ASCII
-- letters may have changed, the same for the same argument in any session,
-- database encoding or locale: IMMUTABLE, so that an expression index may hold
-- it, and PARALLEL SAFE, so that parallel workers may run it.
--
-- LEAKPROOF: nothing the function does depends on the argument's bytes but
-- the bytes it writes. A text cannot hold a NUL and the result is exactly as
-- long as the argument, which the server held already, so the one request for
-- memory is one that fits; the function raises no error of its own. What the
-- server may raise while handing the argument over (out of memory, a damaged
-- TOAST value) says nothing about the value and is raised as well by the
-- operators the server itself marks LEAKPROOF, such as texteq.

CREATE FUNCTION morvel_lower(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_lower'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_lower(text) IS 'every capital lowered: "Hello, World!" gives "hello, world!"';

CREATE FUNCTION morvel_upper(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_upper'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_upper(text) IS 'every small letter raised: "Hello, World!" gives "HELLO, WORLD!"';

CREATE FUNCTION morvel_inverse(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_inverse'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_inverse(text) IS 'every letter''s case swapped: "Hello, World!" gives "hELLO, wORLD!"';

CREATE FUNCTION morvel_alternating(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_alternating'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_alternating(text) IS 'lower at even byte positions, upper at odd ones: "Hello, World!" gives "hElLo, WoRlD!"';

CREATE FUNCTION morvel_sentence(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_sentence'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_sentence(text) IS 'lowered, then the first letter of the text and after each . ! or ? raised: "WHAT?yes!no" gives "What?Yes!No"';

CREATE FUNCTION morvel_capitalized(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_capitalized'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_capitalized(text) IS 'lowered, then the first byte of every word raised: "a WALK in the park" gives "A Walk In The Park"';

CREATE FUNCTION morvel_title(text) RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_title'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION morvel_title(text) IS 'as capitalized, but the minor words after the first stay lower: "a WALK in the park" gives "A Walk in the Park"';

CREATE FUNCTION morvel_version() RETURNS text
AS 'MODULE_PATHNAME', 'pg_morvel_version'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION morvel_version() IS 'the version of the morvel library linked into the extension';
