-- plan
-- quillfen:transaction false
-- quillfen:lint-ignore index-not-online built concurrently
-- quillfen:up
CREATE INDEX CONCURRENTLY i ON t (a);
-- quillfen:down
DROP INDEX i;
