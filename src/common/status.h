// Errors as values. A Status says whether an operation worked and, when it
// did not, what went wrong: a kind and a message. How each kind is printed
// and which exit status it gives is decided in one place, the command
// line's error table (cli/report.cc).
#ifndef QUILLFEN_COMMON_STATUS_H_
#define QUILLFEN_COMMON_STATUS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillfen {

// What went wrong.
enum class ErrorKind {
  kOk,
  // ---- at run time ----
  kDatabase,          // the database or its client library failed
  kUnreachable,       // the server could not be reached or is not accepting
                      // connections yet
  kTls,               // the connection could not be secured as asked
  kGaveUpWaiting,     // the server did not accept within -waitTimeout
  kReadOnlyServer,    // the server takes no writes (a standby): try the
                      // primary, or wait for one
  kMissingDirectory,  // the migration directory does not exist
  kFile,              // a file or directory could not be read or written,
                      // or a migration file is invalid
  kSettings,          // a setting the action needs is missing or unusable
  kLock,              // another run kept its lock past -lockTimeout
  kUnsupportedType,   // a column type the database's table does not know
  kBadColumn,         // a column argument of "add" was rejected
  kBadDownCount,      // the word after "down" is no count and names no file
  kMigrationFailed,   // a migration failed part-way or with an unknown outcome
  kRefused,           // the files and the history (or the schema) disagree
                      // in a way the action will not pass over (a modified
                      // applied file, an out-of-order file, a version to
                      // mark that is recorded, an index to drop that
                      // belongs to another table): nothing was changed
  kLint,              // lint found errors in the migrations to check (or
                      // to run, where -lint=error refuses to start)
  kRuntime,           // anything else that failed while running
  kTargetsFailed,     // targets of a fleet failed or were not started (its
                      // closing table names each)
  kInterrupted,       // SIGINT stopped the run (exit status 130)
  kTerminated,        // SIGTERM stopped the run (143)
  kHungUp,            // SIGHUP stopped the run (129)
  // ---- wrong usage ----
  kNoAction,          // no action word, or a bad invocation name
  kUsage,             // an unknown word, a missing or extra operand
  kFlags,             // a flag error; the message is the whole text to show
  kUnknownSubAction,  // an unknown "add" sub-action; the whole text to show
  kConfigFile,        // the configuration file cannot be read or decoded
  kInput,             // standard input could not be read
  kNoPassword,        // the password could not be read
  // ---- not an error of the run ----
  kPending,   // "status --exit-code" found pending migrations
  kModified,  // "status --exit-code" found a modified applied file
  kDrift,     // drift or verify found the schema other than the migrations
              // make it (the listing is printed; the message sums it up)
};

class Status {
 public:
  Status() = default;  // OK
  Status(ErrorKind kind, std::string message)
      : kind_(kind), message_(std::move(message)) {}
  static Status Ok() { return Status(); }
  // Shorthand for the kinds most failures have.
  static Status Runtime(std::string message) {
    return Status(ErrorKind::kRuntime, std::move(message));
  }
  static Status Usage(std::string message) {
    return Status(ErrorKind::kUsage, std::move(message));
  }
  static Status Pending() { return Status(ErrorKind::kPending, ""); }
  static Status Modified() { return Status(ErrorKind::kModified, ""); }

  bool ok() const { return kind_ == ErrorKind::kOk; }
  ErrorKind kind() const { return kind_; }
  // The whole message: the context added on the way up, then the reason.
  const std::string& message() const { return message_; }
  // The reason alone, as the failing operation gave it, without the
  // context WithPrefix added since.
  std::string_view reason() const {
    return std::string_view(message_).substr(reason_at_);
  }

  // The same failure with `context` put in front of its message ("read
  // x.json: " + "is a directory"); reason() stays as it was.
  Status WithPrefix(std::string_view context) const {
    Status s(kind_, std::string(context) + message_);
    s.reason_at_ = reason_at_ + context.size();
    return s;
  }
  // The same message as a failure of another kind: what it means to the
  // caller (a read error of the configuration file is kConfigFile).
  Status WithKind(ErrorKind kind) const {
    Status s = *this;
    s.kind_ = kind;
    return s;
  }

 private:
  ErrorKind kind_ = ErrorKind::kOk;
  std::string message_;
  std::size_t reason_at_ = 0;  // where the reason starts in message_
};

// A value or the Status that explains why there is none.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Status status) : status_(std::move(status)) {}  // NOLINT
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace quillfen

#define QF_RETURN_IF_ERROR(expr)             \
  do {                                       \
    ::quillfen::Status qf_status_ = (expr);  \
    if (!qf_status_.ok()) return qf_status_; \
  } while (0)

// Evaluates the Result of the expression after `lhs`; on failure returns
// its Status from the calling function, else declares (or assigns) `lhs`
// with the value moved out of it:
//   QF_ASSIGN_OR_RETURN(std::vector<std::string> files, ListFiles(dir));
// A type holding a comma goes as `auto`; `T&& x` binds the value where the
// result holds it, moving nothing.
#define QF_ASSIGN_OR_RETURN(lhs, ...) \
  QF_ASSIGN_OR_RETURN_IMPL_(QF_CONCAT_(qf_result_, __LINE__), lhs, __VA_ARGS__)
#define QF_ASSIGN_OR_RETURN_IMPL_(result, lhs, ...) \
  auto result = (__VA_ARGS__);                      \
  if (!result.ok()) return result.status();         \
  lhs = std::move(result).value()
#define QF_CONCAT_(a, b) QF_CONCAT_INNER_(a, b)
#define QF_CONCAT_INNER_(a, b) a##b

#endif  // QUILLFEN_COMMON_STATUS_H_
