// The fleet's scheduling and relaying, with shell scripts for targets: each
// target's SCRIPT variable says what its run does.
#include "fleet/fleet_run.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "testing/captured_console.h"
#include "testing/temp_dir.h"

namespace quillfen::fleet {
namespace {

using ::quillfen::testing::CapturedConsole;

FleetPlan ShellPlan(int parallel) {
  FleetPlan plan;
  plan.program = "/bin/sh";
  plan.argv = {"sh", "-c", "eval \"$SCRIPT\""};
  plan.parallel = parallel;
  return plan;
}

std::vector<FleetTarget> Targets(const std::vector<std::string>& scripts,
                                 const std::string& dir = "/tmp") {
  std::vector<FleetTarget> targets;
  for (size_t i = 0; i < scripts.size(); ++i) {
    const std::string name = "t" + std::to_string(i);
    targets.push_back({name,
                       {"PATH=/usr/bin:/bin", "NAME=" + name, "DIR=" + dir,
                        "SCRIPT=" + scripts[i]}});
  }
  return targets;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FleetRunTest, EveryLineGoesWholeWithItsNameAndTheReportIsRead) {
  // Three targets at once, each writing many lines in pieces, one error
  // line, an unfinished last line and its report.
  const std::string script =
      "i=0; while [ $i -lt 300 ]; do printf 'line %d of ' $i; printf "
      "'%s\\n' $NAME; i=$((i+1)); done; echo oops >&2; printf 'last'; "
      "echo '{\"counts\":{\"applied\":3},\"error\":\"\"}' >&3";
  std::vector<FleetTarget> targets = Targets({script, script, script});
  CapturedConsole captured(Colours{false, false});
  const FleetResult result =
      RunFleet(ShellPlan(3), targets, captured.console());
  std::map<std::string, int> lines;
  for (const std::string& line : Lines(captured.out())) {
    const std::string name = line.substr(0, line.find(':'));
    if (line == name + ": last") continue;
    const std::string want =
        name + ": line " + std::to_string(lines[name]++) + " of " + name;
    ASSERT_EQ(line, want);
  }
  for (const char* name : {"t0", "t1", "t2"}) {
    EXPECT_EQ(lines[name], 300) << name;
    EXPECT_NE(captured.out().find(std::string(name) + ": last\n"),
              std::string::npos);
    EXPECT_NE(captured.err().find(std::string(name) + ": oops\n"),
              std::string::npos);
  }
  ASSERT_EQ(result.runs.size(), 3u);
  for (const TargetRun& run : result.runs) {
    EXPECT_EQ(run.outcome, Outcome::kSucceeded);
    EXPECT_EQ(run.exit_status, 0);
    ASSERT_TRUE(run.report.has_value());
    EXPECT_EQ(run.report->counts.Get("applied"), 3);
  }
}

TEST(FleetRunTest, CanariesFailFastAndTheBoundOfParallelRuns) {
  constexpr auto O = Outcome::kSucceeded;
  constexpr auto F = Outcome::kFailed;
  constexpr auto N = Outcome::kNotStarted;
  using B = NotStartedBecause;
  struct Case {
    const char* name;
    std::string roles;  // o: succeeds, f: fails
    int parallel, canary;
    bool fail_fast;
    std::vector<Outcome> want;
    B because;
  } cases[] = {
      {"a failed canary stops the rest",
       "foo",
       2,
       1,
       false,
       {F, N, N},
       B::kCanaryFailed},
      {"canaries that pass let the rest go",
       "oofo",
       2,
       2,
       false,
       {O, O, F, O},
       B::kNothing},
      {"more canaries than targets", "oo", 4, 5, false, {O, O}, B::kNothing},
      {"fail fast", "ofoo", 1, 0, true, {O, F, N, N}, B::kFailFast},
      {"a failure stops nothing else",
       "fof",
       1,
       0,
       false,
       {F, O, F},
       B::kNothing},
      {"the bound of parallel runs",
       "oooooo",
       2,
       0,
       false,
       {O, O, O, O, O, O},
       B::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::quillfen::testing::TempDir dir;
    std::vector<std::string> scripts;
    for (char role : c.roles) {
      scripts.push_back(std::string("echo \"start $NAME\" >> $DIR/log; sleep "
                                    "0.05; echo \"end $NAME\" >> $DIR/log; ") +
                        (role == 'f' ? "exit 3" : "exit 0"));
    }
    std::vector<FleetTarget> targets = Targets(scripts, dir.path());
    CapturedConsole captured(Colours{false, false});
    FleetPlan plan = ShellPlan(c.parallel);
    plan.canary = c.canary;
    plan.fail_fast = c.fail_fast;
    const FleetResult result = RunFleet(plan, targets, captured.console());
    ASSERT_EQ(result.runs.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(result.runs[i].outcome, c.want[i]);
      if (c.want[i] == N) EXPECT_EQ(result.runs[i].because, c.because);
      if (c.want[i] == F) EXPECT_EQ(result.runs[i].exit_status, 3);
    }
    // Never more at once than -parallel, and every canary ended before
    // another target started.
    int running = 0, most = 0, canaries_ended = 0;
    for (const std::string& line : Lines(dir.Read("log"))) {
      const int target = std::stoi(line.substr(line.find(" t") + 2));
      if (line.starts_with("start ")) {
        most = std::max(most, ++running);
        if (target >= c.canary) EXPECT_EQ(canaries_ended, c.canary);
      } else {
        --running;
        if (target < c.canary) ++canaries_ended;
      }
    }
    EXPECT_LE(most, c.parallel);
  }
}

TEST(FleetRunTest, InterruptStopsStartingAndASecondOneStopsTheRunning) {
  {
    SCOPED_TRACE("one ^C: the running target finishes, no other starts");
    std::vector<FleetTarget> targets =
        Targets({"kill -INT $PPID; sleep 0.2; echo finished", "true", "true"});
    CapturedConsole captured(Colours{false, false});
    const FleetResult result =
        RunFleet(ShellPlan(1), targets, captured.console());
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(result.runs[0].outcome, Outcome::kSucceeded);
    EXPECT_NE(captured.out().find("t0: finished\n"), std::string::npos);
    for (int i : {1, 2}) {
      EXPECT_EQ(result.runs[i].outcome, Outcome::kNotStarted);
      EXPECT_EQ(result.runs[i].because, NotStartedBecause::kInterrupted);
    }
    EXPECT_NE(captured.err().find("[INFO] Interrupted: no further target "
                                  "starts; the 1 running finish what they do"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("a second ^C is passed on to the running target");
    std::vector<FleetTarget> targets = Targets(
        {"kill -INT $PPID; sleep 0.2; kill -INT $PPID; i=0; while [ $i -lt "
         "300 ]; do sleep 0.1; i=$((i+1)); done",
         "true"});
    CapturedConsole captured(Colours{false, false});
    const FleetResult result =
        RunFleet(ShellPlan(1), targets, captured.console());
    EXPECT_EQ(result.runs[0].outcome, Outcome::kFailed);
    EXPECT_EQ(result.runs[0].exit_status, 130);
    EXPECT_LT(result.seconds, 20);
    EXPECT_EQ(result.runs[1].outcome, Outcome::kNotStarted);
    EXPECT_NE(captured.err().find("Stopping the 1 running targets."),
              std::string::npos);
  }
}

}  // namespace
}  // namespace quillfen::fleet
