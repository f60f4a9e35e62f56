# Turns what `quillfen up` or `quillfen down N` printed into the script the
# database's own client runs for the limit: every statement quillfen sent
# (the lines starting with the dialect's prefix), each migration closed by
# its history insert (up) or delete (down) with its checksum row (written
# before the history insert, deleted after the history delete), in the
# order quillfen ran them.
# Variables (set with -v):
#   prefix  the console prefix: "SQLite3---", "Postgres---" or "MySQL---"
#   quote   the identifier quote: "\"" or "`"
#   table   the history table name
#   shape   "autocommit" (each statement on its own), "transaction" (one
#           transaction per migration) or "single" (one transaction for
#           the whole pass, each migration in a savepoint, as
#           -singleTransaction runs it)
#   begin   the statement that opens a transaction (default "BEGIN")
#   pre     single: a statement sent before `begin` (none when empty)
#   post    single: a statement sent after the final COMMIT (none when empty)
#   savepoint  single: the savepoint's name
#   count   stop after this many migrations (all when empty or 0)
#   sums    a file of "VERSION CHECKSUM" lines: each file's SHA-256
#   upsert  the checksum row's form: "sqlite", "postgres" or "mariadb"
BEGIN {
  if (begin == "") begin = "BEGIN"
  hist = quote table quote
  col = quote "version" quote
  sumtable = quote table "_checksums" quote
  cc = quote "checksum" quote
  at = quote "applied_at" quote
  while ((getline line < sums) > 0) {
    split(line, f, " ")
    checksum[f[1]] = f[2]
  }
  done = 0
  if (shape == "single") {
    if (pre != "") print pre ";"
    print begin ";"
  }
}
count > 0 && done >= count { next }
# Status lines are framed by escape sequences; the version being run and
# the end of each migration are read from them.
/Executing ID :  / {
  version = $0
  sub(/.*Executing ID :  /, "", version)
  if (shape == "transaction") print begin ";"
  if (shape == "single") print "SAVEPOINT " savepoint ";"
  next
}
index($0, prefix) == 1 {
  print substr($0, length(prefix) + 1) ";"
  next
}
/ Migrated (UP|DOWN)\./ && version != "" {
  if (/ Migrated UP\./) {
    values = " (" col ", " cc ", " at ") VALUES ('" version "', '" \
      checksum[version] "', CURRENT_TIMESTAMP)"
    if (upsert == "sqlite")
      print "INSERT OR REPLACE INTO " sumtable values ";"
    else if (upsert == "mariadb")
      print "INSERT INTO " sumtable values " ON DUPLICATE KEY UPDATE " cc \
        " = VALUES(" cc "), " at " = VALUES(" at ");"
    else
      print "INSERT INTO " sumtable values " ON CONFLICT (" col \
        ") DO UPDATE SET " cc " = excluded." cc ", " at " = excluded." at ";"
    print "INSERT INTO " hist "(" col ") VALUES ('" version "');"
  } else {
    print "DELETE FROM " hist " WHERE " col "='" version "';"
    print "DELETE FROM " sumtable " WHERE " col " = '" version "';"
  }
  if (shape == "transaction") print "COMMIT;"
  if (shape == "single") print "RELEASE SAVEPOINT " savepoint ";"
  version = ""
  done++
}
END {
  if (shape == "single") {
    print "COMMIT;"
    if (post != "") print post ";"
  }
}
