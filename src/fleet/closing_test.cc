/*
 * Checks the closing texts, the combined exit status, the table and the JSON on hand-made runs,
 * without starting a process. Ran, Killed and NotStarted build the three kinds of run that the
 * cases need, and two of the tests walk tables of such cases. The last test puts one success, one
 * failure and one unstarted target through each output form, so that they can be compared on the
 * same data.
 */
#include "fleet/closing.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::fleet {
namespace {

// The outcome follows from the exit status alone, as it does in a real run. The quarter of a
// second is exact in binary, so its printed form does not hang on a representation error.
TargetRun Ran(int exit_status,
              std::vector<std::pair<std::string, long long>> counts = {}) {
  TargetRun run;
  run.outcome = exit_status == 0 ? Outcome::kSucceeded : Outcome::kFailed;
  run.exit_status = exit_status;
  run.seconds = 0.25;
  ChildReport report;
  for (const auto& [k, v] : counts) report.counts.Set(k, v);
  // A success without counts gets no report, while a failure gets one even when it is empty. That
  // is why Ran(130) reads as stopped by SIGINT: StoppedText demands a report.
  if (!counts.empty() || exit_status != 0) run.report = report;
  return run;
}

// Ended by signal `exit_status` - 128 before it could tell anything.
TargetRun Killed(int exit_status) {
  TargetRun run = Ran(exit_status);
  run.report.reset();
  return run;
}

// Leaves the outcome at its default, which the expected "not started" texts rely on.
TargetRun NotStarted(NotStartedBecause because) {
  TargetRun run;
  run.because = because;
  return run;
}

// Several cases guard the order of the checks in OutcomeText: 143 with and without a report gives
// two different texts, and an up ending with 5 is called refused even though it has an applied
// count.
TEST(ClosingTest, WhatEachOutcomeSays) {
  using A = FleetAction;
  struct Case {
    A action;
    TargetRun run;
    std::string text;
  } cases[] = {
      {A::kUp, Ran(0, {{"applied", 2}}), "applied 2"},
      {A::kUp, Ran(0, {{"applied", 0}}), "nothing to apply"},
      {A::kUp, Ran(0, {{"would_apply", 3}}), "would apply 3"},
      {A::kUp, Ran(0, {{"rehearsed_up", 1}}),
       "rehearsed 1 migration, rolled back"},
      {A::kUp, Ran(1, {{"applied", 2}}), "failed after applying 2 (exit 1)"},
      {A::kUp, Ran(1), "failed (exit 1)"},
      {A::kUp, Ran(137), "killed by signal 9"},
      {A::kUp, Ran(143, {{"applied", 1}}),
       "stopped by SIGTERM after applying 1 (exit 143)"},
      {A::kDown, Ran(130), "stopped by SIGINT (exit 130)"},
      {A::kUp, Killed(143), "killed by signal 15"},
      {A::kUp, Ran(5, {{"applied", 0}}), "refused by lint (exit 5)"},
      {A::kDown, Ran(0, {{"reversed", 1}}), "reversed 1"},
      {A::kRedo, Ran(0, {{"reversed", 1}, {"applied", 2}}),
       "reversed 1, applied 2"},
      {A::kStatus, Ran(0, {{"applied", 4}, {"pending", 1}, {"modified", 0}}),
       "4 applied, 1 pending"},
      {A::kStatus, Ran(4, {{"applied", 4}, {"pending", 0}, {"modified", 1}}),
       "4 applied, 0 pending, 1 modified"},
      {A::kLint, Ran(5, {{"errors", 1}, {"warnings", 2}}),
       "1 error, 2 warnings"},
      {A::kDrift, Ran(0, {{"differences", 0}}), "no drift"},
      {A::kDrift, Ran(6, {{"differences", 3}}), "3 differences"},
      {A::kDrift, Ran(2), "failed (exit 2)"},
      {A::kUp, NotStarted(NotStartedBecause::kFailFast),
       "not started (-failFast)"},
      {A::kUp, NotStarted(NotStartedBecause::kCanaryFailed),
       "not started (a canary failed)"},
      {A::kUp, NotStarted(NotStartedBecause::kInterrupted),
       "not started (interrupted)"},
  };
  for (const Case& c : cases) {
    // Adds the expected text to a failure message, as every case shares the same assertion line.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OutcomeText(c.action, c.run), c.text);
  }
}

// Covers the precedence of signal, then failure or unstarted target, then the largest finding,
// then 0. The pairs with 6 show that the action decides: it is kept for drift and becomes 1 for
// lint.
TEST(ClosingTest, ExitStatusesCombine) {
  using A = FleetAction;
  // Sets `interrupted` and `signal` together, so no case describes an interrupted fleet without
  // its signal.
  auto result = [](std::vector<TargetRun> runs,
                   std::optional<Interrupt> signal = std::nullopt) {
    FleetResult r;
    r.runs = std::move(runs);
    r.interrupted = signal.has_value();
    r.signal = signal;
    return r;
  };
  struct Case {
    const char* name;
    A action;
    FleetResult result;
    int exit;
  } cases[] = {
      {"all succeeded", A::kUp, result({Ran(0), Ran(0)}), 0},
      {"one failed", A::kUp, result({Ran(0), Ran(1)}), 1},
      {"usage errors count as failures", A::kUp, result({Ran(2)}), 1},
      {"not started", A::kUp,
       result({Ran(0), NotStarted(NotStartedBecause::kFailFast)}), 1},
      {"a finding wins over success", A::kDrift, result({Ran(0), Ran(6)}), 6},
      {"lint", A::kLint, result({Ran(5), Ran(0)}), 5},
      {"modified wins over pending", A::kStatus,
       result({Ran(3), Ran(4), Ran(3)}), 4},
      {"a failure wins over a finding", A::kDrift, result({Ran(6), Ran(1)}), 1},
      {"6 is no finding of lint", A::kLint, result({Ran(6)}), 1},
      {"-lint=error refusing an up", A::kUp, result({Ran(5), Ran(0)}), 5},
      {"a signal, whatever the targets did", A::kUp,
       result({Ran(0), NotStarted(NotStartedBecause::kInterrupted)},
              Interrupt::kInterrupt),
       130},
      {"the last signal", A::kUp, result({Ran(0)}, Interrupt::kHangUp), 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CombinedExitStatus(c.action, c.result), c.exit);
  }
}

// The name column is 18 wide, from "a-much-longer-name", and the outcome column 23, from "not
// started (-failFast)"; two spaces separate the columns. The unstarted target shows "-" for its
// time.
TEST(ClosingTest, TableAndJsonNameEveryTarget) {
  FleetResult r;
  r.runs = {Ran(0, {{"applied", 2}}), Ran(1),
            NotStarted(NotStartedBecause::kFailFast)};
  // Ran gives every nonzero exit a report, so there is one here to write to.
  r.runs[1].report->error = "relation \"t\" already exists";
  r.seconds = 1.25;
  const std::vector<TargetInfo> targets = {
      {"eu-1", 1, "postgres://app:****@db/shop", "t1"},
      {"a-much-longer-name", 2, "sqlite:a.db", ""},
      {"us", 3, "mysql://app@db/x", ""}};
  EXPECT_EQ(ClosingTable(FleetAction::kUp, targets, r),
            (std::vector<std::string>{
                "TARGET              OUTCOME                  TIME",
                "eu-1                applied 2                0.2 s",
                "a-much-longer-name  failed (exit 1)          0.2 s",
                "us                  not started (-failFast)  -"}));
  // 1.25 prints as 1.2, and the 0.25 of each run as 0.2, because both are exact ties that go to
  // the even digit.
  EXPECT_EQ(SummaryLine(r),
            "3 targets in 1.2 s: 1 succeeded, 1 did not, 1 not started.");
  // Exit 1 is no finding of an up, so the default call lists it; the unstarted target is left out.
  EXPECT_EQ(FailedNames(FleetAction::kUp, targets, r),
            std::vector<std::string>{"a-much-longer-name"});

  // Set after the table was checked, since only the JSON reads it. The same runs are then
  // presented as a status, where exit 1 is still a plain failure and so makes the fleet's status
  // 1.
  r.runs[0].document = "{\"pending\": []}";
  const nlohmann::json j =
      nlohmann::json::parse(FleetJson(FleetAction::kStatus, targets, r));
  EXPECT_EQ(j["action"], "status");
  EXPECT_EQ(j["exit_status"], 1);
  // Compares parsed objects, so the order of the keys does not matter.
  EXPECT_EQ(j["counts"], nlohmann::json::parse(R"({"targets": 3,
      "succeeded": 1, "failed": 1, "not_started": 1})"));
  ASSERT_EQ(j["targets"].size(), 3u);
  const nlohmann::json& first = j["targets"][0];
  EXPECT_EQ(first["name"], "eu-1");
  EXPECT_EQ(first["url"], "postgres://app:****@db/shop");
  EXPECT_EQ(first["schema"], "t1");
  EXPECT_EQ(first["outcome"], "succeeded");
  EXPECT_EQ(first["counts"]["applied"], 2);
  EXPECT_EQ(first["result"], nlohmann::json::parse("{\"pending\": []}"));
  EXPECT_EQ(j["targets"][1]["error"], "relation \"t\" already exists");
  // This run wrote no document, which must give null and not an empty object.
  EXPECT_TRUE(j["targets"][1]["result"].is_null());
  EXPECT_EQ(j["targets"][2]["outcome"], "not_started");
  EXPECT_EQ(j["targets"][2]["not_started_because"], "fail_fast");
  // An unstarted target must not show a number here, since 0 would read as success.
  EXPECT_TRUE(j["targets"][2]["exit_status"].is_null());
}

}  // namespace
}  // namespace quillfen::fleet
