#!/usr/bin/env bash
# The tests: installs what is missing, makes a sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer, libraries at -O1, test code at -O0, -g1) in its own folder and runs
# every test; then builds the tests labelled "tsan" under ThreadSanitizer with NDEBUG (engine at
# -O1, application libraries at -O0, assertions off as in Release) and runs them; last, builds one
# program with the default linker and no precompiled headers. The ThreadSanitizer build runs
# beside the first build and its tests at the lowest priority, so that it takes only the
# processor time they leave idle (waits for a display, a link that holds up the rest, the last
# tests of a run) and then goes on at full speed. Prints the wall time of each phase, also when
# one fails. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

# Phase timing: each phase is announced, and the table of all phases run so far is printed at the
# end, whether the run passes or stops at a failure.
phase_names=()
phase_secs=()
phase_name=""
phase_start=0
run_start=$(date +%s)

format_secs() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

end_phase() {
  if [ -n "$phase_name" ]; then
    local secs=$(($(date +%s) - phase_start))
    phase_names+=("$phase_name")
    phase_secs+=("$secs")
    echo "== $phase_name: $(format_secs "$secs")"
    phase_name=""
  fi
}

phase() {
  end_phase
  phase_name=$1
  phase_start=$(date +%s)
  echo "== $phase_name ..."
}

print_phases() {
  local status=${1:-$?}
  end_phase
  echo "== phase times (wall):"
  local i
  for i in "${!phase_names[@]}"; do
    printf '   %-28s %s\n' "${phase_names[$i]}" "$(format_secs "${phase_secs[$i]}")"
  done
  printf '   %-28s %s\n' "total" "$(format_secs $(($(date +%s) - run_start)))"
  if [ "$status" -ne 0 ]; then echo "== FAILED (exit status $status)"; fi
}
trap print_phases EXIT

phase "packages"
./scripts/ensure_packages.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DMARQUELLE_BUILD_TESTS=ON -DMARQUELLE_BUILD_BENCHMARKS=OFF "$@" >/dev/null
}

# The slowest steps of a tree's builds (ninja's log keeps each output's latest build).
slowest_steps() {
  echo "== slowest steps in $1 (s):"
  awk 'NR > 1 { printf "   %6.1f %s\n", ($2 - $1) / 1000, $4 }' "$1/.ninja_log" | sort -rn | awk 'NR <= 5'
}

# Runs the thread-labelled tests of a tree built with marquelle_tsan_tests; further arguments go
# before ctest (a command that runs it).
run_thread_tests() {
  local dir=$1
  shift
  if grep -q . "$dir/tsan_tests.txt"; then
    (cd "$dir" && "$@" ctest --output-on-failure -j"$jobs" -L tsan)
  fi
}

asan=build/asan
tsan=build/tsan
phase "configure"
configure "$asan" -DCMAKE_BUILD_TYPE=Sanitize -DMARQUELLE_SANITIZE=address
configure "$tsan" -DCMAKE_BUILD_TYPE=Sanitize -DMARQUELLE_SANITIZE=thread

# The ThreadSanitizer build, at the lowest priority: it runs only when the sanitizer build and
# tests leave a processor idle, and at full speed once they are done. It gets a process group of
# its own (job control, on only while it starts), so that a stop ends all of it, but stays in this
# session: the kernel shares processors between sessions first (autogroups), and a session of its
# own would give it half the machine whatever its priority. Its output goes to its log, printed
# once it is waited for.
tsan_log=$tsan/build.log
set -m
nice -n 19 cmake --build "$tsan" -j"$jobs" --target marquelle_tsan_tests </dev/null >"$tsan_log" 2>&1 &
tsan_build=$!
set +m
stop_tsan_build() {
  if kill -0 "$tsan_build" 2>/dev/null; then kill -- -"$tsan_build" 2>/dev/null || true; fi
}
trap 'status=$?; stop_tsan_build; print_phases "$status"' EXIT

phase "asan+ubsan build"
cmake --build "$asan" -j"$jobs"
slowest_steps "$asan"
phase "asan+ubsan tests"
(cd "$asan" && ctest --output-on-failure -j"$jobs")

phase "tsan build (the rest of it)"
tsan_status=0
wait "$tsan_build" || tsan_status=$?
cat "$tsan_log"
if [ "$tsan_status" -ne 0 ]; then
  echo "the ThreadSanitizer build failed (exit status $tsan_status)"
  exit "$tsan_status"
fi
slowest_steps "$tsan"
phase "tsan tests"
# gcc 12's ThreadSanitizer cannot map its shadow with the kernel's large address randomisation.
run_thread_tests "$tsan" setarch "$(uname -m)" -R

# The build without the faster linker and without precompiled headers, as on a machine that lacks
# lld: one small program, linked by the compiler's default linker, must build and run.
fallback=build/fallback
phase "fallback build (default linker)"
cmake -S . -B "$fallback" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARQUELLE_BUILD_TESTS=OFF \
  -DMARQUELLE_BUILD_BENCHMARKS=ON -DMARQUELLE_FAST_LINKER=OFF -DMARQUELLE_PRECOMPILED_HEADERS=OFF >/dev/null
cmake --build "$fallback" -j"$jobs" --target exception_bench
if [[ "$(readelf -p .comment "$fallback/bench/exception_bench")" == *LLD* ]]; then
  echo "the fallback build was linked by lld"
  exit 1
fi
"$fallback/bench/exception_bench" --benchmark_list_tests >/dev/null
