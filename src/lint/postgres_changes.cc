// PostgreSQL statements read from their parse trees.
#include <array>
#include <nlohmann/json.hpp>

#include "lint/sql_changes.h"
#include "pgparse/pg_parser.h"

namespace quillfen::lint {
namespace {

using Json = nlohmann::json;

// Functions whose value changes row by row: a default calling one is
// computed for every existing row, so the table is rewritten.
constexpr std::array<std::string_view, 9> kVolatileFunctions = {
    "random",           "clock_timestamp",  "timeofday",
    "gen_random_uuid",  "uuid_generate_v1", "uuid_generate_v1mc",
    "uuid_generate_v4", "nextval",          "random_normal"};

// The parse tree holds just the type name for these, with no function call that CallsVolatile
// could find, although PostgreSQL fills such a column from a sequence. They therefore have to be
// recognised by name.
constexpr std::array<std::string_view, 6> kSerialTypes = {
    "serial", "bigserial", "smallserial", "serial2", "serial4", "serial8"};

// Gives a shared null value when `node` is not an object or lacks the key, so calls can be nested
// along a path that may be absent. The null also loops zero times, which the range loops over
// Field results rely on. The reference points into `node` or at the static value, so `node` must
// outlive it.
const Json& Field(const Json& node, const char* name) {
  static const Json kNone;
  if (!node.is_object()) return kNone;
  auto it = node.find(name);
  return it == node.end() ? kNone : *it;
}

// An absent field and an empty string look the same to the caller: both give "".
std::string Text(const Json& node, const char* name) {
  const Json& v = Field(node, name);
  return v.is_string() ? v.get<std::string>() : "";
}

// A missing field, or one that is not a boolean, reads as false.
bool Flag(const Json& node, const char* name) {
  const Json& v = Field(node, name);
  return v.is_boolean() && v.get<bool>();
}

TableRef TableOf(const Json& range_var) {
  return {Text(range_var, "schemaname"), Text(range_var, "relname")};
}

// The last part of a list of String nodes ("pg_catalog"."int4" -> int4).
std::string LastName(const Json& names) {
  if (!names.is_array() || names.empty()) return "";
  return Text(Field(names.back(), "String"), "sval");
}

// A table named by a DROP's list of String nodes ([schema,] name).
TableRef TableOfNames(const Json& list) {
  const Json& items = Field(Field(list, "List"), "items");
  TableRef ref;
  if (!items.is_array() || items.empty()) return ref;
  ref.name = Text(Field(items.back(), "String"), "sval");
  if (items.size() >= 2) {
    // Counted from the end: of the three parts in db.app.orders, "orders" is the table, "app" the
    // schema, and the first part is dropped.
    ref.schema = Text(Field(items[items.size() - 2], "String"), "sval");
  }
  return ref;
}

// True when some function call anywhere in `expr` is volatile.
bool CallsVolatile(const Json& expr) {
  if (expr.is_object()) {
    for (auto it = expr.begin(); it != expr.end(); ++it) {
      if (it.key() == "FuncCall") {
        // Compares the name without its schema, so pg_catalog.random() matches just as random()
        // does.
        const std::string name = LastName(Field(it.value(), "funcname"));
        for (std::string_view f : kVolatileFunctions) {
          if (name == f) return true;
        }
      }
      // Goes into the arguments of a call as well, so the random() inside md5(random()::text) is
      // found although md5 is not in the list.
      if (CallsVolatile(it.value())) return true;
    }
  } else if (expr.is_array()) {
    for (const Json& e : expr) {
      if (CallsVolatile(e)) return true;
    }
  }
  return false;
}

// Adds the changes of one statement after another to a SqlChanges that the caller owns and that
// must outlive the reader. Statement picks a handler by node type, the handlers build Change
// values, and Add completes and stores them. A statement can give several changes or none; a node
// type not handled here gives none.
class Reader {
 public:
  explicit Reader(SqlChanges& out) : out_(out) {}

  void Statement(const PgStatement& s) {
    // Has to be set before a handler runs, because Add dereferences it. It points into `s`, so it
    // is good only while `s` lives.
    statement_ = &s.text;
    // The tree is read as a single key, the node type, over its node, as in {"DropStmt": {...}}.
    // An empty object has no first entry to read.
    if (!s.tree.is_object() || s.tree.empty()) return;
    const std::string& type = s.tree.begin().key();
    const Json& node = s.tree.begin().value();
    if (type == "CreateStmt") {
      Add({Change::Kind::kCreateTable, TableOf(Field(node, "relation"))});
    } else if (type == "CreateTableAsStmt") {
      Add({Change::Kind::kCreateTable,
           TableOf(Field(Field(node, "into"), "rel"))});
    } else if (type == "IndexStmt") {
      Change index{Change::Kind::kCreateIndex,
                   TableOf(Field(node, "relation"))};
      // One word sets both flags: CONCURRENTLY lets writes go on during the build and also rules
      // out a transaction block.
      index.online = index.concurrently = Flag(node, "concurrent");
      Add(std::move(index));
    } else if (type == "ReindexStmt") {
      Reindex(node);
    } else if (type == "DropStmt") {
      Drop(node);
    } else if (type == "AlterTableStmt") {
      Alter(node);
    } else if (type == "RenameStmt") {
      Rename(node);
    } else if (type == "UpdateStmt" || type == "DeleteStmt") {
      Change dml{
          type == "UpdateStmt" ? Change::Kind::kUpdate : Change::Kind::kDelete,
          TableOf(Field(node, "relation"))};
      // Only the presence of the clause counts, so WHERE true is bounded too.
      dml.bounded = !Field(node, "whereClause").is_null();
      Add(std::move(dml));
    } else if (type == "TruncateStmt") {
      // TRUNCATE a, b gives two changes that quote the same statement.
      for (const Json& r : Field(node, "relations")) {
        Add({Change::Kind::kTruncate, TableOf(Field(r, "RangeVar"))});
      }
    } else if (type == "TransactionStmt") {
      Transaction(node);
    } else if (type == "VacuumStmt" && Flag(node, "is_vacuumcmd")) {
      // VACUUM does not control a transaction but cannot run inside a transaction block either, so
      // it is entered under this kind. is_vacuumcmd keeps out ANALYZE, which parses to the same
      // node type and may run in a block.
      Change vacuum{Change::Kind::kTransactionControl, {}};
      vacuum.detail = "VACUUM";
      Add(std::move(vacuum));
    }
  }

 private:
  void Add(Change change) {
    change.statement = *statement_;
    out_.changes.push_back(std::move(change));
  }

  // Change has no kind for a reindex. A concurrent one is entered as kDropIndex, whose
  // `concurrently` flag carries the rule that it cannot run in a transaction block; a REINDEX
  // without that parameter adds nothing.
  void Reindex(const Json& node) {
    for (const Json& p : Field(node, "params")) {
      if (Text(Field(p, "DefElem"), "defname") == "concurrently") {
        Change reindex{Change::Kind::kDropIndex,
                       TableOf(Field(node, "relation"))};
        reindex.online = reindex.concurrently = true;
        Add(std::move(reindex));
      }
    }
  }

  void Drop(const Json& node) {
    const std::string kind = Text(node, "removeType");
    if (kind == "OBJECT_TABLE") {
      for (const Json& o : Field(node, "objects")) {
        Add({Change::Kind::kDropTable, TableOfNames(o)});
      }
    } else if (kind == "OBJECT_INDEX" && Flag(node, "concurrent")) {
      // DROP INDEX names the index and not its table, so the table stays empty.
      Change drop{Change::Kind::kDropIndex, {}};
      drop.online = drop.concurrently = true;
      Add(std::move(drop));
    }
  }

  void Alter(const Json& node) {
    // ALTER INDEX, ALTER VIEW and others parse to the same node type; objtype tells them apart.
    if (Text(node, "objtype") != "OBJECT_TABLE") return;
    const TableRef table = TableOf(Field(node, "relation"));
    // Commands give changes in the order written: ADD COLUMN a int, DROP COLUMN b gives
    // kAddColumn, then kDropColumn. Subtypes not named below are passed over.
    for (const Json& raw : Field(node, "cmds")) {
      const Json& cmd = Field(raw, "AlterTableCmd");
      const std::string subtype = Text(cmd, "subtype");
      const std::string column = Text(cmd, "name");
      if (subtype == "AT_AddColumn") {
        AddColumn(table, Field(Field(cmd, "def"), "ColumnDef"));
      } else if (subtype == "AT_AlterColumnType") {
        Change change{Change::Kind::kAlterColumnType, table, column};
        // Only the last name part, without a size: varchar(20) gives "varchar", and int, which the
        // parser stores as pg_catalog.int4, gives "int4".
        change.detail = LastName(Field(
            Field(Field(Field(cmd, "def"), "ColumnDef"), "typeName"), "names"));
        Add(std::move(change));
      } else if (subtype == "AT_SetNotNull") {
        Add({Change::Kind::kSetNotNull, table, column});
      } else if (subtype == "AT_AddConstraint") {
        Constraint(table, Field(Field(cmd, "def"), "Constraint"));
      } else if (subtype == "AT_DropColumn") {
        Add({Change::Kind::kDropColumn, table, column});
      }
    }
  }

  void AddColumn(const TableRef& table, const Json& def) {
    Change column{Change::Kind::kAddColumn, table, Text(def, "colname")};
    column.not_null = Flag(def, "is_not_null");
    const std::string type = LastName(Field(Field(def, "typeName"), "names"));
    for (std::string_view serial : kSerialTypes) {
      // bigserial gives "a bigserial column". `rewrite` holds one reason, so a constraint read
      // below may replace this text.
      if (type == serial) column.rewrite = "a " + type + " column";
    }
    bool index = false;
    for (const Json& raw : Field(def, "constraints")) {
      const Json& c = Field(raw, "Constraint");
      const std::string kind = Text(c, "contype");
      // NOT NULL can arrive as a constraint node rather than as the flag read above, and a primary
      // key implies it.
      if (kind == "CONSTR_NOTNULL" || kind == "CONSTR_PRIMARY") {
        column.not_null = true;
      }
      if (kind == "CONSTR_DEFAULT") {
        column.has_default = true;
        // A default such as 0 or now() has one value for all existing rows: has_default is set,
        // but `rewrite` stays empty.
        if (CallsVolatile(Field(c, "raw_expr"))) {
          column.rewrite = "a volatile default";
        }
      } else if (kind == "CONSTR_IDENTITY") {
        column.rewrite = "an identity column";
      } else if (kind == "CONSTR_GENERATED") {
        column.rewrite = "a stored generated column";
      } else if (kind == "CONSTR_PRIMARY" || kind == "CONSTR_UNIQUE") {
        index = true;
      }
    }
    // The column goes in before its index: code text UNIQUE gives kAddColumn, then a kCreateIndex
    // with `online` false, since an inline constraint cannot be built concurrently.
    Add(column);
    if (index) {
      Change build{Change::Kind::kCreateIndex, table};
      // Tells an index built for a constraint from one of CREATE INDEX, which leaves `detail`
      // empty.
      build.detail = "constraint";
      Add(std::move(build));
    }
  }

  void Constraint(const TableRef& table, const Json& c) {
    const std::string kind = Text(c, "contype");
    if (kind == "CONSTR_FOREIGN" || kind == "CONSTR_CHECK") {
      // NOT VALID skips the check of existing rows, while kAddConstraint stands for a validated
      // constraint, so nothing is added.
      if (Flag(c, "skip_validation")) return;  // NOT VALID
      Change change{Change::Kind::kAddConstraint, table};
      change.detail = kind == "CONSTR_FOREIGN" ? "foreign key" : "check";
      Add(std::move(change));
    } else if ((kind == "CONSTR_PRIMARY" || kind == "CONSTR_UNIQUE" ||
                kind == "CONSTR_EXCLUSION") &&
               Text(c, "indexname").empty()) {
      // Without USING INDEX the constraint builds its index here.
      Change build{Change::Kind::kCreateIndex, table};
      build.detail = "constraint";
      Add(std::move(build));
    }
  }

  // `table` and `column` keep the old names and `detail` takes the new one: RENAME COLUMN qty TO
  // amount gives column "qty" and detail "amount". The column case also tests relationType,
  // because renaming a view's column has the same renameType.
  void Rename(const Json& node) {
    const std::string kind = Text(node, "renameType");
    const TableRef table = TableOf(Field(node, "relation"));
    if (kind == "OBJECT_TABLE") {
      Change rename{Change::Kind::kRenameTable, table};
      rename.detail = Text(node, "newname");
      Add(std::move(rename));
    } else if (kind == "OBJECT_COLUMN" &&
               Text(node, "relationType") == "OBJECT_TABLE") {
      Change rename{Change::Kind::kRenameColumn, table, Text(node, "subname")};
      rename.detail = Text(node, "newname");
      Add(std::move(rename));
    }
  }

  void Transaction(const Json& node) {
    // Savepoint statements have no entry and so add nothing: SAVEPOINT, RELEASE and ROLLBACK TO
    // work within a transaction without ending it.
    static constexpr std::array<std::pair<std::string_view, std::string_view>,
                                8>
        kWords = {{{"TRANS_STMT_BEGIN", "BEGIN"},
                   {"TRANS_STMT_START", "START TRANSACTION"},
                   {"TRANS_STMT_COMMIT", "COMMIT"},
                   {"TRANS_STMT_ROLLBACK", "ROLLBACK"},
                   {"TRANS_STMT_PREPARE", "PREPARE TRANSACTION"},
                   {"TRANS_STMT_COMMIT_PREPARED", "COMMIT PREPARED"},
                   {"TRANS_STMT_ROLLBACK_PREPARED", "ROLLBACK PREPARED"},
                   {"TRANS_STMT_END", "END"}}};
    const std::string kind = Text(node, "kind");
    for (const auto& [name, word] : kWords) {
      if (kind != name) continue;
      Change change{Change::Kind::kTransactionControl, {}};
      change.detail = word;
      Add(std::move(change));
    }
  }

  SqlChanges& out_;
  const std::string* statement_ = nullptr;
};

}  // namespace

// The text is parsed as a whole, so one syntax error makes all of it a single kUnparsed change:
// three statements with a bad second one give statements == 1 and no change for the other two.
SqlChanges PostgresChanges(std::string_view sql) {
  SqlChanges out;
  Result<std::vector<PgStatement>> parsed = ParsePostgres(sql);
  if (!parsed.ok()) {
    Change unparsed{Change::Kind::kUnparsed, {}};
    unparsed.detail = parsed.status().message();
    unparsed.statement = std::string(sql);
    out.changes.push_back(std::move(unparsed));
    out.statements = 1;
    return out;
  }
  // Counts the parsed statements, including those for which the reader adds no change.
  out.statements = parsed->size();
  Reader reader(out);
  for (const PgStatement& s : *parsed) reader.Statement(s);
  return out;
}

}  // namespace quillfen::lint
