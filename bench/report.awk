# Prints bench/run's table and its check of the targets.
# Input: tab-separated rows of database, N, action ("up", "none", "down",
# "single-up", "single-down" for -singleTransaction, "dry" for -dryRun up),
# then the medians in seconds of quillfen, of the autocommit limit and of
# the transaction limit (empty when not measured; for -singleTransaction
# the limit of its one transaction), quillfen's peak
# resident set in KiB, and, over the rounds of runs taken side by side,
# the medians of quillfen's time over the limit's and over the autocommit
# limit's (empty when not measured; the ratios fall back to those of the
# medians); then quillfen's median processor seconds (user and system) and
# the median over the rounds of quillfen's minus the limit client's; then
# quillfen's median user-space instructions and the median of quillfen's
# minus the limit client's (both empty where perf cannot count them);
# then, for a row that could not be measured (its other fields empty), why.
# Variable `shape`: the limit ratios are taken against ("autocommit" or
# "transaction"; MariaDB, which cannot roll DDL back, is always held to its
# autocommit limit; -singleTransaction always to the limit of its shape).
function limit_of(action, auto, txn) {
  if (action == "none" || action == "dry") return ""
  if (action ~ /^single-/) return txn
  return (shape == "transaction" && txn != "") ? txn : auto
}
function fmt(x, digits) { return x == "" ? "-" : sprintf("%." digits "f", x) }
function verdict(ok) { return ok ? "PASS" : "MISS" }
# Milliseconds a migration from size n1 to size n2, from the times t1, t2.
function further(t1, t2, n1, n2) { return (t2 - t1) * 1000 / (n2 - n1) }
# Thousands of instructions a migration from size n1 to n2, from the counts.
function further_k(i1, i2, n1, n2) { return (i2 - i1) / 1000 / (n2 - n1) }
function label(action, n) {
  if (action == "none") return "up (none pending)"
  if (action == "down") return "down " n
  if (action == "single-up") return "up, single tx"
  if (action == "single-down") return "down " n ", single tx"
  if (action == "dry") return "dry run, " int(n / 10) " pending"
  return "up"
}
# The check of -singleTransaction up or down (action "single-up" or
# "single-down") of n migrations on database db, with its processor time
# and, where counted, its instructions, against its limit's client.
function single_check(db, action, n,    key, way) {
  key = db SUBSEP action SUBSEP n
  way = action == "single-up" ? "up" : "down"
  if (key in SKIP) {
    printf "  ----  %-8s %-4s  -singleTransaction, %d migrations: not measured: %s\n",
      db, way, n, SKIP[key]
    return
  }
  if (!(key in RATIO) || RATIO[key] == "") return
  printf "  %s  %-8s %-4s  -singleTransaction, %d migrations within 1.10x its limit (%.2f)\n",
    verdict(RATIO[key] <= 1.10), db, way, n, RATIO[key]
  if (QCPU[key] != "" && CPUDIFF[key] != "")
    printf "          processor time: quillfen %.3f s, %+.3f s beyond the limit's client\n",
      QCPU[key], CPUDIFF[key]
  if (QINS[key] != "" && INSDIFF[key] != "")
    printf "          instructions: quillfen %.1fM, %+.1fM beyond the limit's client\n",
      QINS[key] / 1e6, INSDIFF[key] / 1e6
}
BEGIN {
  FS = "\t"
  printf "%-9s %6s  %-21s %10s %10s %10s %7s %7s %9s %9s %8s\n", "database", "N",
    "action", "quillfen s", "limit ac s", "limit tx s", "ratio", "ratio ac",
    "ms/mig", "limit ms", "peak MiB"
}
{
  db = $1; n = $2 + 0; action = $3; q = $4; auto = $5; txn = $6; peak = $7 / 1024
  if (!(db in SEEN)) { SEEN[db] = 1; DBS[++ndb] = db }
  if (n > nmax) nmax = n
  if (action ~ /^single-/) singles = 1
  else if (action == "dry") drys = 1
  else plains = 1
  if ($14 != "") {
    SKIP[db SUBSEP action SUBSEP n] = $14
    printf "%-9s %6d  %-21s %10s %10s %10s %7s %7s %9s %9s %8s\n", db, n,
      label(action, n), "-", "-", "-", "-", "-", "-", "-", "-"
    next
  }
  limit = limit_of(action, auto, txn)
  ratio = limit == "" ? "" : ($8 != "" ? $8 : q / limit)
  ratio_ac = (limit == "" || auto == "") ? "" : ($9 != "" ? $9 : q / auto)
  per = limit == "" ? "" : q * 1000 / n
  limit_per = limit == "" ? "" : limit * 1000 / n
  printf "%-9s %6d  %-21s %10s %10s %10s %7s %7s %9s %9s %8.1f\n", db, n,
    label(action, n), fmt(q, 3), fmt(auto, 3), fmt(txn, 3), fmt(ratio, 2),
    fmt(ratio_ac, 2), fmt(per, 3), fmt(limit_per, 3), peak

  key = db SUBSEP action SUBSEP n
  RATIO[key] = ratio; RATIO_AC[key] = ratio_ac; Q[key] = q; LIM[key] = limit
  QCPU[key] = $10; CPUDIFF[key] = $11; QINS[key] = $12; INSDIFF[key] = $13
  PEAK[key] = peak
}
END {
  print ""
  print "targets:"
  for (i = 1; i <= ndb; i++) {
    db = DBS[i]
    for (a = 1; a <= 2; a++) {
      action = a == 1 ? "up" : "down"
      key = db SUBSEP action SUBSEP 1000
      if (key in RATIO)
        printf "  %s  %-8s %-4s  1000 migrations within 1.10x the limit (%.2f)\n",
          verdict(RATIO[key] <= 1.10), db, action, RATIO[key]
      if (shape == "transaction" && db != "mariadb" && RATIO_AC[key] != "")
        printf "  %s  %-8s %-4s  1000 migrations faster than the autocommit limit (%.2f)\n",
          verdict(RATIO_AC[key] < 1), db, action, RATIO_AC[key]
      # Flat: quillfen's cost of each further migration, between N = 100
      # and 1000 and between 1000 and the largest N, grows by at most 10%,
      # or by no more than the limit's does plus 10% of quillfen's. Taking
      # differences between sizes cancels what every run costs once
      # (start-up, connecting, reading the history, the client's own start
      # for the limit), which would otherwise make the short runs at
      # N = 100 look dearer per migration, and divides their noise by 900
      # instead of 100; the growth beyond the limit's is taken from the
      # differences of quillfen's and the limit's runs at each size.
      # The cost is counted in quillfen's user-space instructions, and the
      # limit's in its client's, where perf can count them; else in
      # processor time (user and system). A re-listing, a re-reading or a
      # re-query of the whole history per file all show in either. On
      # SQLite the database's own work is in both processes and grows with
      # its schema alike; the servers' work is in neither. Instructions
      # come out the same from run to run of the same work, where times at
      # N = 10000 spread widely on a shared machine; the processor and
      # wall times are printed below the verdict. The servers' wall time
      # also carries how far their background clean-up (PostgreSQL's
      # autovacuum, InnoDB's purge) got during the run, which depends on
      # how fast the client went.
      small = db SUBSEP action SUBSEP 100
      mid = db SUBSEP action SUBSEP 1000
      large = db SUBSEP action SUBSEP nmax
      if (nmax > 1000 && (small in Q) && (mid in Q) && (large in Q)) {
        by_count = QINS[small] != "" && QINS[mid] != "" && QINS[large] != ""
        by_cpu = CPUDIFF[small] != "" && CPUDIFF[mid] != "" && CPUDIFF[large] != ""
        if (!by_count && !by_cpu) continue
        if (by_count) {
          c_small = further_k(QINS[small], QINS[mid], 100, 1000)
          c_large = further_k(QINS[mid], QINS[large], 1000, nmax)
          own = further_k(INSDIFF[mid], INSDIFF[large], 1000, nmax) \
                - further_k(INSDIFF[small], INSDIFF[mid], 100, 1000)
        } else {
          c_small = further(QCPU[small], QCPU[mid], 100, 1000)
          c_large = further(QCPU[mid], QCPU[large], 1000, nmax)
          own = further(CPUDIFF[mid], CPUDIFF[large], 1000, nmax) \
                - further(CPUDIFF[small], CPUDIFF[mid], 100, 1000)
        }
        flat = c_small > 0 && (c_large <= 1.10 * c_small || own <= 0.10 * c_small)
        printf "  %s  %-8s %-4s  cost of a further migration flat from 100 to %d (%s)\n",
          verdict(flat), db, action, nmax,
          by_count ? "instructions" : "processor time"
        if (by_count)
          printf "          instructions: quillfen %.1fk -> %.1fk a migration, beyond the limit's growth %+.2fk (at most %.1fk)\n",
            c_small, c_large, own, 0.10 * c_small
        if (by_cpu)
          printf "          processor time: quillfen %.3f -> %.3f ms, beyond the limit's growth %+.3f ms\n",
            further(QCPU[small], QCPU[mid], 100, 1000), further(QCPU[mid], QCPU[large], 1000, nmax),
            further(CPUDIFF[mid], CPUDIFF[large], 1000, nmax) - further(CPUDIFF[small], CPUDIFF[mid], 100, 1000)
        printf "          wall: quillfen %.3f -> %.3f ms, limit %.3f -> %.3f ms\n",
          further(Q[small], Q[mid], 100, 1000), further(Q[mid], Q[large], 1000, nmax),
          further(LIM[small], LIM[mid], 100, 1000), further(LIM[mid], LIM[large], 1000, nmax)
      } else if (plains && nmax <= 1000 && a == 1 && i == 1) {
        print "  ----  all            cost of a further migration flat: needs N = 10000 (a full run)"
      }
    }
    single_check(db, "single-up", 1000)
    single_check(db, "single-down", 1000)
    if (nmax > 1000) {
      single_check(db, "single-up", nmax)
      single_check(db, "single-down", nmax)
    }
  }
  if (singles && nmax <= 1000)
    print "  ----  all            -singleTransaction of 10000 migrations: needs a full run"
  key = "sqlite" SUBSEP "none" SUBSEP 10000
  if (key in Q)
    printf "  %s  sqlite   up    nothing pending over 10000 files under 0.5 s (%.3f s)\n",
      verdict(Q[key] < 0.5), Q[key]
  else if (plains)
    print "  ----  sqlite   up    nothing pending over 10000 files: not measured"
  key = "sqlite" SUBSEP "dry" SUBSEP 10000
  if (key in Q)
    printf "  %s  sqlite   up    -dryRun over 10000 files, 1000 pending, under 0.5 s (%.3f s)\n",
      verdict(Q[key] < 0.5), Q[key]
  else if (drys)
    print "  ----  sqlite   up    -dryRun over 10000 files, 1000 pending: not measured"
  worst = 0
  for (key in PEAK) {
    split(key, part, SUBSEP)
    if (part[3] == 10000 && PEAK[key] > worst) worst = PEAK[key]
  }
  if (worst > 0)
    printf "  %s  all            peak memory at 10000 files under 20 MiB (%.1f MiB at most)\n",
      verdict(worst < 20), worst
  else
    print "  ----  all            peak memory at 10000 files: not measured"
}
