-- Every row of tests/vectors.tsv through the functions: COPY's text format
-- reads the file's escapes (\t \n \r \v \f \\ \xHH) as they are meant. psql
-- reads the file, so that the server need not see the source tree; \copy
-- takes no variables, so its line is written to a script of its own first.
\getenv abs_srcdir PG_ABS_SRCDIR
\getenv abs_builddir PG_ABS_BUILDDIR
\set copy_script :abs_builddir '/results/vectors.copy'
\set copy '\\copy vectors FROM PROGRAM ''grep -Ev "^(#|$)" ' :abs_srcdir '/../tests/vectors.tsv'''
\o :copy_script
\qecho :copy
\o
CREATE TABLE vectors (style text, input text, want text);
\set ECHO none
\i :copy_script
\set ECHO all

SELECT count(DISTINCT style) AS styles, count(*) > 100 AS many FROM vectors;

-- Any row whose result differs, with the bytes it gave.
SELECT style, input, want, got
FROM (SELECT style, input, want,
             CASE style
               WHEN 'lower' THEN morvel_lower(input)
               WHEN 'upper' THEN morvel_upper(input)
               WHEN 'inverse' THEN morvel_inverse(input)
               WHEN 'alternating' THEN morvel_alternating(input)
               WHEN 'sentence' THEN morvel_sentence(input)
               WHEN 'capitalized' THEN morvel_capitalized(input)
               WHEN 'title' THEN morvel_title(input)
             END AS got
      FROM vectors) r
WHERE got IS DISTINCT FROM want;

DROP TABLE vectors;
