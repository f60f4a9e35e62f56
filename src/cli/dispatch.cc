#include "cli/dispatch.h"

#include <array>

#include "cli/action_table.h"
#include "cli/actions.h"
#include "cli/operand_words.h"
#include "cli/suggestion.h"
#include "platform/files.h"

namespace quillfen::cli {
namespace {

// Help lists the actions in this order. New actions go here, each with its
// texts: help, the manual and the shell completion are made from them.
constexpr std::array<ActionDef, 21> kActions = {{
    {"create", "c", RunCreate, true, true, "[conf]",
     "create the history table; create conf writes the configuration file",
     "Without an operand, creates the history table (-migTableName, "
     "default schema_migrations) in the target database; it fails when the "
     "table exists, unless -autoCreate, with which it creates what is "
     "missing and succeeds when the tables exist. \"create conf\" writes the "
     "resolved settings (the "
     "configuration file, the environment and the flags, never the "
     "password) to quillfen.conf.json, or to quillfen.conf.xml when that is "
     "the file found.",
     "quillfen -dbType=sqlite3 -d app.db -migDir=migrations create conf\n"
     "quillfen create",
     true},
    {"add", "a", RunAdd, true, true, "SUB OPERAND...",
     "generate one migration file",
     "Writes one migration document into the migration directory, named "
     "PREFIX VERSION.FORMAT.EXTENSION after the local time, with an up "
     "section that makes the change and a down section that reverses it. "
     "A column is name:type with an optional size or precision, such as "
     "'email:varchar(100)' or 'balance:decimal(12,2)', followed by any of "
     "the modifiers :notnull, :unique, :pk, :identity (an integer primary "
     "key the database numbers), :references=TABLE(COLUMN) with "
     ":ondelete= and :onupdate= (cascade, restrict, setnull, noaction) and, "
     "last, :default=VALUE; \"quillfen list dt\" shows the types. A TABLE "
     "may be SCHEMA.TABLE. An index lists its columns in the order given; "
     "-unique makes it unique, -indexName=NAME names it, -online builds "
     "and drops it while the table's writes go on (\"online\": true). "
     "-noTransaction writes a migration that runs without a transaction "
     "(\"transaction\": false). -migOutput=sql "
     "writes the migration as an SQL document: the statements the "
     "configured database runs, in -- quillfen:up and -- quillfen:down "
     "sections.",
     "quillfen add create_table users id:int:identity 'email:varchar(100)'\n"
     "quillfen -unique add add_index users tenant_id email\n"
     "quillfen -online add add_index orders user_id\n"
     "quillfen add add_column orders 'user_id:int:references=users(id):"
     "ondelete=cascade'\n"
     "quillfen -migOutput=sql add rename_column users mail email",
     true},
    {"up", "u", RunUp, true, true, "[VERSION...]",
     "apply the pending migrations, oldest first",
     "Applies every migration file whose version is not recorded in the "
     "history table, oldest first, and records it with the SHA-256 "
     "checksum of its text (line ends aside); with versions, only those "
     "files. Every file is read first: a key its document does not define, "
     "a name of 14 digits that is not its id, or two files of one id stop "
     "the run before anything runs. On PostgreSQL "
     "and SQLite each migration runs in one transaction (-noTransaction "
     "runs it without), and a run lock keeps two runs from applying the "
     "same file (-lockTimeout; -lockMode=table makes it a row that holds "
     "across a cluster, as on a Galera node by default, where "
     "-lockMode=session "
     "is refused). -dryRun prints every "
     "statement the run "
     "would send and changes nothing; on PostgreSQL and SQLite, -rehearse "
     "runs the whole pass in one transaction and rolls it back, and "
     "-singleTransaction commits it all together or nothing of it (also "
     "for down and redo). Up, down and redo refuse to run while an applied "
     "file no longer matches its checksum (-allowModified runs them all "
     "the same); -strictOrder makes up refuse pending files older than the "
     "newest applied version. -autoCreate creates the history and checksum "
     "tables when they are missing (also for down, redo, mark and "
     "baseline); -quiet prints one line per migration run, with its "
     "duration, and a summary, and nothing for files already applied. "
     "-lint=warn prints what lint finds in the migrations about to run, "
     "-lint=error also refuses to start on an error; a rehearsal on "
     "PostgreSQL prints each statement's locks, rewrites, rows and time "
     "after its migration (-trace=FILE writes them as JSON). A name longer "
     "than the database keeps "
     "(PostgreSQL 63 bytes, MySQL 64 characters) is refused before anything "
     "is sent, and on PostgreSQL and SQLite an index is dropped only from "
     "the table its record names. Stored SQL that ends the transaction of "
     "-rehearse or -singleTransaction fails the pass, saying that changes "
     "may have been kept. -schema=NAME (PostgreSQL) runs in that schema "
     "alone: the search_path and the history tables, its own run lock. "
     "-targets=FILE runs on every database of the file (-parallel, -canary, "
     "-failFast), each line's output named, with a closing table. "
     "A migration's statement waits at most "
     "-dbLockTimeout seconds (5) for a lock another session holds, so that "
     "the readers queued behind it wait no longer; one that gave up while "
     "nothing of its "
     "migration took effect is tried again (-dbLockRetries, 3), and the "
     "error names the sessions that held the lock. -statementTimeout "
     "bounds how long a statement runs; one that runs longer than 10 "
     "seconds says so every 10 seconds. A document that says "
     "\"transaction\": false, and an index built online on PostgreSQL, run "
     "without a transaction; -noTableCopy refuses a generated change that "
     "MySQL/MariaDB would make by copying the table. SIGINT (^C), SIGTERM "
     "and SIGHUP stop the run (of down and redo too): the statement running "
     "is cancelled, its migration rolled back where it ran in a transaction "
     "(and said to have taken effect in part where it could not), the run "
     "lock released, what was applied and what was not named, and the exit "
     "status is 130, 143 or 129.",
     "quillfen up\n"
     "quillfen up 20150217103000 20150218090000\n"
     "quillfen -dryRun up\n"
     "quillfen -rehearse up\n"
     "quillfen -rehearse -trace=trace.json up\n"
     "quillfen -lint=error up\n"
     "quillfen -strictOrder up\n"
     "quillfen -autoCreate -quiet up\n"
     "quillfen -schema=tenant_1 -autoCreate up\n"
     "quillfen -targets=fleet.txt -parallel=8 -canary=2 up\n"
     "quillfen -dbLockTimeout=2 -dbLockRetries=5 up\n"
     "quillfen -noTableCopy up"},
    {"down", "d", RunDown, true, true, "[N | VERSION...]",
     "reverse the newest applied migration, the N newest or the named ones",
     "Runs the down section of the newest recorded migration and removes "
     "its version from the history table; with a number N, of the N "
     "newest; with versions, of the named recorded ones, newest first. "
     "Without versions it refuses, running nothing, when a recorded version "
     "it would reverse has no migration file. A signal stops it as it stops "
     "up.",
     "quillfen down\n"
     "quillfen down 2\n"
     "quillfen down 20150217103000"},
    {"redo", "r", RunRedo, true, true, "[VERSION...]",
     "reverse the newest applied migration and apply again",
     "Reverses the newest recorded migration (or the smallest named one) "
     "and then applies the pending migrations again, over one connection "
     "and under one run lock. Without versions it refuses, running nothing, "
     "when the newest recorded version has no migration file. A signal stops "
     "it as it stops up; stopped in its down pass, it runs no up pass.",
     "quillfen redo"},
    {"status", "st", RunStatus, true, true, "[--exit-code] [--json]",
     "list the migrations as applied, modified, pending or missing "
     "(read-only)",
     "Lists every migration file in version order as applied, modified "
     "(its text changed since it was applied), applied (unverified) (no "
     "checksum recorded), pending or pending (out of order) (older than "
     "the newest applied version), then the recorded versions whose file "
     "is missing, and a summary. It only reads: the history table is never "
     "created and an SQLite file is opened read-only. With --exit-code it "
     "exits 4 when an applied file is modified, else 3 when a migration is "
     "pending; with --json it writes one JSON object and nothing else to "
     "standard output. With -targets, one block per target, then the "
     "table, and with --json one object per target. With a PostgreSQL host "
     "list (as -dryRun does) it reads the server that takes writes, or, "
     "where none does, a standby, which an [INFO] line names with its "
     "replay lag; two servers that take writes are refused (exit 1).",
     "quillfen status\n"
     "quillfen status --exit-code || echo 'migrations pending'\n"
     "quillfen status --json | jq .pending\n"
     "quillfen -targets=fleet.txt status --json | jq '.targets[].counts'"},
    {"lint", "", RunLint, true, true, "[--json] [VERSION...]",
     "check migrations for changes that lock, rewrite or break",
     "Checks the up section of every migration file (or of the named ones) "
     "for what locks or rewrites a table the application uses, or breaks "
     "it: an index built without letting writes go on, NOT NULL columns "
     "without a default, type changes, SET NOT NULL, constraints without "
     "NOT VALID, drops and renames, UPDATE or DELETE without WHERE, "
     "transaction control in stored SQL, a destructive up with an empty "
     "down. Each finding is a line FILE: RULE: error|warning: what to do "
     "instead; --json writes one JSON object instead. Where the settings "
     "name a database, it is asked for its version and its tables' rows "
     "(on more than -lintRows rows a finding is an error, below a warning), "
     "and on MySQL each generated ALTER is tried on an empty copy of its "
     "table; offline every table counts as large. A document's \"lint\" "
     "member ignores a rule for that file with a reason. Exits 5 when an "
     "error stands. -lint=warn or -lint=error makes up, down and redo lint "
     "what they are about to run. With -targets it lints on every target "
     "and exits 5 when any has an error.",
     "quillfen lint\n"
     "quillfen lint 20150217103000\n"
     "quillfen -dbType=postgres lint --json > lint.json"},
    {"repair", "", RunRepair, true, true, "",
     "record the current checksum of every applied migration file",
     "Records the SHA-256 checksum of every applied migration file whose "
     "checksum is missing (applied before checksums were kept) or no longer "
     "matches (after an edit that was reviewed and is meant to stay), under "
     "the run lock, and names each version it changed. It runs no "
     "migration.",
     "quillfen repair", true},
    {"mark", "", RunMark, true, true, "VERSION...",
     "record versions as applied without running them",
     "Records each named version in the history table, with its file's "
     "checksum, without running anything: after a migration was finished "
     "by hand. It fails, changing nothing, when a version names no "
     "migration file or is recorded already.",
     "quillfen mark 20150217103000", true},
    {"unmark", "", RunUnmark, true, true, "VERSION...",
     "remove versions from the history without reversing them",
     "Removes each named version (and its checksum) from the history "
     "without running anything: after a migration was reversed by hand. It "
     "fails, changing nothing, when a version is not recorded.",
     "quillfen unmark 20150217103000", true},
    {"baseline", "", RunBaseline, true, true, "VERSION",
     "record every migration up to VERSION as applied without running it",
     "Marks every migration file up to and including VERSION that is not "
     "recorded yet, as mark does: for a database whose schema was made "
     "before quillfen managed it. VERSION must name a migration file.",
     "quillfen baseline 20150217103000", true},
    {"unlock", "", RunUnlock, true, false, "",
     "remove the table lock's row a crashed run left behind",
     "Removes the run lock row of -lockMode=table (the lock that auto "
     "chooses on a Galera node) from <table>_lock, whoever holds it, and "
     "names the run it belonged to. A run that was killed (SIGKILL) or "
     "crashed leaves its row until the lease runs out (-lockLease); unlock "
     "frees it at once. A run "
     "still holding it stops before its next migration, so use it only "
     "when the run named in the waiting line is gone. A run that failed "
     "without removing its row (its node lost quorum, its connection broke) "
     "says so and names unlock; a run stopped by a signal removes its row "
     "itself.",
     "quillfen unlock", true},
    {"show", "sh", RunShow, false, true, "VERSION...",
     "print migrations' own statements for the database type",
     "Prints the up and then the down statements of each named migration "
     "file as the configured database type (-dbType) would get them, "
     "without connecting: no transaction or history statement, no database "
     "name or password needed. Versions are taken as up takes them.",
     "quillfen -dbType=postgres show 20150217103000"},
    {"dump", "", RunDump, true, false, "[FILE]",
     "write the database's schema as canonical SQL",
     "Reads the schema of the target database from its catalogue (tables, "
     "columns, keys, unique and foreign keys, checks, indexes, views; "
     "PostgreSQL's sequences) and writes it as SQL for that database, every "
     "object sorted by name, the history, checksum and lock tables left "
     "out: the same schema always gives the same bytes. Without FILE the "
     "dump is the only thing on standard output; with FILE it is written "
     "whole or not at all. It only reads, as status does. -schemaFile=PATH "
     "makes up, down and redo write the same dump after every run that "
     "changed the schema.",
     "quillfen dump\n"
     "quillfen dump schema.sql\n"
     "quillfen -schemaFile=schema.sql up"},
    {"drift", "", RunDrift, true, true, "[--json]",
     "compare the database's schema with what its migrations make",
     "Applies the migration files that the target has recorded to a scratch "
     "database that quillfen creates and drops (SQLite: in memory; "
     "MySQL/MariaDB and PostgreSQL: a database with a generated name on the "
     "same server, which needs the right to create databases), and lists "
     "every object whose definition differs from the target's, with what "
     "the migrations make and what the target has. Pending migrations are "
     "left out. Exits 0 without drift and 6 with drift; --json writes one "
     "JSON object and nothing else to standard output. With -schema "
     "(PostgreSQL) the scratch target is a schema of the same database. "
     "With -targets it compares every target and exits 6 when any drifted.",
     "quillfen drift\n"
     "quillfen drift --json | jq .differences"},
    {"verify", "", RunVerify, true, true, "[VERSION...]",
     "check that every down reverses its up, on a scratch database",
     "On a scratch database (as drift makes one), applies each migration "
     "in turn, reverses it, compares the schema with the one before its "
     "up, and applies it again; with versions, only those are checked (the "
     "others are just applied). Every migration whose down does not restore "
     "the schema, whose down fails, or whose up fails or makes another "
     "schema when run again is listed, and verify exits 6.",
     "quillfen verify\n"
     "quillfen verify 20150218090000"},
    {"squash", "", RunSquash, true, true, "UPTO",
     "replace the migrations up to UPTO by one proved baseline",
     "Writes one baseline migration of version UPTO that makes the schema of "
     "every migration up to UPTO (neutral records where they can express "
     "it, else the database's SQL), proves on scratch databases that it "
     "makes exactly that schema, that its down removes it and that the later "
     "migrations run on it as on the originals, and only then moves the "
     "originals to squashed/UPTO/ under the migration directory and puts "
     "the baseline in place of UPTO's file. A database that applied the "
     "originals counts the baseline as applied; it refuses to run it where "
     "only some of them were applied. Migrations that leave rows in a table "
     "are not squashed.",
     "quillfen squash 20150219120000", true},
    {"list", "l", RunList, false, true, "datatypes|dt [DB]",
     "print the accepted column types",
     "Prints the column types accepted for every database, or for one, "
     "named by any word -dbType takes (mysql, mariadb, postgres, "
     "postgresql, pg, sqlite3 or sqlite, in any case), with the type each "
     "is an alias of.",
     "quillfen list dt\n"
     "quillfen list dt sqlite3"},
    {"wait", "w", RunWait, true, false, "",
     "wait until the database accepts connections",
     "Connects and disconnects, waiting up to -waitTimeout seconds for the "
     "server to accept connections, as before \"up\" in a container that "
     "starts with its database. For SQLite there is nothing to wait for.",
     "quillfen -waitTimeout=30 wait && quillfen up"},
    {"help", "", RunHelp, false, false, "[ACTION [SUB]]",
     "explain quillfen, one action or one add sub-action",
     "Without an operand, prints what quillfen does, its actions and its "
     "flags; with an action (for add, also a sub-action), explains that "
     "one with examples. Needs no migration directory.",
     "quillfen help\n"
     "quillfen help up\n"
     "quillfen help add create_table"},
    {"version", "", RunVersion, false, false, "",
     "print the version and the commit it was built from",
     "Prints the version banner and, for a build from a git checkout, the "
     "commit it was built from. Needs no migration directory.",
     "quillfen version"},
}};

// "No or Wrong Actions provided." and the way on.
Status UnknownAction(const std::string& word) {
  std::vector<std::string_view> words;
  for (const ActionDef& a : kActions) words.push_back(a.word);
  std::string hint;
  if (std::optional<std::string_view> close = ClosestWord(word, words)) {
    hint = "Did you mean \"" + std::string(*close) + "\"? ";
  }
  return Status::Usage("No or Wrong Actions provided.\n" + hint +
                       "\"quillfen help\" lists the actions.");
}

}  // namespace

std::span<const ActionDef> DeclaredActions() { return kActions; }

const ActionDef* FindAction(std::string_view word) {
  for (const ActionDef& a : kActions) {
    if (word == a.word || (!a.alias.empty() && word == a.alias)) return &a;
  }
  return nullptr;
}

bool InvocationNameOk(std::string_view argv0) {
  return argv0.find("quillfen") != std::string_view::npos;
}

Status migrationDirectoryExists(const Config& config) {
  if (PathExists(config.MigrationDirectory)) return Status::Ok();
  return Status(ErrorKind::kMissingDirectory,
                config.MigrationDirectory + " doesn't exists.");
}

Dispatcher::Dispatcher(Settings& settings, const Catalogue& catalogue,
                       Console& console, std::istream& in)
    : settings_(settings), catalogue_(catalogue), console_(console), in_(in) {}

Status Dispatcher::Dispatch(std::string_view argv0) {
  if (!InvocationNameOk(argv0) || settings_.argArray.empty()) {
    return Status(ErrorKind::kNoAction,
                  "wrong usage, or no arguments specified.");
  }
  lAction_ = settings_.argArray[0];
  const ActionDef* action = FindAction(lAction_);
  if (action == nullptr) {
    QF_RETURN_IF_ERROR(migrationDirectoryExists(settings_.config));
    return UnknownAction(lAction_);
  }
  QF_RETURN_IF_ERROR(CheckOperandWords(*action, settings_.argArray));
  if (action->needs_directory) {
    QF_RETURN_IF_ERROR(migrationDirectoryExists(settings_.config));
  }
  // The action would change something for real, which the flag promised
  // not to do (or to do otherwise).
  if (action->changes_alone && (settings_.dry_run || settings_.rehearse ||
                                settings_.single_transaction)) {
    const char* flag = settings_.dry_run    ? "-dryRun"
                       : settings_.rehearse ? "-rehearse"
                                            : "-singleTransaction";
    return Status::Usage(std::string(flag) + " applies to up, down and redo; " +
                         std::string(action->word) + " would run for real.");
  }
  ActionContext ctx{settings_, catalogue_, console_, in_, settings_.password};
  ctx.counts = &counts_;
  QF_RETURN_IF_ERROR(action->handler(ctx));
  if (action->closes && ctx.done_line) {
    console_.PrintStatus(Label::kDone, "Completed.");
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
