-- An expression index on a style, used by a query on it.
CREATE TABLE titles (id int, s text);
INSERT INTO titles SELECT i, 'the BOOK of ' || i FROM generate_series(1, 10000) i;
CREATE INDEX titles_lower ON titles (morvel_lower(s));
ANALYZE titles;
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM titles WHERE morvel_lower(s) = 'the book of 42';
SELECT id, s FROM titles WHERE morvel_lower(s) = 'the book of 42';
RESET enable_seqscan;
-- The index is kept up to date as rows change.
UPDATE titles SET s = 'THE Book OF 42' WHERE id = 43;
SELECT id FROM titles WHERE morvel_lower(s) = 'the book of 42' ORDER BY id;
DROP TABLE titles;
