# How test.sh runs the fuzz targets: side by side, one per core, each for its own time.
#
#   brev_fuzz_all LIST SECONDS JOBS OWN
#       LIST holds a line per target, "program|seed folder|dictionary" (the build's
#       fuzzers.txt). Each target runs for SECONDS from a copy of its seeds (with its dictionary
#       when it has one), in a folder of its own in OWN (a folder of the user's alone), JOBS at a
#       time. A line per target as it ends gives the coverage it ended with (edges, features), so
#       that a target that stays shallow shows; a target that fails is named, with the end of its
#       output, once all have ended. Fails when one failed.
#
# Sourced after scripts/lib/terminal.sh.

# One target, in its folder WORK: its corpus in WORK/corpus, its output in WORK/log, its status
# in WORK/status; prints its line.
_brev_fuzz_one() {
  local target=$1 corpus=$2 dictionary=$3 seconds=$4 work=$5 status=0
  mkdir -m 700 "$work/corpus"
  cp -r "$corpus"/. "$work/corpus"/
  local options=()
  if [ -n "$dictionary" ]; then options+=(-dict="$dictionary"); fi
  timeout -k 10 $((seconds + 120)) \
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "${options[@]}" "$work/corpus" > "$work/log" 2>&1 || status=$?
  echo "$status" > "$work/status"
  if [ "$status" != 0 ]; then
    echo "-- $(basename "$target") failed (status $status)"
    return
  fi
  local coverage
  coverage=$(awk '/DONE +cov:/ { line = ""; for (i = 1; i < NF; ++i)
                     if ($i == "cov:" || $i == "ft:") line = line " " $i " " $(i + 1) }
                  END { print (line == "" ? " (no final status)" : line) }' "$work/log")
  echo "-- $(basename "$target")$coverage"
}

brev_fuzz_all() {
  local list=$1 seconds=$2 jobs=$3 own=$4
  local target corpus dictionary work running=0 works=()
  while IFS='|' read -r target corpus dictionary; do
    [ -n "$target" ] || continue
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    work=$(mktemp -d "$own/fuzz.XXXXXX")
    works+=("$work|$target")
    _brev_fuzz_one "$target" "$corpus" "$dictionary" "$seconds" "$work" &
    running=$((running + 1))
  done < "$list"
  wait
  local entry failed=0
  for entry in "${works[@]}"; do
    work=${entry%%|*}
    target=${entry#*|}
    if [ "$(cat "$work/status" 2> /dev/null)" != 0 ]; then
      failed=1
      echo "-- $(basename "$target") failed; the end of its output:"
      tail -n 60 "$work/log"
    fi
    rm -rf "$work"
  done
  return "$failed"
}
