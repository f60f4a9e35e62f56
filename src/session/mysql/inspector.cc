// MySQL / MariaDB: InnoDB's row estimate (counted where it is small, as it
// is rough), and the algorithm probe of generated ALTERs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "common/ascii.h"
#include "session/schema_inspector.h"

namespace quillfen {
namespace {

// The probe's scratch tables: a prefix no migration uses and 64 random
// bits, within MySQL's 64 characters.
constexpr char kScratchPrefix[] = "quillfen_probe_";

// The algorithms in the order tried: the first the server accepts is what
// it would do. Without a copy, INPLACE must also leave the table's writes
// going.
constexpr const char* kAlgorithms[] = {"INSTANT", "INPLACE", "COPY"};
constexpr const char* kWithoutCopy[] = {"INSTANT", "INPLACE, LOCK=NONE"};

std::string ScratchName() {
  std::random_device random;
  const unsigned long long bits =
      (static_cast<unsigned long long>(random()) << 32) ^ random();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", bits);
  return std::string(kScratchPrefix) + hex;
}

// The section with its one record's table renamed to `table`; nullopt for
// records that are not probed (and for a section without records).
std::optional<UpDown> OnTable(const UpDown& section, const std::string& table,
                              std::string* original) {
  UpDown copy = section;
  copy.Sql.clear();
  auto rename = [&](auto& records) {
    if (records.empty()) return false;
    *original = records.front().TableName;
    for (auto& r : records) r.TableName = table;
    return true;
  };
  if (rename(copy.AddColumn) || rename(copy.DropColumn) ||
      rename(copy.AddIndex) || rename(copy.DropIndex)) {
    return copy;
  }
  return std::nullopt;
}

// OnTable, and for the changes of columns and constraints too; a foreign
// key dropped is not, as CREATE TABLE ... LIKE copies none.
std::optional<UpDown> AnyOnTable(const UpDown& section,
                                 const std::string& table,
                                 std::string* original) {
  if (std::optional<UpDown> copy = OnTable(section, table, original)) {
    return copy;
  }
  UpDown copy = section;
  copy.Sql.clear();
  auto rename = [&](auto& records) {
    if (records.empty()) return false;
    *original = records.front().TableName;
    for (auto& r : records) r.TableName = table;
    return true;
  };
  if (rename(copy.ChangeColumn) || rename(copy.RenameColumn) ||
      rename(copy.AddCheck) || rename(copy.DropCheck) ||
      rename(copy.AddForeignKey)) {
    return copy;
  }
  return std::nullopt;
}

class MySqlInspector : public SchemaInspector {
 public:
  MySqlInspector(Connection& db, const SqlWriter& writer)
      : db_(db), w_(writer) {}

  Result<std::string> ServerVersion() override {
    QF_ASSIGN_OR_RETURN(std::optional<std::string> v,
                        db_.QueryValue("SELECT VERSION()"));
    return v.value_or("");
  }

  Result<std::optional<TableRows>> Rows(const std::string& schema,
                                        const std::string& name,
                                        long long limit) override {
    const std::string in_schema =
        schema.empty() ? "DATABASE()" : w_.Literal(schema);
    QF_ASSIGN_OR_RETURN(
        std::vector<std::vector<std::string>> rows,
        db_.QueryRows("SELECT TABLE_ROWS FROM information_schema.tables WHERE "
                      "table_schema = " +
                      in_schema + " AND table_name = " + w_.Literal(name) +
                      " AND table_type = 'BASE TABLE'"));
    if (rows.empty()) return std::optional<TableRows>();
    const long long estimate =
        std::strtoll(rows.front().front().c_str(), nullptr, 10);
    // Far above the limit the estimate decides; nearer, a count does.
    if (estimate > 2 * limit) {
      return std::optional<TableRows>({estimate, true});
    }
    const std::string table =
        schema.empty() ? w_.Name(name) : w_.Name(schema) + "." + w_.Name(name);
    QF_ASSIGN_OR_RETURN(TableRows counted, CountRowsUpTo(db_, table, limit));
    return std::optional<TableRows>(counted);
  }

  Result<std::optional<AlterProbe>> ProbeAlgorithm(
      const UpDown& section) override {
    return ProbeOn(section, false);
  }

  Result<std::optional<AlterProbe>> ProbeWithoutCopy(
      const UpDown& section) override {
    return ProbeOn(section, true);
  }

 private:
  Result<std::optional<AlterProbe>> ProbeOn(const UpDown& section,
                                            bool without_copy) {
    std::string table;
    const std::string scratch = ScratchName();
    std::optional<UpDown> on_scratch =
        without_copy ? AnyOnTable(section, scratch, &table)
                     : OnTable(section, scratch, &table);
    if (!on_scratch) return std::optional<AlterProbe>();
    QF_ASSIGN_OR_RETURN(std::optional<TableRows> exists, Rows("", table, 0));
    if (!exists.has_value()) return std::optional<AlterProbe>();
    Result<std::vector<std::string>> probed = w_.Translate(*on_scratch, "up");
    Result<std::vector<std::string>> real = w_.Translate(section, "up");
    if (!probed.ok()) return probed.status();
    if (!real.ok()) return real.status();
    if (probed->size() != 1 || real->size() != 1) {
      return std::optional<AlterProbe>();
    }
    QF_RETURN_IF_ERROR(db_.Execute("CREATE TABLE " + w_.Name(scratch) +
                                   " LIKE " + w_.Name(table))
                           .status);
    Result<AlterProbe> probe =
        without_copy ? ProbeNoCopy(probed->front()) : Probe(probed->front());
    // The copy goes whatever the probe gave.
    const Status dropped =
        db_.Execute("DROP TABLE IF EXISTS " + w_.Name(scratch)).status;
    if (!probe.ok()) return probe.status();
    QF_RETURN_IF_ERROR(dropped);
    probe->table = table;
    probe->statement = real->front();
    return std::optional<AlterProbe>(std::move(*probe));
  }

  // INSTANT, then INPLACE without a lock: the algorithm of the first the
  // server takes, or "" with the reason it gave for the last.
  Result<AlterProbe> ProbeNoCopy(const std::string& statement) {
    const bool alter = statement.starts_with("ALTER TABLE");
    AlterProbe probe;
    for (const char* algorithm : kWithoutCopy) {
      std::string option =
          std::string(alter ? ", " : " ") + "ALGORITHM=" + algorithm;
      if (!alter)
        option.erase(std::remove(option.begin(), option.end(), ','),
                     option.end());
      const CallOutcome outcome = db_.Execute(statement + option);
      if (outcome.ok()) {
        probe.algorithm = option;
        return probe;
      }
      probe.reason = outcome.status.message();
    }
    return probe;
  }

  Result<AlterProbe> Probe(const std::string& statement) {
    const bool alter = statement.starts_with("ALTER TABLE");
    AlterProbe probe;
    for (const char* algorithm : kAlgorithms) {
      const std::string option =
          std::string(alter ? ", " : " ") + "ALGORITHM=" + algorithm;
      const CallOutcome outcome = db_.Execute(statement + option);
      if (outcome.ok()) {
        probe.algorithm = AsciiLowerCase(algorithm);
        return probe;
      }
      if (std::string_view(algorithm) == "COPY") return outcome.status;
      probe.reason = outcome.status.message();
    }
    return probe;
  }

  Connection& db_;
  const SqlWriter& w_;
};

}  // namespace

std::unique_ptr<SchemaInspector> NewMySqlInspector(Connection& db,
                                                   const SqlWriter& writer) {
  return std::make_unique<MySqlInspector>(db, writer);
}

}  // namespace quillfen
