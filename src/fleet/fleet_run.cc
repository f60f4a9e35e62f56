/*
 * Runs the targets of a fleet as child processes, a bounded number at a time, and gathers how each
 * one ended. Fleet::Run starts targets in order until the parallel limit, the canary limit or a
 * stop reason holds it back, then waits, reads what the children wrote and finishes those that are
 * drained. Everything happens in this one loop, so the members need no locking. The first reason
 * to stop is kept in stop_, except that an interrupt replaces it, and targets still unstarted at
 * the end are marked with it.
 */
#include "fleet/fleet_run.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/child_process.h"
#include "platform/interrupts.h"
#include "platform/secrets.h"

namespace quillfen::fleet {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Stream = ChildProcess::Stream;

// A line that never ends is relayed in pieces of this size, so that a
// target cannot make the fleet hold its output without bound.
constexpr std::size_t kLongestLine = 64 * 1024;

// Uses the steady clock, so a change of the system time during a run does not distort a duration.
double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// One target while it runs.
struct Running {
  Running(std::size_t i, ChildProcess c)
      : index(i), child(std::move(c)), start(SteadyClock::now()) {}
  // Position in both targets_ and result_.runs. It stays valid while running_ shrinks, which a
  // position in running_ would not.
  std::size_t index;
  ChildProcess child;
  SteadyClock::time_point start;
  std::string out, err, report;  // read and not yet relayed
};

// Holds references to the plan, the targets and the console, so these must outlive it. An object
// serves one Run, which moves the result out and leaves next_ and stop_ used up.
class Fleet {
 public:
  Fleet(const FleetPlan& plan, std::vector<FleetTarget>& targets,
        Console& console)
      : plan_(plan), targets_(targets), console_(console) {
    // Gives each target its entry before anything starts, so children can finish in any order and
    // those that never start are still listed.
    result_.runs.resize(targets.size());
  }

  FleetResult Run() {
    const SteadyClock::time_point start = SteadyClock::now();
    InterruptWatch watch;
    // Caps the first round at the canaries, at most all targets: with canary 2 and 10 targets,
    // only the first two may start until both have ended. Without canaries the whole list is open
    // at once.
    std::size_t limit =
        plan_.canary > 0 ? std::min<std::size_t>(plan_.canary, targets_.size())
                         : targets_.size();
    for (;;) {
      // All conditions are checked again after each start, since Start itself can set stop_ when a
      // target cannot be started under fail-fast. Nothing starts unless plan_.parallel is at least
      // 1.
      while (stop_ == NotStartedBecause::kNothing &&
             running_.size() < static_cast<std::size_t>(plan_.parallel) &&
             next_ < limit) {
        Start(next_++);
      }
      // With nothing running, the fleet is either over or at the end of its canary round. A stop
      // reason alone does not end the loop while children still run.
      if (running_.empty()) {
        if (stop_ != NotStartedBecause::kNothing || next_ >= targets_.size()) {
          break;
        }
        // The canaries are done: the others go only when all succeeded.
        if (AnyFailed(limit)) {
          stop_ = NotStartedBecause::kCanaryFailed;
          break;
        }
        limit = targets_.size();
        continue;
      }
      Wait(watch);
    }
    for (std::size_t i = next_; i < targets_.size(); ++i) {
      // The entry keeps its default outcome and gets only the reason. When every target was
      // started, this loop has nothing to do.
      result_.runs[i].because = stop_;
    }
    result_.seconds = SecondsSince(start);
    console_.Flush();
    return std::move(result_);
  }

 private:
  void Start(std::size_t index) {
    FleetTarget& target = targets_[index];
    TargetRun& run = result_.runs[index];
    Result<ChildProcess> child =
        ChildProcess::Spawn({plan_.program, plan_.argv, target.env});
    // Wiped after Spawn has used the entries and before its result is checked, so the failure path
    // is covered too. The target's environment is spent afterwards, and it cannot be started a
    // second time.
    for (std::string& entry : target.env) WipeSecret(entry);
    if (!child.ok()) {
      run.outcome = Outcome::kFailed;
      run.start_error = child.status().message();
      console_.WriteErr(target.name +
                        ": could not be started: " + run.start_error + "\n");
      Failed();
      return;
    }
    running_.push_back(
        std::make_unique<Running>(index, std::move(child).value()));
  }

  void Failed() {
    // Keeps a reason that is already set: a target failing after an interrupt does not turn it
    // into a fail-fast stop.
    if (plan_.fail_fast && stop_ == NotStartedBecause::kNothing) {
      stop_ = NotStartedBecause::kFailFast;
    }
  }

  // Counts anything but success, including a canary that could not be started.
  bool AnyFailed(std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (result_.runs[i].outcome != Outcome::kSucceeded) return true;
    }
    return false;
  }

  // Waits for output, an end or a signal, and handles what came.
  void Wait(InterruptWatch& watch) {
    // The watch goes first because its readiness is looked up as ready[0] below.
    std::vector<int> fds{watch.fd()};
    for (const auto& r : running_) {
      for (Stream s : {Stream::kOut, Stream::kErr, Stream::kReport}) {
        fds.push_back(r->child.fd(s));
      }
    }
    std::vector<bool> ready;
    WaitReadable(fds, -1, ready);
    if (ready[0]) Interrupted(watch);
    // Reads every running target on each wake, whichever descriptor was ready. Erasing moves the
    // next one to position i, so the index advances only for a target that stays.
    for (std::size_t i = 0; i < running_.size();) {
      Running& r = *running_[i];
      Read(r);
      if (!r.child.Drained()) {
        ++i;
        continue;
      }
      Finish(r);
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    console_.Flush();
  }

  // Takes all waiting signals, and the last one becomes the fleet's. The first ^C only stops new
  // starts. A second ^C, or any SIGTERM or SIGHUP, is passed on to the running children; a ^C that
  // follows a SIGTERM is passed on at once.
  void Interrupted(InterruptWatch& watch) {
    while (std::optional<Interrupt> signal = watch.Take()) {
      result_.interrupted = true;
      result_.signal = *signal;
      const bool first = stop_ != NotStartedBecause::kInterrupted;
      if (*signal == Interrupt::kInterrupt && first) {
        stop_ = NotStartedBecause::kInterrupted;
        console_.PrintStatusErr(
            Label::kInfo,
            "Interrupted: no further target starts; the " +
                std::to_string(running_.size()) +
                " running finish what they do (^C again stops them, rolling "
                "back what they are doing).");
        continue;
      }
      stop_ = NotStartedBecause::kInterrupted;
      const int sig = *signal == Interrupt::kInterrupt   ? SIGINT
                      : *signal == Interrupt::kTerminate ? SIGTERM
                                                         : SIGHUP;
      for (const auto& r : running_) r->child.Signal(sig);
      console_.PrintStatusErr(
          Label::kInfo, "Stopping the " + std::to_string(running_.size()) +
                            " running targets.");
    }
  }

  void Read(Running& r) {
    const std::string& name = targets_[r.index].name;
    if (r.child.fd(Stream::kOut) >= 0) {
      const bool open = r.child.ReadAvailable(Stream::kOut, r.out);
      // A document is gathered whole and unprefixed, since a name before each line would break its
      // syntax. With `blocks`, the text simply stays in r.out until Finish.
      if (plan_.output == OutputMode::kDocument) {
        result_.runs[r.index].document += r.out;
        r.out.clear();
      } else if (!plan_.blocks) {
        Relay(name, r.out, !open, plan_.output == OutputMode::kLinesToError);
      }
    }
    if (r.child.fd(Stream::kErr) >= 0) {
      const bool open = r.child.ReadAvailable(Stream::kErr, r.err);
      if (!plan_.blocks) Relay(name, r.err, !open, true);
    }
    if (r.child.fd(Stream::kReport) >= 0) {
      r.child.ReadAvailable(Stream::kReport, r.report);
    }
  }

  // Relays the whole lines of `pending` (all of it once `ended`), each as
  // "<name>: <line>", and keeps the rest.
  void Relay(const std::string& name, std::string& pending, bool ended,
             bool to_error) {
    std::size_t at = 0;
    for (;;) {
      std::size_t end = pending.find('\n', at);
      if (end == std::string::npos) {
        // Applies only when no line end is found, so a complete line goes out whole even if it is
        // longer than the limit.
        if (pending.size() - at >= kLongestLine) {
          end = at + kLongestLine;
        } else if (ended && at < pending.size()) {
          end = pending.size();
        } else {
          break;
        }
      }
      const std::string line = name + ": " + pending.substr(at, end - at);
      if (to_error) {
        console_.WriteErr(line + "\n");
      } else {
        console_.Print(line);
      }
      // Steps over the line end, but loses nothing where a piece was cut by length. For "a\nb" on
      // an open stream, "a" is relayed and "b" stays for the next read.
      at = end < pending.size() && pending[end] == '\n' ? end + 1 : end;
    }
    pending.erase(0, at);
  }

  void Finish(Running& r) {
    // Holding both streams back until now keeps each target's lines together, all of its output
    // before all of its errors.
    if (plan_.blocks) {
      const std::string& name = targets_[r.index].name;
      Relay(name, r.out, true, plan_.output == OutputMode::kLinesToError);
      Relay(name, r.err, true, true);
    }
    TargetRun& run = result_.runs[r.index];
    run.exit_status = r.child.Wait();
    run.seconds = SecondsSince(r.start);
    run.report = DecodeReport(r.report);
    // The exit status alone decides; a missing or unreadable report does not make a successful run
    // a failure.
    run.outcome = run.exit_status == 0 ? Outcome::kSucceeded : Outcome::kFailed;
    if (run.outcome == Outcome::kFailed) Failed();
  }

  const FleetPlan& plan_;
  std::vector<FleetTarget>& targets_;
  Console& console_;
  FleetResult result_;
  // Held by pointer, so erasing one entry moves only pointers and leaves the other Running objects
  // where they are.
  std::vector<std::unique_ptr<Running>> running_;
  std::size_t next_ = 0;
  NotStartedBecause stop_ = NotStartedBecause::kNothing;
};

}  // namespace

FleetResult RunFleet(const FleetPlan& plan, std::vector<FleetTarget>& targets,
                     Console& console) {
  return Fleet(plan, targets, console).Run();
}

}  // namespace quillfen::fleet
