# How test.sh runs a test suite as the user who runs it, and tells what that user could not run.
#
#   brev_run_suite OWN BUILD CTEST_ARGS...
#       runs ctest on BUILD after the line "== the tests of BUILD, as NAME (uid N)"; keeps its
#       output in OWN (a folder of the user's alone) and the number of tests skipped there.
#       ctest's status.
#   brev_skipped_summary OWN
#       prints one line saying how many tests were skipped in each build, why, and where they run,
#       when any was; nothing otherwise.
#
# Tests skip for a user who is not root when they act as other users or as root (taking a user
# needs root's rights); root's run of test.sh runs them (scripts/lib/test_account.sh reads the
# list ctest prints under the line above).
#
# Sourced after scripts/lib/terminal.sh.

# The numbers of the tests that ctest reported as skipped in LOG, one a line.
brev_skipped_tests() {
  sed -n 's/^[[:space:]]*\([0-9][0-9]*\) - .* (Skipped)$/\1/p' "$1"
}

brev_run_suite() {
  local own=$1 build=$2
  shift 2
  local log=$own/ctest.${build//\//_}.log
  echo "== the tests of $build, as $(id -un) (uid $(id -u))"
  local status=0
  # ctest's status, whatever the caller's shell options.
  local -
  set -o pipefail
  { ctest --test-dir "$build" "$@" 2>&1 | tee "$log"; } || status=$?
  brev_skipped_tests "$log" | wc -l > "$log.skipped"
  printf '%s\n' "$build" >> "$own/builds"
  return "$status"
}

brev_skipped_summary() {
  local own=$1 count file build parts=() total=0
  [ -f "$own/builds" ] || return 0
  # In the order the builds were tested.
  while IFS= read -r build; do
    file=$own/ctest.${build//\//_}.log.skipped
    [ -f "$file" ] || continue
    count=$(cat "$file")
    [ "$count" -gt 0 ] || continue
    parts+=("$count in $build")
    total=$((total + count))
  done < "$own/builds"
  [ "$total" -gt 0 ] || return 0
  local list
  list=$(printf '%s, ' "${parts[@]}")
  echo "-- skipped: ${list%, } (tests that act as other users or as root, which needs root's rights; they run as root in CI: bash scripts/test.sh as root runs them after every test as a user)"
}
