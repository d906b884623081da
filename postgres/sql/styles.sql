-- The functions, their properties, each style once, NULL and the empty text.
CREATE EXTENSION morvel;

SELECT p.proname, pg_get_function_identity_arguments(p.oid) AS args, p.prorettype::regtype AS returns,
       p.provolatile, p.proisstrict, p.proparallel, p.proleakproof
FROM pg_proc p JOIN pg_depend d ON d.classid = 'pg_proc'::regclass AND d.objid = p.oid
JOIN pg_extension e ON d.refclassid = 'pg_extension'::regclass AND d.refobjid = e.oid
WHERE e.extname = 'morvel' ORDER BY p.oid;

SELECT morvel_version() = extversion AS same_version FROM pg_extension WHERE extname = 'morvel';

SELECT morvel_lower('Hello, World!'), morvel_upper('Hello, World!'), morvel_inverse('Hello, World!'),
       morvel_alternating('Hello, World!');
SELECT morvel_sentence('WHAT?yes!no'), morvel_capitalized('a WALK in the park'),
       morvel_title('a WALK in the park');

-- STRICT: NULL in gives NULL out, without a call.
SELECT morvel_lower(NULL) IS NULL AS lower_null, morvel_title(NULL::text) IS NULL AS title_null;
SELECT count(*) AS rows, count(morvel_sentence(s)) AS converted
FROM (VALUES ('A'), (NULL), ('b.c')) v(s);

-- The empty text, a short one (its header one byte, read in place) and
-- longer ones as the server stores them: compressed in line, compressed
-- apart, and apart without compression.
SELECT morvel_upper('') = '' AS empty, morvel_title('') = '' AS empty_title;
CREATE TABLE headers (s text);
INSERT INTO headers VALUES ('the end OF it'), (repeat('the end OF it ', 1000));
SELECT length(s) AS length, length(morvel_title(s)) = length(s) AS same_length,
       left(morvel_title(s), 16), right(morvel_title(s), 16)
FROM headers ORDER BY 1;

ALTER TABLE headers ALTER COLUMN s SET STORAGE MAIN;
INSERT INTO headers VALUES (repeat('MAIN ', 100000));
SELECT pg_column_size(s) < length(s) AS compressed, morvel_lower(s) = repeat('main ', 100000) AS converted
FROM headers WHERE length(s) = 500000;
ALTER TABLE headers ALTER COLUMN s SET STORAGE EXTERNAL;
INSERT INTO headers VALUES (repeat('External ', 10000));
SELECT pg_column_size(s) >= length(s) AS uncompressed, morvel_inverse(s) = repeat('eXTERNAL ', 10000) AS converted
FROM headers WHERE length(s) = 90000;
DROP TABLE headers;
