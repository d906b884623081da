-- Databases in LATIN1 and EUC_JP beside this UTF8 one: every byte from 0x80
-- up (a Latin-1 letter, each byte of an EUC_JP or UTF-8 character) comes back
-- as it was, and the ASCII letters around it change. Texts are written and
-- compared as their bytes, so that the client's encoding plays no part.
SELECT convert_to(morvel_upper(convert_from('\x636166c3a920c389746520e697a5e69cac'::bytea, 'UTF8')), 'UTF8') AS utf8_upper,
       convert_to(morvel_title(convert_from('\x6c6520c3a974c3a9206f6620e697a5e69cac'::bytea, 'UTF8')), 'UTF8') AS utf8_title;

DROP DATABASE IF EXISTS morvel_latin1;
DROP DATABASE IF EXISTS morvel_euc_jp;
CREATE DATABASE morvel_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
CREATE DATABASE morvel_euc_jp ENCODING 'EUC_JP' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;

\c morvel_latin1
CREATE EXTENSION morvel;
SHOW server_encoding;
-- "café ÉTÉ ÿ" and every byte from 0x80 to 0xff after "aB".
SELECT convert_to(morvel_upper(convert_from('\x636166e920c954c920ff'::bytea, 'LATIN1')), 'LATIN1') AS upper,
       convert_to(morvel_lower(convert_from('\x636166e920c954c920ff'::bytea, 'LATIN1')), 'LATIN1') AS lower,
       convert_to(morvel_capitalized(convert_from('\xe974e92078'::bytea, 'LATIN1')), 'LATIN1') AS capitalized;
SELECT convert_to(morvel_inverse(s), 'LATIN1') = '\x4162'::bytea || high AS high_bytes_kept
FROM (SELECT convert_from('\x6142'::bytea || high, 'LATIN1') AS s, high
      FROM (SELECT string_agg(set_byte('\x00'::bytea, 0, b), ''::bytea ORDER BY b) AS high
            FROM generate_series(128, 255) b) h) t;

\c morvel_euc_jp
CREATE EXTENSION morvel;
SHOW server_encoding;
-- "the 日本 way" (0xc6fc 0xcbdc), a half-width katakana (0x8e 0xb1) and a
-- character of JIS X 0212 (0x8f 0xb0 0xa1), each byte at or above 0x80;
-- alternating case counts bytes, so "abcd" after "日" is "aBcD".
SELECT convert_to(morvel_title(convert_from('\x74686520c6fccbdc20776179208eb1208fb0a1'::bytea, 'EUC_JP')), 'EUC_JP') AS title,
       convert_to(morvel_upper(convert_from('\x74686520c6fccbdc20776179208eb1208fb0a1'::bytea, 'EUC_JP')), 'EUC_JP') AS upper,
       convert_to(morvel_alternating(convert_from('\xc6fc61626364'::bytea, 'EUC_JP')), 'EUC_JP') AS alternating;

\c contrib_regression
DROP DATABASE morvel_latin1;
DROP DATABASE morvel_euc_jp;
