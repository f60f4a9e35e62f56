// Errors as values. A Status says whether an operation worked, what kind of
// failure it was (which picks the exit status) and how the one place that
// prints errors (the dispatcher) must present the message.
#ifndef QUILLFEN_COMMON_STATUS_H_
#define QUILLFEN_COMMON_STATUS_H_

#include <optional>
#include <string>
#include <utility>

namespace quillfen {

// Failure kinds; each maps to one exit status (see ExitCodeFor).
enum class ErrorKind {
  kOk,       // 0
  kRuntime,  // 1: database errors, generation errors, unwritable files...
  kUsage,    // 2: wrong usage, unknown words, missing operands, flag errors
  kPending,  // 3: "status --exit-code" found pending migrations
};

// How the dispatcher writes the message of a failed Status.
enum class Report {
  kErrorLine,        // [ERROR] status line on standard output
  kErrorLineStderr,  // [ERROR] status line on standard error
  kErrorLog,         // log line (date prefix) holding the [ERROR] frame
  kLog,              // plain log line (date prefix) on standard error
  kPlain,            // plain line on standard output
  kPlainStderr,      // text written to standard error as it stands
  kNone,             // already reported; print nothing
};

class Status {
 public:
  Status() = default;  // OK
  static Status Ok() { return Status(); }
  static Status Runtime(std::string message, Report report = Report::kErrorLine) {
    return Status(ErrorKind::kRuntime, std::move(message), report);
  }
  static Status Usage(std::string message, Report report = Report::kErrorLine) {
    return Status(ErrorKind::kUsage, std::move(message), report);
  }
  static Status Pending() { return Status(ErrorKind::kPending, "", Report::kNone); }

  bool ok() const { return kind_ == ErrorKind::kOk; }
  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  Report report() const { return report_; }

  // Returns a copy whose message is `prefix` followed by this message.
  Status WithPrefix(const std::string& prefix) const {
    return Status(kind_, prefix + message_, report_);
  }
  // Returns a copy presented differently.
  Status WithReport(Report report) const { return Status(kind_, message_, report); }

 private:
  Status(ErrorKind kind, std::string message, Report report)
      : kind_(kind), message_(std::move(message)), report_(report) {}

  ErrorKind kind_ = ErrorKind::kOk;
  std::string message_;
  Report report_ = Report::kNone;
};

// Exit status for a final Status.
inline int ExitCodeFor(const Status& s) {
  switch (s.kind()) {
    case ErrorKind::kOk: return 0;
    case ErrorKind::kRuntime: return 1;
    case ErrorKind::kUsage: return 2;
    case ErrorKind::kPending: return 3;
  }
  return 1;
}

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

#endif  // QUILLFEN_COMMON_STATUS_H_
