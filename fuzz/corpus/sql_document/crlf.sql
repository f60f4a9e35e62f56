-- quillfen:up
CREATE TABLE t (a INT);

-- quillfen:down
DROP TABLE t;