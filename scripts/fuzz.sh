#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer, the `fuzz` preset), makes the seed corpora, replays the kept
# regression inputs, then runs each target on its corpus for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs default to all (fuzz_*). Targets
# run FUZZ_JOBS at a time (default 1). With FUZZ_WALL_SECONDS set, the time
# per target is instead what fits all targets, FUZZ_JOBS at a time, into that
# many seconds of fuzzing (at least 10 s each), however many cores there are.
# The fuzzers' scratch directories go in a TMPDIR of this run's own, removed
# at the end (libFuzzer's fork mode kills the workers that would remove them). The working corpus grows in
# build-fuzz/corpus/<target>; each target prints one line (executions,
# coverage, findings) as it finishes, also kept in build-fuzz/fuzz-summary.txt.
#
# A finding (crash, sanitizer report, broken invariant, timeout) is kept as
# tests/regressions/<target>/<name>.hex, a hex text that the next run replays,
# and the script exits with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh fuzz
seconds="${1:-60}"
shift || true
jobs="${FUZZ_JOBS:-1}"
build="$root/build-fuzz"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${BUILD_JOBS:-$(nproc)}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz-targets.txt"
fi

bash scripts/fuzz-corpus.sh "$build/corpus-seeds" >/dev/null

if [ -n "${FUZZ_WALL_SECONDS:-}" ]; then
  rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
  seconds=$(( FUZZ_WALL_SECONDS / rounds ))
  [ "$seconds" -ge 10 ] || seconds=10
  echo "fuzz: ${#targets[@]} targets, $jobs at a time, ${seconds}s each (about ${FUZZ_WALL_SECONDS}s in all)"
fi

# Input length bound per target: a little more than the largest meaningful input.
max_len() {
  case "$1" in
    fuzz_bbs_config) echo 10004 ;;
    fuzz_door_info) echo 1457 ;;
    fuzz_user_record) echo 40000 ;;
    fuzz_node_stats) echo 2800 ;;
    fuzz_string_table) echo 52000 ;;
    fuzz_whole_run) echo 65536 ;;
    fuzz_inspect_reader) echo 65536 ;;
    fuzz_history_reader) echo 65536 ;;
    fuzz_talrow_ini) echo 2048 ;;
    fuzz_display_file) echo 8192 ;;
    fuzz_synchronet_users) echo 24001 ;;
    fuzz_wwiv_users) echo 24577 ;;
    fuzz_mystic_users) echo 16000 ;;
    fuzz_drop_file) echo 4096 ;;
    fuzz_enigma_users) echo 65536 ;;
    *) echo 512 ;;
  esac
}

hex_to_bin() { grep -v '^#' "$1" | tr -d ' \n' | perl -pe '$_ = pack("H*", $_)'; }

# Writes a finding as hex text: a comment line, then 32 bytes per line.
keep_finding() {
  local target="$1" input="$2" reason="$3"
  local dir="$root/tests/regressions/$target"
  mkdir -p "$dir"
  local name
  name="$(basename "$input")"
  {
    echo "# $target: $reason"
    od -An -tx1 -v "$input" | tr -d ' \n' | fold -w 64
    echo
  } > "$dir/$name.hex"
  echo "finding of $target kept as tests/regressions/$target/$name.hex ($reason)"
}

status=0

# Replays: every kept input must now pass.
for target in "${targets[@]}"; do
  dir="$root/tests/regressions/$target"
  [ -d "$dir" ] || continue
  replay="$build/replay/$target"
  rm -rf "$replay"
  mkdir -p "$replay"
  for hex in "$dir"/*.hex; do
    [ -e "$hex" ] || continue
    hex_to_bin "$hex" > "$replay/$(basename "$hex" .hex)"
  done
  # Absolute names: a target runs each case in a working directory of its own.
  if ! (cd "$replay" && "$build/fuzz/$target" -close_fd_mask=3 -timeout=30 "$replay"/* > "$build/replay-$target.log" 2>&1); then
    echo "regression input of $target fails again; see $build/replay-$target.log"
    tail -n 30 "$build/replay-$target.log"
    status=1
  fi
done

# Each target runs in libFuzzer's fork mode, which goes on after a finding,
# so one known fault does not hide the others behind it.
run_one() {
  local target="$1"
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts" "$build/corpus-seeds/$target"
  local log="$build/fuzz-$target.log"
  local rc=0
  "$build/fuzz/$target" "$corpus" "$build/corpus-seeds/$target" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -artifact_prefix="$artifacts" > "$log" 2>&1 || rc=$?
  # The last status line: "#RUNS: cov: EDGES ft: FEATURES corp: UNITS exec/s ..."
  local last runs cov ft corp
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<< "$last")
  cov=$(grep -oE 'cov: [0-9]+' <<< "$last" | grep -oE '[0-9]+' || true)
  ft=$(grep -oE 'ft: [0-9]+' <<< "$last" | grep -oE '[0-9]+' || true)
  corp=$(grep -oE 'corp: [0-9]+' <<< "$last" | grep -oE '[0-9]+' || true)
  local found
  found=$(find "$artifacts" -type f | wc -l)
  # One line as each target finishes, so a long run shows its progress.
  local line="$target: ${seconds}s, ${runs:-?} executions, cov ${cov:-?} edges, ft ${ft:-?} features,"
  line+=" corpus ${corp:-?}, findings $found, exit $rc"
  echo "$line" >> "$build/fuzz-summary.txt"
  echo "fuzz: $line"
}

: > "$build/fuzz-summary.txt"
rm -rf "$build/artifacts"
for target in "${targets[@]}"; do
  run_one "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait || true

# Each finding is run once more to learn what broke; of the findings that
# broke the same thing (numbers aside), the smallest input is kept.
for target in "${targets[@]}"; do
  declare -A kept=()
  # What the kept regression inputs already stand for is not kept again.
  for hex in "$root/tests/regressions/$target"/*.hex; do
    [ -e "$hex" ] || continue
    known=$(head -n 1 "$hex" | sed -E "s/^# $target: //")
    kept[$(sed -E 's/0x[0-9a-f]+//g; s/[0-9]+//g' <<< "$known")]=1
  done
  while IFS= read -r finding; do
    reason=$("$build/fuzz/$target" -close_fd_mask=3 -timeout=30 "$finding" 2>&1 \
      | grep -m1 -E 'invariant broken|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer|LeakSanitizer)|runtime error:|ALARM' \
      | cut -c1-200 || true)
    reason="${reason:-see $build/fuzz-$target.log}"
    key=$(sed -E 's/0x[0-9a-f]+//g; s/[0-9]+//g' <<< "$reason")
    status=1
    if [ -n "${kept[$key]:-}" ]; then
      echo "$target: again $reason"
      continue
    fi
    kept[$key]=1
    keep_finding "$target" "$finding" "$reason"
  done < <(find "$build/artifacts/$target" -type f -printf '%s %p\n' 2>/dev/null | sort -n | cut -d' ' -f2-)
  unset kept
done

# A fuzzer that ended with an error of its own (it could not start, or ran
# out of memory without an input to blame) fails the run too.
if grep -q 'exit [1-9]' "$build/fuzz-summary.txt"; then status=1; fi
echo "fuzz: $(wc -l < "$build/fuzz-summary.txt") targets done, summary in $build/fuzz-summary.txt"
exit $status
