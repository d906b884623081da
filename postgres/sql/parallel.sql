-- A parallel plan: the function runs in the workers, below the Gather.
CREATE TABLE prose (i int, s text);
INSERT INTO prose SELECT i, 'a TALE of ' || i || ' CITIES. it was the best of times' FROM generate_series(1, 100000) i;
ANALYZE prose;
SET max_parallel_workers_per_gather = 2;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
-- The leader gathers alone, so every row is converted by a worker.
SET parallel_leader_participation = off;
EXPLAIN (COSTS OFF, VERBOSE)
SELECT count(*) FILTER (WHERE morvel_title(s) = 'A Tale of ' || i || ' Cities. it Was the Best of Times') FROM prose;
SELECT count(*) FILTER (WHERE morvel_title(s) = 'A Tale of ' || i || ' Cities. it Was the Best of Times') AS right_rows
FROM prose;
-- The workers were started and ran the query.
CREATE FUNCTION workers_launched(query text) RETURNS int LANGUAGE plpgsql AS $$
DECLARE plan json;
BEGIN
  EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
  RETURN (SELECT max(n::int) FROM jsonb_path_query(plan::jsonb, 'strict $.**."Workers Launched"') n);
END $$;
SELECT workers_launched('SELECT sum(length(morvel_title(s))) FROM prose') > 0 AS in_workers;
RESET ALL;
DROP FUNCTION workers_launched(text);
DROP TABLE prose;
