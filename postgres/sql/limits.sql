-- A text of about 1 GB, the most a value may hold (1 GB less its 4-byte
-- header, here less 4 KiB more): converted in one call, from the one
-- argument into the one result, about 2 GB in all.
SELECT length(t) AS length, left(t, 9), right(t, 9)
FROM (SELECT morvel_title(repeat(repeat('an EGG ', 4096), 37449)) AS t OFFSET 0) big;

-- A statement cancelled while it converts row after row (800 GB in all):
-- the timeout stops it between two rows, and the session goes on.
CREATE TABLE pages (s text);
INSERT INTO pages SELECT repeat('A Page of PROSE. ', 240) FROM generate_series(1, 20000);
SET statement_timeout = '200ms';
SELECT sum(length(morvel_title(s))) FROM pages, generate_series(1, 10000);
RESET statement_timeout;
SELECT sum(length(morvel_title(s))) AS total FROM pages;
DROP TABLE pages;
