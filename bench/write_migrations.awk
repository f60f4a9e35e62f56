# Writes migration files in the exact JSON form `quillfen add create_table
# TABLE id:int name:varchar(20)` produces, without running quillfen once per
# file. Variables (set with -v):
#   dir    migration directory, ending in "/"
#   first  index of the first file (1-based)
#   count  how many files to write
#   base   a 14-digit version; file i gets version base + i
#   stored 1 for the form `quillfen -storeDirectSQL=true add create_table`
#          writes for MySQL instead: the same statements as stored SQL
# Table i is named t_ followed by i in five digits, as bench/run names the
# tables it adds through quillfen.
BEGIN {
  for (i = first; i < first + count; i++) {
    version = sprintf("%014.0f", base + i)
    table = sprintf("t_%05d", i)
    path = dir version ".json.qlfen"
    printf "{\n   \"id\": \"%s\",\n", version > path
    if (stored) {
      printf "   \"up\": {\n     \"sql\": \"CREATE TABLE %s (id INTEGER,name VARCHAR(20))\"\n   },\n", table > path
      printf "   \"down\": {\n     \"sql\": \"DROP TABLE %s\"\n   }\n }", table > path
      close(path)
      continue
    }
    printf "   \"up\": {\n     \"createTable\": [\n       {\n" > path
    printf "         \"tableName\": \"%s\",\n", table > path
    printf "         \"columns\": [\n" > path
    printf "           {\n             \"fieldname\": \"id\",\n" > path
    printf "             \"datatype\": \"int\"\n           },\n" > path
    printf "           {\n             \"fieldname\": \"name\",\n" > path
    printf "             \"datatype\": \"varchar(20)\"\n           }\n" > path
    printf "         ]\n       }\n     ]\n   },\n" > path
    printf "   \"down\": {\n     \"dropTable\": [\n       {\n" > path
    printf "         \"tableName\": \"%s\"\n       }\n     ]\n   }\n }", table > path
    close(path)
  }
}
