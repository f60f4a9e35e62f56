# Turns what `quillfen up` or `quillfen down N` printed into the script the
# database's own client runs for the limit: every statement quillfen sent
# (the lines starting with the dialect's prefix), each migration closed by
# its history insert (up) or delete (down), in the order quillfen ran them.
# Variables (set with -v):
#   prefix  the console prefix: "SQLite3---", "Postgres---" or "MySQL---"
#   quote   the identifier quote: "\"" or "`"
#   table   the history table name
#   shape   "autocommit" (each statement on its own) or "transaction"
#           (one transaction per migration)
#   begin   the statement that opens a transaction (default "BEGIN")
BEGIN {
  if (begin == "") begin = "BEGIN"
  hist = quote table quote
  col = quote "version" quote
}
# Status lines are framed by escape sequences; the version being run and
# the end of each migration are read from them.
/Executing ID :  / {
  version = $0
  sub(/.*Executing ID :  /, "", version)
  if (shape == "transaction") print begin ";"
  next
}
index($0, prefix) == 1 {
  print substr($0, length(prefix) + 1) ";"
  next
}
/ Migrated UP\./ && version != "" {
  print "INSERT INTO " hist "(" col ") VALUES ('" version "');"
  if (shape == "transaction") print "COMMIT;"
  version = ""
}
/ Migrated DOWN\./ && version != "" {
  print "DELETE FROM " hist " WHERE " col "='" version "';"
  if (shape == "transaction") print "COMMIT;"
  version = ""
}
